/*
 * Tests cPciBrdWrapper_ex against the fake library: which calls reach the fake, and which results,
 * outputs and exceptions come back. A test scripts the fake's answers, makes wrapper calls and
 * then reads the log. Operations that share a rule sit in one table and go through one loop: lists
 * and slot paths ask for the size before fetching, lookups turn not found into a plain result, and
 * the others return success codes and raise failures. Outside the session tests a session is
 * opened first and its calls are removed from the log.
 */
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"

#include "../support/testAllocator.h"
#include "pciBrdTestSupport.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace pciBrdTest;
using ZUQOR_NAMESPACE::cSlotPath;
using ZUQOR_NAMESPACE::nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;

constexpr std::uint32_t kSession = 7;

cSlotPath pathOf(const char* text) {
    tStatus status;
    cSlotPath path(text, &status);
    EXPECT_EQ(status.code, 0) << text;
    return path;
}

std::string textOf(const cSlotPath& path) {
    tStatus status;
    std::string text;
    path.toText(text, &status);
    EXPECT_EQ(status.code, 0);
    return text;
}

// A wrapper over the complete fake; the fake stays loaded until the wrapper is gone.
class PciBridgeWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // wrapper without checking that it exists.
        ASSERT_TRUE(fake.ready());
        wrapper.emplace(kCompleteFake.c_str());
    }
    // Opens the session kSession and forgets the calls made so far.
    void openSession() {
        // The fourth number of an answer is the value the fake stores through an output pointer,
        // here the session.
        fake.script({{0, 0, 0, kSession}});
        wrapper->OpenSession(0);
        fake.forgetCalls();
    }

    // Members are destroyed in reverse order, so the fake must be declared before the wrapper,
    // whose destructor may still call CloseSession in the library.
    cFakeLibrary fake;
    std::optional<cPciBrdWrapper_ex> wrapper;
};

// ----- sessions -----

TEST_F(PciBridgeWrapper, ClosingWithoutASessionPassesTheNoSessionValueAndStaysClosed) {
    wrapper->CloseSession();
    const std::vector<sFakeCall> calls = fake.calls();
    ASSERT_EQ(fake.callNames(), std::vector<std::string>{"CloseSession"});
    EXPECT_EQ(calls[0].session, kNone);
    EXPECT_FALSE(wrapper->IsSessionOpen());
}

TEST_F(PciBridgeWrapper, OpeningAgainClosesTheFirstSessionAndCallsUseTheOpenOne) {
    EXPECT_FALSE(wrapper->IsSessionOpen());
    // The second OpenSession closes session 7 before it asks for a new one, hence the CloseSession
    // between the two opens. Session 9 then serves CloseBridge until the explicit close, after
    // which calls carry kNone.
    fake.script({{0, 0, 0, 7}, {2, 0, 0, 9}});
    EXPECT_EQ(wrapper->OpenSession(0), 0);
    EXPECT_TRUE(wrapper->IsSessionOpen());
    EXPECT_EQ(wrapper->OpenSession(0), 2);  // a positive result is success and returned
    EXPECT_TRUE(wrapper->IsSessionOpen());
    wrapper->CloseBridge(1);
    wrapper->CloseSession();
    EXPECT_FALSE(wrapper->IsSessionOpen());
    wrapper->CloseBridge(1);

    const std::vector<sFakeCall> calls = fake.calls();
    const std::vector<std::string> expected = {"OpenSession", "CloseSession", "OpenSession",
                                               "CloseBridge", "CloseSession", "CloseBridge"};
    ASSERT_EQ(fake.callNames(), expected);
    EXPECT_EQ(calls[0].arguments[0], 0u);  // the options
    EXPECT_EQ(calls[0].given, 1u);         // the session is stored through a pointer
    EXPECT_EQ(calls[1].session, 7u);
    EXPECT_EQ(calls[3].session, 9u);
    EXPECT_EQ(calls[3].arguments[0], 1u);
    EXPECT_EQ(calls[4].session, 9u);
    EXPECT_EQ(calls[5].session, kNone);
}

