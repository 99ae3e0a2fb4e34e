/*
 * Checks how cPciBrdDynLib binds the functions of a bridge library and forwards calls to them,
 * with fake libraries in place of a real one. The binding tests run through libraries that fail in
 * different ways and compare the status, then the exception cPciBrdWrapper_ex raises for the same
 * cause. The forwarding tests use one table of calls twice: against the complete fake, whose log
 * shows which function was reached with which arguments, and against an unbound object, where
 * nothing is reached.
 */
#include "pciBrdWrapper/cPciBrdDynLib.h"

#include "pciBrdTestSupport.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"

#include <zuqor/qorStatus.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace pciBrdTest;
using ZUQOR_NAMESPACE::nZuPciBrdWrapper_15_0::cPciBrdDynLib;
using ZUQOR_NAMESPACE::nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex;
using ZUQOR_NAMESPACE::zuerr::Status;

// ----- binding -----

struct sBindingCase {
    std::string library;
    std::int32_t code;
    const char* member;  // a member of the description that names the cause
    std::string expected;
    bool loads;  // the library itself can be opened
};

const sBindingCase kBindingCases[] = {
    {kAbsentLibrary, kZuPemoErrInvalidParameter, "zudynlib_debug/path", kAbsentLibrary, false},
    {kFakeWithoutEeprom, kZuPemoErrInvalidParameter, "zudynlib_debug/zudynlib_symbol",
     "ZuPciBrd_EepromUpdate", true},
    {kFakeWithNullEeprom, kZuPciBrdErrNotBound, "file", "cPciBrdDynLib.cpp", true},
};

// The direct object and the wrapper must name the same cause. The inner block ends the direct
// object first, so that neither it nor the wrapper, whose constructor threw, is left when the
// loader is asked about the library.
TEST(PciBridgeBinding, ALibraryThatCannotBeBoundIsReportedAndThrownByTheWrapper) {
    for (const sBindingCase& c : kBindingCases) {
        SCOPED_TRACE(c.library);
        {
            Status status;
            const cPciBrdDynLib library(status, c.library.c_str());
            EXPECT_EQ(status.code, c.code);
            EXPECT_EQ(member(status.description, c.member), c.expected) << status.description;
            EXPECT_EQ(member(status.description, "component"), ZUQOR_COMPONENT);
        }
        const std::string thrown =
            thrownDescription(c.code, [&] { cPciBrdWrapper_ex wrapper(c.library.c_str()); });
        EXPECT_EQ(member(thrown.c_str(), c.member), c.expected) << thrown;
        if (c.loads) {
            // RTLD_NOLOAD opens nothing; it gives a handle only if the library is still resident.
            // Such a handle counts as one more reference, so it is given back below.
            void* stillLoaded = dlopen(c.library.c_str(), RTLD_NOW | RTLD_NOLOAD);
            EXPECT_EQ(stillLoaded, nullptr) << "a failed binding still closes the library";
            if (stillLoaded != nullptr) dlclose(stillLoaded);
        }
    }
}

// An absent library yields the loader's own message, which holds the path. A symbol at address 0
// is found by the loader, so there is no loader text to keep and the description lacks that
// member.
TEST(PciBridgeBinding, TheLoadersTextIsKeptAndANullAddressCarriesNoErrorConstant) {
    Status absent;
    const cPciBrdDynLib notLoaded(absent, kAbsentLibrary.c_str());
    EXPECT_EQ(member(absent.description, "error_constant"), "zupemoerr_invalidParameter");
    EXPECT_NE(member(absent.description, "internal_error/string").find(kAbsentLibrary),
              std::string::npos)
        << absent.description;

    Status nullAddress;
    const cPciBrdDynLib notBound(nullAddress, kFakeWithNullEeprom.c_str());
    EXPECT_EQ(member(nullAddress.description, "error_constant"), "<absent>");
    EXPECT_EQ(member(nullAddress.description, "zudynlib_debug/debug"), "<absent>");
}