TEST_F(PciBridgeWrapper, AFailedOpenIsPassedOnAndLeavesTheWrapperClosed) {
    fake.script(
        {{kZuPciBrdErrTreeUnreadable, 0, 0, 7}});  // the library stores a session all the same
    expectPassedOn(kZuPciBrdErrTreeUnreadable, [&] { wrapper->OpenSession(0); });
    EXPECT_FALSE(wrapper->IsSessionOpen());
    // The 7 stored by the failed open must not survive: this close passes kNone.
    wrapper->CloseSession();
    const std::vector<sFakeCall> calls = fake.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].session, kNone);
}

TEST_F(PciBridgeWrapper, DestructionClosesAnOpenSessionOnly) {
    openSession();
    wrapper.reset();
    const std::vector<sFakeCall> calls = fake.calls();
    ASSERT_EQ(fake.callNames(), std::vector<std::string>{"CloseSession"});
    EXPECT_EQ(calls[0].session, kSession);

    wrapper.emplace(kCompleteFake.c_str());
    // The destructor differs from an explicit CloseSession, which reaches the library even without
    // a session; here it must make no call.
    fake.forgetCalls();
    wrapper.reset();
    EXPECT_TRUE(fake.calls().empty());
}

// ----- the size protocol -----

struct sSizeCase {
    const char* name;
    std::vector<sFakeAnswer> answers;
    std::int32_t raised;  // 0: nothing thrown, the operation returns `result`
    std::int32_t result;
    std::vector<std::uint32_t> list;  // the list afterwards; it starts as {42, 43}
    unsigned calls;
};

// With three announced, the wrapper fetches into three elements, the fake writes 10 and 11, and
// the third stays 0: the list is not shortened to the count that comes back. The next case returns
// the count 1 and still keeps both elements, along with the positive result 6. In the failing
// fetch the fake writes 10 and 11 before it reports the error, yet the caller keeps {42, 43}, so
// fetched data may reach the list only after success.
const sSizeCase kSizeCases[] = {
    {"success at once leaves the list as it was", {{0}}, 0, 0, {42, 43}, 1},
    {"three announced, two filled",
     {{kZuPciBrdErrBufferTooSmall, 3}, {0, 0, 2, 10}},
     0,
     0,
     {10, 11, 0},
     2},
    {"as many as announced, whatever count comes back",
     {{kZuPciBrdErrBufferTooSmall, 2}, {6, 1, 2, 20}},
     0,
     6,
     {20, 21},
     2},
    {"a failing size query",
     {{kZuPciBrdErrInvalidHandle}},
     kZuPciBrdErrInvalidHandle,
     0,
     {42, 43},
     1},
    {"a failing fetch",
     {{kZuPciBrdErrBufferTooSmall, 2}, {kZuPciBrdErrTreeUnreadable, 0, 2, 10}},
     kZuPciBrdErrTreeUnreadable,
     0,
     {42, 43},
     2},
};

template <class tElement>
struct sListOperation {
    const char* function;
    unsigned countArgument;  // where the fake logs the count it was given
    unsigned bufferBit;      // which bit of `given` is the buffer
    std::function<std::int32_t(cPciBrdWrapper_ex&, std::vector<tElement>&)> call;
};

const std::uint16_t kVendor = 0x1234;
const std::uint16_t kDevice = 0x5678;

// Both numbers follow the order in which the fake logs. FindBridgesByPciIds logs four identifiers
// before the count and four pointers before the buffer, so both are 4. The other two log the
// bridge or bus first, so the count is argument 1, while the buffer is the first pointer, bit 0.
const sListOperation<std::uint32_t> kBridgeLists[] = {
    {"FindBridgesByPciIds", 4, 4,
     [](cPciBrdWrapper_ex& w, std::vector<std::uint32_t>& out) {
         return w.FindBridgesByPciIds(&kVendor, &kDevice, &kVendor, &kDevice, out);
     }},
    {"GetBridgeChildren", 1, 0,
     [](cPciBrdWrapper_ex& w, std::vector<std::uint32_t>& out) {
         return w.GetBridgeChildren(5, out);
     }},
    {"GetBusChildren", 1, 0,
     [](cPciBrdWrapper_ex& w, std::vector<std::uint32_t>& out) {
         return w.GetBusChildren(5, out);
     }},
};

// Bus numbers are bytes, so this operation needs its own element type and stands outside the
// table.
const sListOperation<std::uint8_t> kRootBuses = {
    "GetRootBuses", 0, 0,
    [](cPciBrdWrapper_ex& w, std::vector<std::uint8_t>& out) { return w.GetRootBuses(out); }};

// Runs every size case against one operation. The caller must have opened the session kSession. An
// ASSERT in here leaves only this function, so the remaining operations are still checked.
template <class tElement>
void checkSizeProtocol(cFakeLibrary& fake, cPciBrdWrapper_ex& wrapper,
                       const sListOperation<tElement>& operation) {
    for (const sSizeCase& c : kSizeCases) {
        SCOPED_TRACE(std::string(operation.function) + ": " + c.name);
        fake.forgetCalls();
        fake.script(c.answers);
        std::vector<tElement> list = {42, 43};
        if (c.raised != 0) {
            expectPassedOn(c.raised, [&] { operation.call(wrapper, list); });
        } else {
            EXPECT_EQ(operation.call(wrapper, list), c.result);
        }
        EXPECT_EQ(list, std::vector<tElement>(c.list.begin(), c.list.end()));

        const std::vector<sFakeCall> calls = fake.calls();
        ASSERT_EQ(calls.size(), c.calls);
        for (const sFakeCall& call : calls) {
            EXPECT_STREQ(call.function, operation.function);
            EXPECT_EQ(call.session, kSession);
        }
        // First without a buffer and with the count 0, then with the announced count.
        EXPECT_EQ(calls[0].given & (1u << operation.bufferBit), 0u);
        // The size query asks with 0 although the list already holds two elements; its present
        // size is not offered to the library.
        EXPECT_EQ(calls[0].arguments[operation.countArgument], 0u);
        if (c.calls == 2) {
            EXPECT_NE(calls[1].given & (1u << operation.bufferBit), 0u);
            EXPECT_EQ(calls[1].arguments[operation.countArgument], c.answers[0].count);
        }
    }
}

TEST_F(PciBridgeWrapper, ListsFollowTheSizeProtocol) {
    openSession();
    for (const sListOperation<std::uint32_t>& operation : kBridgeLists) {
        checkSizeProtocol(fake, *wrapper, operation);
    }
    checkSizeProtocol(fake, *wrapper, kRootBuses);
}

TEST_F(PciBridgeWrapper, FindBridgesByPciIdsPassesTheIdentifiersInOrder) {
    openSession();
    const std::uint16_t subsystem = 0x9ABC;
    std::vector<std::uint32_t> bridges;
    // No answer is scripted, so the fake reports success at once and one call is enough.
    wrapper->FindBridgesByPciIds(&kVendor, &kDevice, nullptr, &subsystem, bridges);
    const std::vector<sFakeCall> calls = fake.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments[0], kVendor);
    EXPECT_EQ(calls[0].arguments[1], kDevice);
    EXPECT_EQ(calls[0].arguments[2], 0u);
    EXPECT_EQ(calls[0].arguments[3], subsystem);
    // The log shows 0 both for a null and for an identifier of 0; only the pointer bits tell them
    // apart. The mask drops the buffer and the count, and 0xB is binary 1011, with bit 2 clear.
    EXPECT_EQ(calls[0].given & 0xFu, 0xBu);  // the third identifier was passed as null
}