TEST(PciBridgeBinding, AStatusThatAlreadyFailedBindsNothing) {
    cFakeLibrary fake;
    ASSERT_TRUE(fake.ready());
    Status status;
    // A negative code counts as failure, so the constructor leaves the code and the null
    // description alone and binds nothing, although the complete library could be loaded.
    status.setCode(-7);
    const cPciBrdDynLib library(status, kCompleteFake.c_str());
    EXPECT_EQ(status.code, -7);
    EXPECT_EQ(status.description, nullptr);
    std::uint32_t session = 0;
    EXPECT_EQ(library.OpenSession(0, &session), kZuPciBrdErrNotBound);
    EXPECT_TRUE(fake.calls().empty());
}

TEST(PciBridgeBinding, TheCompleteLibraryBindsAndAWarningStays) {
    Status status;
    // A positive code is a warning; a successful binding neither clears nor replaces it.
    status.setCode(5);
    const cPciBrdDynLib library(status, kCompleteFake.c_str());
    EXPECT_EQ(status.code, 5);
    EXPECT_EQ(status.description, nullptr);
}

// ----- forwarding -----

struct sForwarding {
    const char* function;
    // False for the two void functions; their lambdas use the comma operator to return 0, so that
    // all entries fit one function type.
    bool returnsStatus;
    std::function<std::int32_t(const cPciBrdDynLib&)> call;
    const char* text;  // the slot path text the library receives
};

// Each call passes the session 7 and 3 as its first number (OpenSession: options 3; the count
// of GetRootBuses).
const std::uint16_t kId = 3;
// Targets for outputs, whose contents are not checked. Where gOut serves as a count, the fake logs
// it after the first argument, so its changing content does not reach the checked arguments[0].
std::uint32_t gOut;
std::uint8_t gByte;
std::uint16_t gWord;
const sForwarding kForwardings[] = {
    {"OpenSession", true, [](const cPciBrdDynLib& l) { return l.OpenSession(3, &gOut); }, ""},
    {"CloseSession", false, [](const cPciBrdDynLib& l) { return l.CloseSession(7), 0; }, ""},
    {"FindBridgesByPciIds", true,
     [](const cPciBrdDynLib& l) {
         return l.FindBridgesByPciIds(7, &kId, &kId, &kId, &kId, nullptr, &gOut);
     },
     ""},
    {"FindBridgeByAddress", true,
     [](const cPciBrdDynLib& l) { return l.FindBridgeByAddress(7, 3, 4, 5, &gOut); }, ""},
    {"FindBridgeBySlotPath", true,
     [](const cPciBrdDynLib& l) { return l.FindBridgeBySlotPath(7, "MR00:E0", &gOut); }, "MR00:E0"},
    {"FindParentBridgeForBus", true,
     [](const cPciBrdDynLib& l) { return l.FindParentBridgeForBus(7, 3, &gOut); }, ""},
    {"GetBridgeParent", true, [](const cPciBrdDynLib& l) { return l.GetBridgeParent(7, 3, &gOut); },
     ""},
    {"GetBridgeChildren", true,
     [](const cPciBrdDynLib& l) { return l.GetBridgeChildren(7, 3, nullptr, &gOut); }, ""},
    {"GetBusChildren", true,
     [](const cPciBrdDynLib& l) { return l.GetBusChildren(7, 3, nullptr, &gOut); }, ""},
    {"GetRootBuses", true,
     [](const cPciBrdDynLib& l) {
         // GetRootBuses logs the count as its first argument. A local set to 3 on each call keeps
         // that number known, since the fake overwrites the count it is given.
         std::uint32_t count = 3;
         return l.GetRootBuses(7, nullptr, &count);
     },
     ""},
    {"GetBridgeAddress", true,
     [](const cPciBrdDynLib& l) { return l.GetBridgeAddress(7, 3, &gByte, &gByte, &gByte); }, ""},
    {"GetBridgeSlotPath", true,
     [](const cPciBrdDynLib& l) { return l.GetBridgeSlotPath(7, 3, nullptr, &gOut); }, ""},
    {"GetBridgeIds", true,
     [](const cPciBrdDynLib& l) { return l.GetBridgeIds(7, 3, &gWord, &gWord, &gWord, &gWord); },
     ""},
    {"SetAttributeU32", true,
     [](const cPciBrdDynLib& l) { return l.SetAttributeU32(7, 3, 0x20000300, 1); }, ""},
    {"GetAttributeU32", true,
     [](const cPciBrdDynLib& l) { return l.GetAttributeU32(7, 3, 0x20000300, &gOut); }, ""},
    {"OpenBridge", true, [](const cPciBrdDynLib& l) { return l.OpenBridge(7, 3); }, ""},
    {"CloseBridge", false, [](const cPciBrdDynLib& l) { return l.CloseBridge(7, 3), 0; }, ""},
    {"EepromUpdate", true,
     [](const cPciBrdDynLib& l) { return l.EepromUpdate(7, 3, 1, 2, 0, 0, 0, nullptr); }, ""},
};