struct sSlotPathCase {
    const char* name;
    std::vector<sFakeAnswer> answers;
    std::int32_t raised;
    const char* path;  // the path afterwards, which starts as MR05:08; null: not looked at
};

// The size includes the NUL: MR00:00,E0 has ten characters, so 11 is announced. In the third case
// 7 is exactly the length of MR00:E0, the fake writes no terminator, and the wrapper has to take
// the end from the size. The text ending in ZZ is fetched without error and fails only when it is
// parsed.
const sSlotPathCase kSlotPathCases[] = {
    {"success at once leaves the path as it was", {{0}}, 0, "MR05:08"},
    {"the fetched text is parsed",
     {{kZuPciBrdErrBufferTooSmall, 11}, {0, 11, 11, 0, "MR00:00,E0"}},
     0,
     "MR00:00,E0"},
    {"a text that fills the buffer without its NUL",
     {{kZuPciBrdErrBufferTooSmall, 7}, {0, 7, 7, 0, "MR00:E0"}},
     0,
     "MR00:E0"},
    {"a text that is no slot path",
     {{kZuPciBrdErrBufferTooSmall, 11}, {0, 11, 11, 0, "MR00:E0,ZZ"}},
     kSlotPathErrSyntax,
     nullptr},
    {"a failing size query", {{kZuPciBrdErrInvalidHandle}}, kZuPciBrdErrInvalidHandle, "MR05:08"},
    {"a failing fetch",
     {{kZuPciBrdErrBufferTooSmall, 11}, {kZuPciBrdErrTreeUnreadable}},
     kZuPciBrdErrTreeUnreadable,
     "MR05:08"},
};

TEST_F(PciBridgeWrapper, TheSlotPathIsFetchedWithTheSizeProtocolAndParsed) {
    openSession();
    for (const sSlotPathCase& c : kSlotPathCases) {
        SCOPED_TRACE(c.name);
        fake.forgetCalls();
        fake.script(c.answers);
        // A valid path that differs from the fetched ones, so that an unchanged path can be told
        // from a written one.
        cSlotPath path = pathOf("MR05:08");
        if (c.raised != 0) {
            expectPassedOn(c.raised, [&] { wrapper->GetBridgeSlotPath(3, path); });
        } else {
            EXPECT_EQ(wrapper->GetBridgeSlotPath(3, path), 0);
        }
        if (c.path != nullptr) {
            EXPECT_EQ(textOf(path), c.path);
        }

        const std::vector<sFakeCall> calls = fake.calls();
        ASSERT_EQ(calls.size(), c.answers.size());
        EXPECT_EQ(calls[0].arguments[0], 3u);
        EXPECT_EQ(calls[0].arguments[1], 0u);  // the size asked with
        // The text pointer is bit 0 and the size pointer bit 1, so 2 means a size alone and the 3
        // below means both.
        EXPECT_EQ(calls[0].given, 2u);         // no buffer yet
        if (calls.size() == 2) {
            EXPECT_EQ(calls[1].arguments[1], c.answers[0].count);
            EXPECT_EQ(calls[1].given, 3u);
        }
    }
}

// ----- lookups of one bridge -----

struct sLookup {
    const char* function;
    std::function<std::int32_t(cPciBrdWrapper_ex&, std::uint32_t&)> call;
    std::vector<std::uint32_t> arguments;  // as the library receives them
    const char* text;
};

// The slot path goes to the library as text, so that entry lists no numbers and is checked through
// its text.
const sLookup kLookups[] = {
    {"FindBridgeByAddress",
     [](cPciBrdWrapper_ex& w, std::uint32_t& out) { return w.FindBridgeByAddress(1, 2, 3, out); },
     {1, 2, 3},
     ""},
    {"FindBridgeBySlotPath",
     [](cPciBrdWrapper_ex& w, std::uint32_t& out) {
         return w.FindBridgeBySlotPath(pathOf("MR00:00,E0"), out);
     },
     {},
     "MR00:00,E0"},
    {"FindParentBridgeForBus",
     [](cPciBrdWrapper_ex& w, std::uint32_t& out) { return w.FindParentBridgeForBus(4, out); },
     {4},
     ""},
    {"GetBridgeParent",
     [](cPciBrdWrapper_ex& w, std::uint32_t& out) { return w.GetBridgeParent(9, out); },
     {9},
     ""},
};

struct sLookupCase {
    sFakeAnswer answer;
    std::int32_t raised;
    std::int32_t result;
    std::uint32_t bridge;  // the handle afterwards
};

// For not found the fake stores 77, and the wrapper must replace it with kNone and return the code
// instead of raising it. With the invalid handle it raises, and the 12 that the library stored is
// still in the caller's variable.
const sLookupCase kLookupCases[] = {
    {{kZuPciBrdErrNotFound, 0, 0, 77}, 0, kZuPciBrdErrNotFound, kNone},  // not found is no failure
    {{0, 0, 0, 12}, 0, 0, 12},
    {{3, 0, 0, 12}, 0, 3, 12},
    {{kZuPciBrdErrInvalidHandle, 0, 0, 12}, kZuPciBrdErrInvalidHandle, 0, 12},
};

TEST_F(PciBridgeWrapper, LookupsAnswerNotFoundWithNoBridgeAndPassOtherFailuresOn) {
    openSession();
    for (const sLookup& lookup : kLookups) {
        for (const sLookupCase& c : kLookupCases) {
            SCOPED_TRACE(std::string(lookup.function) + " answered " +
                         std::to_string(c.answer.result));
            fake.forgetCalls();
            fake.script({c.answer});
            // 5 is the expected handle in no case, so a handle left untouched would show.
            std::uint32_t bridge = 5;
            if (c.raised != 0) {
                expectPassedOn(c.raised, [&] { lookup.call(*wrapper, bridge); });
            } else {
                EXPECT_EQ(lookup.call(*wrapper, bridge), c.result);
            }
            EXPECT_EQ(bridge, c.bridge);

            const std::vector<sFakeCall> calls = fake.calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_STREQ(calls[0].function, lookup.function);
            EXPECT_EQ(calls[0].session, kSession);
            EXPECT_EQ(std::vector<std::uint32_t>(calls[0].arguments,
                                                 calls[0].arguments + lookup.arguments.size()),
                      lookup.arguments);
            EXPECT_STREQ(calls[0].text, lookup.text);
        }
    }
}

// The allocations that may still succeed; negative: all.
long gAllocationsLeft = -1;

// With 1 left, the first call takes the counter to 0 and succeeds; the second is refused and takes
// it to -1, which lets all later ones succeed. So exactly one allocation fails.
bool allowAllocation() { return gAllocationsLeft < 0 || gAllocationsLeft-- > 0; }

// A cSlotPath copy that runs out of memory keeps the error in its status. The wrapper must raise
// that error before it calls the library, and the caller's handle stays 5.
TEST_F(PciBridgeWrapper, APathThatHoldsAnErrorIsRaisedWithoutAskingTheLibrary) {
    if (!testAllocator::effective()) {
        GTEST_SKIP() << "a memory checker replaces operator new; no shortages";
    }
    openSession();
    const cSlotPath source = pathOf("MR00:00,E0");
    std::optional<cSlotPath> failed;
    gAllocationsLeft = 1;  // the copy gets its first step but not its second
    // The counter is set before the policy is installed, and the policy is removed right after the
    // copy, so that nothing else in the test meets the shortage.
    testAllocator::setPolicy(allowAllocation);
    failed.emplace(source);
    testAllocator::setPolicy(nullptr);
    gAllocationsLeft = -1;
    ASSERT_EQ(failed->status().code, kZuPemoErrMemoryFull);

    std::uint32_t bridge = 5;
    expectPassedOn(kZuPemoErrMemoryFull, [&] { wrapper->FindBridgeBySlotPath(*failed, bridge); });
    EXPECT_EQ(bridge, 5u);
    EXPECT_TRUE(fake.calls().empty());
}