TEST(PciBridgeBinding, EachForwardingCallReachesItsOwnFunction) {
    cFakeLibrary fake;
    ASSERT_TRUE(fake.ready());
    Status status;
    const cPciBrdDynLib library(status, kCompleteFake.c_str());
    ASSERT_EQ(status.code, 0);
    for (const sForwarding& forwarding : kForwardings) {
        SCOPED_TRACE(forwarding.function);
        fake.forgetCalls();
        // 4 is a success other than 0, so getting it back shows that the result came from the
        // library.
        fake.script({{4}});
        const std::int32_t result = forwarding.call(library);
        if (forwarding.returnsStatus) {
            EXPECT_EQ(result, 4);
        }
        const std::vector<sFakeCall> calls = fake.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_STREQ(calls[0].function, forwarding.function);
        // OpenSession has no session to pass, so the fake logs 0 for it; every other call carries
        // the 7.
        const bool opens = std::string(forwarding.function) == "OpenSession";
        EXPECT_EQ(calls[0].session, opens ? 0u : 7u);
        // These two functions log no numbers: CloseSession has only the session, and the slot path
        // is logged as text. The fake clears each entry before filling it, so arguments[0] stays
        // 0.
        const bool numbered = std::string(forwarding.function) != "CloseSession" &&
                              std::string(forwarding.function) != "FindBridgeBySlotPath";
        EXPECT_EQ(calls[0].arguments[0], numbered ? 3u : 0u);
        EXPECT_STREQ(calls[0].text, forwarding.text);
    }
}

TEST(PciBridgeBinding, AnUnboundFunctionAnswersNotBoundAndTheVoidOnesDoNothing) {
    Status failed;
    const cPciBrdDynLib unbound(failed, kAbsentLibrary.c_str());
    ASSERT_EQ(failed.code, kZuPemoErrInvalidParameter);
    for (const sForwarding& forwarding : kForwardings) {
        SCOPED_TRACE(forwarding.function);
        // The void calls cannot report the missing function. The 0 is the lambda's own, so for
        // them the check is that they return at all.
        EXPECT_EQ(forwarding.call(unbound), forwarding.returnsStatus ? kZuPciBrdErrNotBound : 0);
    }

    // Only the function with the null address is missing; the others still reach the library.
    cFakeLibrary fake(kFakeWithNullEeprom);
    ASSERT_TRUE(fake.ready());
    Status status;
    const cPciBrdDynLib partly(status, kFakeWithNullEeprom.c_str());
    // One null address fails the status as a whole, yet the object remains usable for the
    // functions that were found.
    ASSERT_EQ(status.code, kZuPciBrdErrNotBound);
    EXPECT_EQ(partly.EepromUpdate(7, 3, 1, 2, 0, 0, 0, nullptr), kZuPciBrdErrNotBound);
    fake.script({{4}});
    EXPECT_EQ(partly.OpenBridge(7, 3), 4);
    EXPECT_EQ(fake.callNames(), std::vector<std::string>{"OpenBridge"});
}

}  // namespace