// ----- the other calls -----

struct sPlainCall {
    const char* function;
    std::function<std::int32_t(cPciBrdWrapper_ex&)> call;
    std::vector<std::uint32_t> arguments;
};

std::uint8_t gBus;
std::uint16_t gIds[4];
std::uint32_t gValue;

// Distinct numbers make swapped parameters visible, as in EepromUpdate with 0x10 to 0x50. Pointers
// are not part of the compared arguments.
const sPlainCall kPlainCalls[] = {
    {"GetBridgeAddress",
     [](cPciBrdWrapper_ex& w) { return w.GetBridgeAddress(5, &gBus, &gBus, &gBus); },
     {5}},
    {"GetBridgeIds",
     [](cPciBrdWrapper_ex& w) { return w.GetBridgeIds(5, &gIds[0], &gIds[1], &gIds[2], &gIds[3]); },
     {5}},
    {"SetAttributeU32",
     [](cPciBrdWrapper_ex& w) { return w.SetAttributeU32(5, 0x20000300, 8); },
     {5, 0x20000300, 8}},
    {"GetAttributeU32",
     [](cPciBrdWrapper_ex& w) { return w.GetAttributeU32(5, 0x20000B00, &gValue); },
     {5, 0x20000B00}},
    {"OpenBridge", [](cPciBrdWrapper_ex& w) { return w.OpenBridge(5); }, {5}},
    {"EepromUpdate",
     [](cPciBrdWrapper_ex& w) { return w.EepromUpdate(5, 0x10, 0x20, 0x30, 0x40, 0x50, &gValue); },
     {5, 0x10, 0x20, 0x30, 0x40, 0x50}},
};

TEST_F(PciBridgeWrapper, OtherCallsReturnSuccessAndPassFailuresOn) {
    openSession();
    for (const sPlainCall& plain : kPlainCalls) {
        SCOPED_TRACE(plain.function);
        fake.forgetCalls();
        // One answer for each of the two calls below: the positive 3 is returned, the error is
        // raised.
        fake.script({{3}, {kZuPciBrdErrUnknownAttribute}});
        EXPECT_EQ(plain.call(*wrapper), 3);
        expectPassedOn(kZuPciBrdErrUnknownAttribute, [&] { plain.call(*wrapper); });

        const std::vector<sFakeCall> calls = fake.calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_STREQ(calls[0].function, plain.function);
        EXPECT_EQ(calls[0].session, kSession);
        EXPECT_EQ(std::vector<std::uint32_t>(calls[0].arguments,
                                             calls[0].arguments + plain.arguments.size()),
                  plain.arguments);
    }

    // The table checks no outputs, so one value is read back here.
    fake.script({{0, 0, 0, 0x10}});
    std::uint32_t value = 0;
    wrapper->GetAttributeU32(5, 0x20000B00, &value);
    EXPECT_EQ(value, 0x10u);
}

TEST_F(PciBridgeWrapper, GetBridgeAddressWritesOnlyTheOutputsItIsGiven) {
    openSession();
    // The fake would store 0x21, 0x22 and 0x23, and it skips a null pointer. The wrapper must hand
    // the nulls on rather than put variables of its own in their place.
    fake.script({{0, 0, 0, 0x21}});
    std::uint8_t bus = 0;
    EXPECT_EQ(wrapper->GetBridgeAddress(5, &bus, nullptr, nullptr), 0);
    EXPECT_EQ(bus, 0x21);
    const std::vector<sFakeCall> calls = fake.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].given, 1u);  // device and function went to the library as null
}

}  // namespace
