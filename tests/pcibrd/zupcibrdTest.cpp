// Our bridge library on sandboxes: the sandbox flavor reads sys/ below the working directory.
#include "pciBrdWrapper/zuPciBrd.h"
#include "../support/qorsimSandbox.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the bridge library's answers on made-up PCI trees, so no real hardware is needed. A test
// hands a JSON topology to the fixture, which builds a sandbox from it, makes that the working
// directory and opens a session, in that order, because the library looks for sys/ relative to the
// working directory. Queries then go through small fixture helpers that check the status as well
// as the value. Expected handles and paths follow from the order of bridges by address, so a
// bridge added to the common tree shifts the handles behind it and needs its place in the address
// table too.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// A root port leads to a card's switch (upstream 01:00.0, downstream 02:00.0 and 02:01.0); the
// first downstream port leads to a box's switch (upstream 03:00.0, downstream 04:00.0 and
// 04:01.0) with an endpoint behind 04:00.0. A second root port leads nowhere, a second root bus
// 0x40 holds one bridge and root bus 0x80 only an endpoint. Bus numbers are given, to read easily.
const char kTwoLevelTree[] = R"({
  "pci": [
    {"slot": "00.0", "vendor": "0x1111", "device": "0x0001", "class": "0x060000"},
    {"slot": "1c.0", "vendor": "0x1111", "device": "0x0002", "secondaryBus": 1,
     "linkWidth": 4, "linkSpeed": "8.0 GT/s PCIe", "children": [
      {"slot": "00.0", "vendor": "0x2222", "device": "0x0010", "subsystemVendor": "0x2222",
       "subsystem": "0x0100", "secondaryBus": 2, "children": [
        {"slot": "00.0", "vendor": "0x2222", "device": "0x0011", "subsystemVendor": "0x2222",
         "subsystem": "0x0100", "secondaryBus": 3, "linkWidth": 8, "linkSpeed": "16.0 GT/s PCIe",
         "children": [
          {"slot": "00.0", "vendor": "0x3333", "device": "0x0020", "secondaryBus": 4, "children": [
            {"slot": "00.0", "vendor": "0x3333", "device": "0x0021", "secondaryBus": 5,
             "children": [{"slot": "00.0", "vendor": "0x4444", "device": "0x0001"}]},
            {"slot": "01.0", "vendor": "0x3333", "device": "0x0021", "secondaryBus": 6,
             "children": []}]}]},
        {"slot": "01.0", "vendor": "0x2222", "device": "0x0011", "subsystemVendor": "0x2222",
         "subsystem": "0x0100", "secondaryBus": 7, "children": []}]}]},
    {"slot": "1d.0", "vendor": "0x1111", "device": "0x0002", "secondaryBus": 16, "children": []},
    {"bus": 64, "slot": "00.0", "vendor": "0x1111", "device": "0x0003", "secondaryBus": 65,
     "children": []},
    {"bus": 128, "slot": "02.0", "vendor": "0x5555", "device": "0x0001"}
  ]
})";

// The position of a function as bus, device and function number. Brace lists such as {0x02, 0x01,
// 0} stand for 02:01.0, so the order of the members must stay as it is.
struct sAddress {
    std::uint8_t bus, device, function;
};

// The bridges of kTwoLevelTree in address order, which is handle order.
const sAddress kBridges[] = {{0x00, 0x1c, 0}, {0x00, 0x1d, 0}, {0x01, 0x00, 0},
                             {0x02, 0x00, 0}, {0x02, 0x01, 0}, {0x03, 0x00, 0},
                             {0x04, 0x00, 0}, {0x04, 0x01, 0}, {0x40, 0x00, 0}};

// Gives an empty text when getcwd fails, for instance because the path does not fit into PATH_MAX
// bytes.
std::string currentDirectory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? path : "";
}

// Builds a sandbox and works inside it with one open session.
class BridgeLibrary : public ::testing::Test {
protected:
    // The change of directory has to come before the open, since the open reads the tree below the
    // current directory. The session lands in mSession, which the helpers below use, so they work
    // on this sandbox without being told.
    void enter(const char* topology) {
        mSandbox = std::make_unique<zuqorTest::cQorsimSandbox>(topology);
        ASSERT_EQ(chdir(mSandbox->root().c_str()), 0);
        ASSERT_EQ(ZuPciBrd_OpenSession(0, &mSession), 0);
    }
    // Closes the session only if one is still recorded, which is why a test that closes mSession
    // itself sets it back to kNone. The fixture's members are destroyed after this method, so the
    // process has already left the sandbox directory when mSandbox goes.
    void TearDown() override {
        if (mSession != kNone) ZuPciBrd_CloseSession(mSession);
        ASSERT_EQ(chdir(mPrevious.c_str()), 0);
    }

    // Looks the bridge up in whatever session mSession holds now. A handle is a position in that
    // session's snapshot, so the same address may have another handle in a session opened after
    // the tree changed.
    std::uint32_t handleAt(const sAddress& a) {
        std::uint32_t handle = kNone;
        EXPECT_EQ(ZuPciBrd_FindBridgeByAddress(mSession, a.bus, a.device, a.function, &handle), 0);
        return handle;
    }
    // Asks for the size with a null buffer first, then fetches into a buffer of just that size.
    // The size counts the terminating zero: "MR00:E0" has 7 characters and needs 8 bytes, which
    // the check of the last character confirms.
    std::string slotPath(std::uint32_t handle) {
        std::uint32_t size = 0;
        EXPECT_EQ(ZuPciBrd_GetBridgeSlotPath(mSession, handle, nullptr, &size),
                  kZuPciBrdErrBufferTooSmall);
        std::string text(size, '?');
        EXPECT_EQ(ZuPciBrd_GetBridgeSlotPath(mSession, handle, &text[0], &size), 0);
        EXPECT_EQ(text.back(), '\0');
        // Going through c_str() builds a new string that ends before the terminating zero.
        // Returning the buffer itself would keep the zero as a character, and comparisons with
        // plain literals would fail.
        return text.c_str();
    }
    // A list query through the size protocol: ask for the count, then fetch exactly that many.
    template <class tItem, class tQuery>
    std::vector<tItem> fetch(tQuery query) {
        std::uint32_t count = 0;
        // With no buffer and a capacity of 0, a list with items must answer that the buffer is too
        // small and put the number needed into count. Success is then left for the empty list,
        // which needs no second call.
        const std::int32_t first = query(nullptr, &count);
        if (first == 0) {
            EXPECT_EQ(count, 0u) << "a null buffer succeeds only for an empty list";
            return {};
        }
        EXPECT_EQ(first, kZuPciBrdErrBufferTooSmall);
        std::vector<tItem> items(count);
        // Here count goes in as the capacity and comes back as the number of items written. The
        // two must agree, as nothing changes the snapshot between the two calls.
        EXPECT_EQ(query(items.data(), &count), 0);
        EXPECT_EQ(count, items.size());
        return items;
    }
    std::vector<std::uint32_t> busChildren(std::uint8_t bus) {
        return fetch<std::uint32_t>([&](std::uint32_t* items, std::uint32_t* count) {
            return ZuPciBrd_GetBusChildren(mSession, bus, items, count);
        });
    }
    std::vector<std::uint32_t> bridgeChildren(std::uint32_t handle) {
        return fetch<std::uint32_t>([&](std::uint32_t* items, std::uint32_t* count) {
            return ZuPciBrd_GetBridgeChildren(mSession, handle, items, count);
        });
    }
    std::uint32_t attribute(std::uint32_t handle, std::uint32_t id) {
        // No test expects 12345, so an output that the library left unwritten shows up as a wrong
        // value even where the status was 0.
        std::uint32_t value = 12345;
        EXPECT_EQ(ZuPciBrd_GetAttributeU32(mSession, handle, id, &value), 0);
        return value;
    }

    // Held by pointer because the topology is known only once a test calls enter, and because a
    // test may replace the sandbox with another halfway through.
    std::unique_ptr<zuqorTest::cQorsimSandbox> mSandbox;
    // kNone means that no session is open and TearDown has nothing to close.
    std::uint32_t mSession = kNone;
    // Taken while the fixture is constructed, before enter changes the directory. GoogleTest
    // constructs a new fixture for each test, so this is the directory that the test started in.
    const std::string mPrevious = currentDirectory();
};

// Checks the mapping in both directions, handle to address and address to handle, over the whole
// table. Handles are dense and start at 0: nine bridges have the handles 0 to 8, and 9, the first
// one past the end, must be refused.
TEST_F(BridgeLibrary, HandlesFollowAddressOrderAndOnlyBridgesHaveOne) {
    enter(kTwoLevelTree);
    const std::uint32_t count = sizeof kBridges / sizeof kBridges[0];
    for (std::uint32_t handle = 0; handle < count; ++handle) {
        sAddress got{};
        ASSERT_EQ(ZuPciBrd_GetBridgeAddress(mSession, handle, &got.bus, &got.device, &got.function),
                  0);
        EXPECT_EQ(got.bus, kBridges[handle].bus) << handle;
        EXPECT_EQ(got.device, kBridges[handle].device) << handle;
        EXPECT_EQ(handleAt(kBridges[handle]), handle);
    }
    EXPECT_EQ(ZuPciBrd_GetBridgeAddress(mSession, count, nullptr, nullptr, nullptr),
              kZuPciBrdErrInvalidHandle);

    // Endpoints and empty addresses are no bridges.
    for (const sAddress& a :
         {sAddress{0, 0, 0}, sAddress{5, 0, 0}, sAddress{0x80, 2, 0}, sAddress{9, 9, 1}}) {
        // Starts as 0, which is a valid handle here, so the check for kNone below proves that a
        // failed search overwrites the output instead of leaving it alone.
        std::uint32_t handle = 0;
        EXPECT_EQ(ZuPciBrd_FindBridgeByAddress(mSession, a.bus, a.device, a.function, &handle),
                  kZuPciBrdErrNotFound);
        EXPECT_EQ(handle, kNone);
    }

    // Null outputs of the address are skipped.
    std::uint8_t bus = 0;
    EXPECT_EQ(ZuPciBrd_GetBridgeAddress(mSession, handleAt({3, 0, 0}), &bus, nullptr, nullptr), 0);
    EXPECT_EQ(bus, 3);
}

// An element of a path is device * 8 + function in two hex digits, starting with the bridge itself
// and ending with the one on the root bus named after MR. For 02:01.0 that is 1 * 8 = 08, then its
// parent 01:00.0 as 00, then 00:1c.0 as 0x1c * 8 = E0, together MR00:08,00,E0.
TEST_F(BridgeLibrary, SlotPathsRunFromTheBridgeUpToItsRootBusAndFindTheBridgeAgain) {
    enter(kTwoLevelTree);
    const struct {
        sAddress bridge;
        const char* path;
    } cases[] = {
        {{0x00, 0x1c, 0}, "MR00:E0"},
        {{0x01, 0x00, 0}, "MR00:00,E0"},
        {{0x02, 0x01, 0}, "MR00:08,00,E0"},
        {{0x03, 0x00, 0}, "MR00:00,00,00,E0"},
        {{0x04, 0x01, 0}, "MR00:08,00,00,00,E0"},
        {{0x40, 0x00, 0}, "MR40:00"},
    };
    for (const auto& c : cases) {
        const std::uint32_t handle = handleAt(c.bridge);
        EXPECT_EQ(slotPath(handle), c.path);
        std::uint32_t found = kNone;
        EXPECT_EQ(ZuPciBrd_FindBridgeBySlotPath(mSession, c.path, &found), 0) << c.path;
        EXPECT_EQ(found, handle) << c.path;
    }

    // Every bridge's path leads back to it.
    for (std::uint32_t handle = 0; handle < sizeof kBridges / sizeof kBridges[0]; ++handle) {
        std::uint32_t found = kNone;
        EXPECT_EQ(ZuPciBrd_FindBridgeBySlotPath(mSession, slotPath(handle).c_str(), &found), 0);
        EXPECT_EQ(found, handle);
    }

    // The library writes hex digits in upper case but must accept lower case as well.
    std::uint32_t found = kNone;
    EXPECT_EQ(ZuPciBrd_FindBridgeBySlotPath(mSession, "MR00:00,e0", &found), 0);
    EXPECT_EQ(found, handleAt({1, 0, 0}));

    // No bridge there, a path not starting from a root bus, an endpoint, and malformed texts.
    for (const char* path :
         {"MR00:F8", "MR00:00,F8", "MR01:00", "MR80:10", "MR00:00,00,00,00,00,E0",
          "MR00:", "MR00:E0,", "MR00:E", "MR0:E0", "E0", "", "MR00:E0;x"}) {
        // Set to a valid handle before each search, so that a stale result cannot pass for kNone.
        // Some paths fail only at their end: the one with five 00 elements walks from 00:1c.0 down
        // through buses 1 to 4 and arrives at 05:00.0, an endpoint. MR01:00 names a bridge that
        // exists, but bus 1 is not a root bus.
        found = 0;
        EXPECT_EQ(ZuPciBrd_FindBridgeBySlotPath(mSession, path, &found), kZuPciBrdErrNotFound)
            << path;
        EXPECT_EQ(found, kNone) << path;
    }
    // A null text is an error of the caller and has its own status, while a malformed text counts
    // as a path that leads to no bridge.
    EXPECT_EQ(ZuPciBrd_FindBridgeBySlotPath(mSession, nullptr, &found), kZuPciBrdErrNullArgument);
}

// Covers the search by bus number and the search by bridge handle. Bus 16 has no device on it and
// still has a parent, since the secondary bus of 00:1d.0 decides. Root buses and the unused bus
// 0x99 are nobody's secondary bus, so they answer not found.
TEST_F(BridgeLibrary, ParentsAreTheBridgesWhoseSecondaryBusTheBridgeSitsOn) {
    enter(kTwoLevelTree);
    const struct {
        std::uint8_t bus;
        sAddress parent;  // bus 0xFF: none
    } cases[] = {{1, {0x00, 0x1c, 0}},  {3, {0x02, 0x00, 0}},  {5, {0x04, 0x00, 0}},
                 {16, {0x00, 0x1d, 0}}, {65, {0x40, 0x00, 0}}, {0, {0xFF, 0, 0}},
                 {0x40, {0xFF, 0, 0}},  {0x99, {0xFF, 0, 0}}};
    for (const auto& c : cases) {
        // The marker 0xFF works because no bridge of the tree sits on that bus. It must not reach
        // handleAt, whose own check would fail on an address without a bridge.
        const std::uint32_t expected = c.parent.bus == 0xFF ? kNone : handleAt(c.parent);
        std::uint32_t found = 0;
        EXPECT_EQ(ZuPciBrd_FindParentBridgeForBus(mSession, c.bus, &found),
                  expected == kNone ? kZuPciBrdErrNotFound : 0)
            << int(c.bus);
        EXPECT_EQ(found, expected) << int(c.bus);
    }

    std::uint32_t parent = 0;
    // 04:01.0 sits on bus 4, which is the secondary bus of 03:00.0.
    EXPECT_EQ(ZuPciBrd_GetBridgeParent(mSession, handleAt({4, 1, 0}), &parent), 0);
    EXPECT_EQ(parent, handleAt({3, 0, 0}));
    for (const sAddress& root : {sAddress{0, 0x1c, 0}, sAddress{0x40, 0, 0}}) {
        parent = 0;
        EXPECT_EQ(ZuPciBrd_GetBridgeParent(mSession, handleAt(root), &parent),
                  kZuPciBrdErrNotFound);
        EXPECT_EQ(parent, kNone);
    }
}

// A bridge's children are the bridges on its secondary bus, and they come in address order. An
// empty answer has several causes here: 04:00.0 leads only to an endpoint, and 00:1d.0 leads to a
// bus with nothing on it. Both are successes with a count of 0, not errors.
TEST_F(BridgeLibrary, ChildrenAndRootBusesComeInOrder) {
    enter(kTwoLevelTree);
    using tHandles = std::vector<std::uint32_t>;
    EXPECT_EQ(busChildren(0), (tHandles{handleAt({0, 0x1c, 0}), handleAt({0, 0x1d, 0})}));
    EXPECT_EQ(busChildren(2), (tHandles{handleAt({2, 0, 0}), handleAt({2, 1, 0})}));
    EXPECT_EQ(busChildren(5), tHandles{}) << "an endpoint is no child";
    EXPECT_EQ(busChildren(0x80), tHandles{});

    EXPECT_EQ(bridgeChildren(handleAt({3, 0, 0})),
              (tHandles{handleAt({4, 0, 0}), handleAt({4, 1, 0})}));
    EXPECT_EQ(bridgeChildren(handleAt({0, 0x1c, 0})), tHandles{handleAt({1, 0, 0})});
    EXPECT_EQ(bridgeChildren(handleAt({4, 0, 0})), tHandles{});
    EXPECT_EQ(bridgeChildren(handleAt({0, 0x1d, 0})), tHandles{});

    const auto roots = fetch<std::uint8_t>([&](std::uint8_t* items, std::uint32_t* count) {
        return ZuPciBrd_GetRootBuses(mSession, items, count);
    });
    // Bus 0x80 counts although it holds only an endpoint: a bus with a function on it is a root
    // bus when no bridge leads to it.
    EXPECT_EQ(roots, (std::vector<std::uint8_t>{0x00, 0x40, 0x80}));

    // Too small a buffer gets the count and nothing written; a larger one gets the items.
    std::uint32_t handles[4] = {7, 7, 7, 7};
    // Room for one item where two exist. The call must fail as a whole and not write a partial
    // list, so the first element keeps its 7 while count reports the 2 needed.
    std::uint32_t count = 1;
    EXPECT_EQ(ZuPciBrd_GetBusChildren(mSession, 2, handles, &count), kZuPciBrdErrBufferTooSmall);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(handles[0], 7u);
    count = 4;
    EXPECT_EQ(ZuPciBrd_GetBusChildren(mSession, 2, handles, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(handles[1], handleAt({2, 1, 0}));
    // A capacity above the number of items is fine, but elements beyond the reported count must
    // stay untouched.
    EXPECT_EQ(handles[2], 7u);
    EXPECT_EQ(ZuPciBrd_GetBusChildren(mSession, 2, handles, nullptr), kZuPciBrdErrNullArgument);
}

// The search compares the four identifiers exactly, and 0 is a value like the others, not a
// wildcard. The ports of the 0x3333 switch have no subsystem in the tree, read as 0 and are found
// with 0, 0. The 0x2222 ports do have one, so the same zeros miss them.
TEST_F(BridgeLibrary, BridgesAreFoundByAllFourIdentifiers) {
    enter(kTwoLevelTree);
    const auto find = [&](std::uint16_t vendor, std::uint16_t device, std::uint16_t subVendor,
                          std::uint16_t sub) {
        return fetch<std::uint32_t>([&](std::uint32_t* items, std::uint32_t* count) {
            return ZuPciBrd_FindBridgesByPciIds(mSession, &vendor, &device, &subVendor, &sub, items,
                                                count);
        });
    };
    using tHandles = std::vector<std::uint32_t>;
    EXPECT_EQ(find(0x2222, 0x0011, 0x2222, 0x0100),
              (tHandles{handleAt({2, 0, 0}), handleAt({2, 1, 0})}));
    EXPECT_EQ(find(0x3333, 0x0021, 0, 0), (tHandles{handleAt({4, 0, 0}), handleAt({4, 1, 0})}));
    EXPECT_EQ(find(0x2222, 0x0011, 0, 0), tHandles{}) << "subsystem identifiers count";
    EXPECT_EQ(find(0x4444, 0x0001, 0, 0), tHandles{}) << "an endpoint is no bridge";

    std::uint16_t ids[4] = {};
    EXPECT_EQ(
        ZuPciBrd_GetBridgeIds(mSession, handleAt({1, 0, 0}), &ids[0], &ids[1], &ids[2], &ids[3]),
        0);
    EXPECT_EQ(ids[0], 0x2222);
    EXPECT_EQ(ids[1], 0x0010);
    EXPECT_EQ(ids[2], 0x2222);
    EXPECT_EQ(ids[3], 0x0100);

    std::uint16_t id = 1;
    std::uint32_t count = 0;
    // A null identifier is refused rather than taken to mean that it does not matter.
    EXPECT_EQ(ZuPciBrd_FindBridgesByPciIds(mSession, &id, nullptr, &id, &id, nullptr, &count),
              kZuPciBrdErrNullArgument);
}

TEST_F(BridgeLibrary, AttributesGiveSecondaryBusLinkWidthAndGeneration) {
    enter(kTwoLevelTree);
    const std::uint32_t rootPort = handleAt({0, 0x1c, 0});
    EXPECT_EQ(attribute(rootPort, kZuPciBrdAttrSecondaryBus), 1u);
    EXPECT_EQ(attribute(rootPort, kZuPciBrdAttrLinkWidth), 4u);
    EXPECT_EQ(attribute(rootPort, kZuPciBrdAttrLinkGeneration), 3u);
    const std::uint32_t port = handleAt({2, 0, 0});
    EXPECT_EQ(attribute(port, kZuPciBrdAttrSecondaryBus), 3u);
    EXPECT_EQ(attribute(port, kZuPciBrdAttrLinkWidth), 8u);
    EXPECT_EQ(attribute(port, kZuPciBrdAttrLinkGeneration), 4u);
    // The description of 01:00.0 gives neither width nor speed. Absent link values read as 0 with
    // a successful status, so callers cannot tell them from a link that is down by the status
    // alone.
    const std::uint32_t noLinkFiles = handleAt({1, 0, 0});
    EXPECT_EQ(attribute(noLinkFiles, kZuPciBrdAttrLinkWidth), 0u);
    EXPECT_EQ(attribute(noLinkFiles, kZuPciBrdAttrLinkGeneration), 0u);

    // Unlike the searches, which set their output to kNone on failure, a refused attribute leaves
    // the caller's value as it was.
    std::uint32_t value = 99;
    EXPECT_EQ(ZuPciBrd_GetAttributeU32(mSession, port, 0x20000400, &value),
              kZuPciBrdErrUnknownAttribute);
    EXPECT_EQ(value, 99u);
    EXPECT_EQ(ZuPciBrd_GetAttributeU32(mSession, port, kZuPciBrdAttrLinkWidth, nullptr),
              kZuPciBrdErrNullArgument);
    // The values above were read before the bridge was opened, and the secondary bus is read again
    // after it was closed, so reading an attribute does not depend on this pair of calls.
    EXPECT_EQ(ZuPciBrd_OpenBridge(mSession, port), 0);
    ZuPciBrd_CloseBridge(mSession, port);
    // Writing to hardware is refused.
    EXPECT_EQ(ZuPciBrd_SetAttributeU32(mSession, port, kZuPciBrdAttrSecondaryBus, 9),
              kZuPciBrdErrUnknownAttribute);
    EXPECT_EQ(attribute(port, kZuPciBrdAttrSecondaryBus), 3u);
    const char data[4] = {};
    EXPECT_EQ(ZuPciBrd_EepromUpdate(mSession, port, 1, 2, 0, 4, 0, data),
              kZuPciBrdErrUnknownAttribute);
}

// The number and the unit both count: "5 GT/s" is generation 2 with or without the decimal and the
// PCIe suffix, "4.0 GT/s PCIe" is no known rate and "8.0 Gb/s" has the wrong unit, so both give 0.
TEST_F(BridgeLibrary, LinkSpeedTextsBecomeGenerations) {
    const struct {
        const char* speed;
        std::uint32_t generation;
    } cases[] = {{"2.5 GT/s PCIe", 1},  {"5.0 GT/s PCIe", 2},  {"8.0 GT/s PCIe", 3},
                 {"16.0 GT/s PCIe", 4}, {"32.0 GT/s PCIe", 5}, {"64.0 GT/s PCIe", 6},
                 {"2.5 GT/s", 1},       {"5 GT/s", 2},         {"Unknown", 0},
                 {"4.0 GT/s PCIe", 0},  {"8.0 Gb/s", 0},       {"", 0}};
    std::string pci;
    int slot = 1;
    for (const auto& c : cases) {
        char entry[200];
        // Slots are numbered upwards from 01, so address order equals the order of the cases and a
        // handle can serve as the case's index below. In the raw string \n stays two characters,
        // which the JSON reader turns into the line end of the file.
        std::snprintf(entry, sizeof entry,
                      R"(%s{"slot": "%02x.0", "vendor": 1, "device": 2, "children": [],
                         "linkWidth": 1, "files": {"current_link_speed": "%s\n"}})",
                      pci.empty() ? "" : ",", slot++, c.speed);
        pci += entry;
    }
    enter(("{\"pci\": [" + pci + "]}").c_str());
    for (std::uint32_t handle = 0; handle < sizeof cases / sizeof cases[0]; ++handle)
        EXPECT_EQ(attribute(handle, kZuPciBrdAttrLinkGeneration), cases[handle].generation)
            << cases[handle].speed;
}

// The maxima read from max_link_width and max_link_speed, as the current values are, and apart
// from them: an empty port (current width 0) and a degraded link keep their maxima.
TEST_F(BridgeLibrary, MaximumLinkWidthAndGenerationComeFromTheirOwnFiles) {
    const struct {
        const char* what;
        const char* members;  // of the bridge's description
        std::uint32_t width, generation, maxWidth, maxGeneration;
    } cases[] = {
        {"both files, link down", R"("linkWidth": 0, "linkSpeed": "2.5 GT/s PCIe",
            "maxLinkWidth": 4, "maxLinkSpeed": "8.0 GT/s PCIe")",
         0, 1, 4, 3},
        {"both files, degraded link", R"("linkWidth": 1, "linkSpeed": "8.0 GT/s PCIe",
            "maxLinkWidth": 16, "maxLinkSpeed": "32.0 GT/s PCIe")",
         1, 3, 16, 5},
        {"missing files", R"("linkWidth": 8, "linkSpeed": "16.0 GT/s PCIe")", 8, 4, 0, 0},
        {"junk text", R"("linkWidth": 4, "linkSpeed": "8.0 GT/s PCIe",
            "files": {"max_link_width": "x4\n", "max_link_speed": "fast\n"})",
         4, 3, 0, 0},
        {"a width with trailing junk", R"("files": {"max_link_width": "4 lanes\n",
            "max_link_speed": "8.0 GT/s PCIe\n"})",
         0, 0, 0, 3},
    };
    std::string pci;
    int slot = 1;
    for (const auto& c : cases) {
        // The buffer must hold the longest members text plus the frame around it. snprintf would
        // cut a longer entry short, and the topology would no longer be valid JSON.
        char entry[400];
        std::snprintf(entry, sizeof entry,
                      R"(%s{"slot": "%02x.0", "vendor": 1, "device": 2, "children": [], %s})",
                      pci.empty() ? "" : ",", slot++, c.members);
        pci += entry;
    }
    enter(("{\"pci\": [" + pci + "]}").c_str());
    for (std::uint32_t handle = 0; handle < sizeof cases / sizeof cases[0]; ++handle) {
        // The i-th bridge belongs to the i-th case because the slots rise with the cases. The last
        // case shows that the files are judged apart: "4 lanes" makes the maximum width 0, while
        // the speed beside it still gives generation 3.
        const auto& c = cases[handle];
        EXPECT_EQ(attribute(handle, kZuPciBrdAttrLinkWidth), c.width) << c.what;
        EXPECT_EQ(attribute(handle, kZuPciBrdAttrLinkGeneration), c.generation) << c.what;
        EXPECT_EQ(attribute(handle, kZuPciBrdAttrMaxLinkWidth), c.maxWidth) << c.what;
        EXPECT_EQ(attribute(handle, kZuPciBrdAttrMaxLinkGeneration), c.maxGeneration) << c.what;
    }
}

// Each lambda takes the session and the handle, so one loop can spoil either of them while the
// other stays valid. An unknown session gets the same status as a bad handle.
TEST_F(BridgeLibrary, EveryCallRefusesTheHandleMinusOneAndAnUnknownSession) {
    enter(kTwoLevelTree);
    std::uint32_t handle = 0, count = 0;
    std::uint32_t value = 0;
    std::uint8_t byte = 0;
    std::uint16_t id = 0;
    char text[64];
    const std::function<std::int32_t(std::uint32_t, std::uint32_t)> calls[] = {
        [&](std::uint32_t s, std::uint32_t h) { return ZuPciBrd_GetBridgeParent(s, h, &handle); },
        [&](std::uint32_t s, std::uint32_t h) {
            return ZuPciBrd_GetBridgeChildren(s, h, nullptr, &count);
        },
        [&](std::uint32_t s, std::uint32_t h) {
            return ZuPciBrd_GetBridgeAddress(s, h, &byte, &byte, &byte);
        },
        [&](std::uint32_t s, std::uint32_t h) {
            // The size is both input and output, so it is set again before each call. With the
            // full capacity given, a short buffer cannot be the cause of the refusal.
            count = sizeof text;
            return ZuPciBrd_GetBridgeSlotPath(s, h, text, &count);
        },
        [&](std::uint32_t s, std::uint32_t h) {
            return ZuPciBrd_GetBridgeIds(s, h, &id, &id, &id, &id);
        },
        [&](std::uint32_t s, std::uint32_t h) {
            // With a good handle this call answers that the attribute is unknown. Expecting an
            // invalid handle here therefore also fixes the order of the checks: session and handle
            // come first.
            return ZuPciBrd_SetAttributeU32(s, h, kZuPciBrdAttrSecondaryBus, 1);
        },
        [&](std::uint32_t s, std::uint32_t h) {
            return ZuPciBrd_GetAttributeU32(s, h, kZuPciBrdAttrSecondaryBus, &value);
        },
        [&](std::uint32_t s, std::uint32_t h) { return ZuPciBrd_OpenBridge(s, h); },
        [&](std::uint32_t s, std::uint32_t h) {
            return ZuPciBrd_EepromUpdate(s, h, 0, 0, 0, 0, 0, text);
        },
    };
    // A handle valid in mSession, so that in the second check of the loop only the session number
    // can be wrong.
    const std::uint32_t bridge = handleAt({2, 0, 0});
    for (const auto& call : calls) {
        EXPECT_EQ(call(mSession, kNone), kZuPciBrdErrInvalidHandle);
        EXPECT_EQ(call(mSession + 1000, bridge), kZuPciBrdErrInvalidHandle);
    }
    const std::function<std::int32_t(std::uint32_t)> sessionCalls[] = {
        [&](std::uint32_t s) {
            return ZuPciBrd_FindBridgesByPciIds(s, &id, &id, &id, &id, nullptr, &count);
        },
        [&](std::uint32_t s) { return ZuPciBrd_FindBridgeByAddress(s, 2, 0, 0, &handle); },
        [&](std::uint32_t s) { return ZuPciBrd_FindBridgeBySlotPath(s, "MR00:E0", &handle); },
        [&](std::uint32_t s) { return ZuPciBrd_FindParentBridgeForBus(s, 1, &handle); },
        [&](std::uint32_t s) { return ZuPciBrd_GetBusChildren(s, 0, nullptr, &count); },
        [&](std::uint32_t s) { return ZuPciBrd_GetRootBuses(s, nullptr, &count); },
    };
    for (const auto& call : sessionCalls) {
        EXPECT_EQ(call(kNone), kZuPciBrdErrInvalidHandle);
        EXPECT_EQ(call(mSession + 1000), kZuPciBrdErrInvalidHandle);
    }
    EXPECT_EQ(ZuPciBrd_OpenSession(0, nullptr), kZuPciBrdErrNullArgument);
}

TEST_F(BridgeLibrary, ASessionIsASnapshotAndSessionsAreIndependent) {
    enter(kTwoLevelTree);
    const std::uint32_t first = mSession;
    const std::uint32_t port = handleAt({2, 0, 0});
    // This read must come before the file changes. A session reads a value when it is first asked
    // for and then keeps it, so without this line the first session would see 16 later on.
    ASSERT_EQ(attribute(port, kZuPciBrdAttrLinkWidth), 8u);
    std::ofstream("sys/bus/pci/devices/0000:02:00.0/current_link_width") << "16\n";
    ASSERT_EQ(std::remove("sys/bus/pci/devices/0000:00:1d.0/config"), 0);

    std::uint32_t second = kNone;
    // The queries made since the first open are what makes this open read the tree again. Two
    // opens back to back on one thread would share one snapshot, and the second session would
    // still see the removed bridge.
    ASSERT_EQ(ZuPciBrd_OpenSession(0, &second), 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(attribute(port, kZuPciBrdAttrLinkWidth), 8u)
        << "the first session keeps the values it gave";
    std::uint32_t value = 0;
    std::uint32_t later = kNone;
    ASSERT_EQ(ZuPciBrd_FindBridgeByAddress(second, 2, 0, 0, &later), 0);
    // Handles count the bridges in address order: 00:1d.0 had handle 1, so without it 02:00.0
    // moves from 3 to 2. Handles must not be carried from one session to another.
    EXPECT_EQ(later, port - 1) << "the bridge without config space is gone, handles moved up";
    EXPECT_EQ(ZuPciBrd_GetAttributeU32(second, later, kZuPciBrdAttrLinkWidth, &value), 0);
    EXPECT_EQ(value, 16u);

    ZuPciBrd_CloseSession(second);
    EXPECT_EQ(ZuPciBrd_GetAttributeU32(second, later, kZuPciBrdAttrLinkWidth, &value),
              kZuPciBrdErrInvalidHandle);
    EXPECT_EQ(attribute(port, kZuPciBrdAttrLinkWidth), 8u) << "closing one leaves the other open";
}

// The same functions as plain directories of sys/bus/pci/devices/ (no links to follow) give the
// same bridges, paths and values as the tree nested as the kernel nests it.
TEST_F(BridgeLibrary, PlainFunctionDirectoriesReadAsTheNestedTree) {
    // Sums up what the current session says as texts, so that two layouts can be compared with one
    // check and a difference shows which bridge it concerns. Handles are looked up anew by address
    // on each run.
    const auto everything = [&] {
        std::vector<std::string> seen;
        for (const sAddress& a : kBridges) {
            const std::uint32_t handle = handleAt(a);
            seen.push_back(slotPath(handle) + " bus " +
                           std::to_string(attribute(handle, kZuPciBrdAttrSecondaryBus)) +
                           " width " + std::to_string(attribute(handle, kZuPciBrdAttrLinkWidth)));
        }
        std::uint32_t count = 0;
        EXPECT_EQ(ZuPciBrd_GetRootBuses(mSession, nullptr, &count), kZuPciBrdErrBufferTooSmall);
        seen.push_back("root buses " + std::to_string(count));
        return seen;
    };
    enter(kTwoLevelTree);
    const std::vector<std::string> nested = everything();
    ZuPciBrd_CloseSession(mSession);
    // Without this, an assertion failing before the next open would make TearDown close the same
    // session a second time.
    mSession = kNone;
    // The assignment below destroys the first sandbox, so the process steps out of its directory
    // beforehand.
    ASSERT_EQ(chdir(mPrevious.c_str()), 0);

    mSandbox = std::make_unique<zuqorTest::cQorsimSandbox>(
        kTwoLevelTree, std::vector<std::string>{"--sysfs-layout", "plain"});
    ASSERT_EQ(chdir(mSandbox->root().c_str()), 0);
    struct stat info;
    // lstat looks at the entry itself. stat would follow a link and report a directory for the
    // nested layout too, so the check would prove nothing.
    ASSERT_EQ(lstat("sys/bus/pci/devices/0000:02:00.0", &info), 0);
    ASSERT_TRUE(S_ISDIR(info.st_mode)) << "a plain directory, no link";
    ASSERT_EQ(ZuPciBrd_OpenSession(0, &mSession), 0);
    EXPECT_EQ(everything(), nested);
}

TEST_F(BridgeLibrary, AMissingSecondaryBusFileIsReadFromConfigSpace) {
    // The null takes the file away from 00:01.0, which leaves config space as the only source of
    // its bus 9. For 00:02.0 the two sources differ on purpose, 20 in config space and 21 in the
    // file, to show which one counts.
    enter(R"({"pci": [{"slot": "01.0", "vendor": 1, "device": 2, "secondaryBus": 9,
                       "files": {"secondary_bus_number": null}, "children": [
                         {"slot": "00.0", "vendor": 1, "device": 3, "children": []}]},
                      {"slot": "02.0", "vendor": 1, "device": 2, "secondaryBus": 20,
                       "files": {"secondary_bus_number": "21\n"}, "children": []}]})");
    EXPECT_EQ(attribute(handleAt({0, 1, 0}), kZuPciBrdAttrSecondaryBus), 9u);
    // The path can only be built if the fallback also links the tree: 09:00.0 finds its parent
    // 00:01.0 (1 * 8 = 08) through the bus number 9 taken from config space.
    EXPECT_EQ(slotPath(handleAt({9, 0, 0})), "MR00:00,08");
    EXPECT_EQ(attribute(handleAt({0, 2, 0}), kZuPciBrdAttrSecondaryBus), 21u)
        << "the kernel's file wins over config space";
}

TEST_F(BridgeLibrary, UnreadableAndUnconfiguredFunctionsAreNoBridges) {
    // A short config space hides the header type; a bridge whose secondary bus is not above its
    // own bus leads nowhere, so bus 0 stays a root bus and nothing loops.
    enter(R"({"pci": [{"slot": "01.0", "vendor": 1, "device": 2, "children": [],
                       "files": {"config": "\u0001\u0002"}},
                      {"slot": "02.0", "vendor": 1, "device": 2, "secondaryBus": 3, "children": [
                        {"slot": "00.0", "vendor": 1, "device": 4, "children": [],
                         "files": {"secondary_bus_number": "0\n"}}]},
                      {"slot": "03.0", "vendor": 1, "device": 2, "children": [],
                       "files": {"secondary_bus_number": "0\n"}}]})");
    std::uint32_t handle = 0;
    EXPECT_EQ(ZuPciBrd_FindBridgeByAddress(mSession, 0, 1, 0, &handle), kZuPciBrdErrNotFound);
    // 03:00.0 stays a bridge with a handle and a parent, 00:02.0 (2 * 8 = 10 in hex). Only its way
    // down is cut: it claims bus 0, which is not above its bus 3, so it has no children although
    // bus 0 holds bridges.
    const std::uint32_t unconfigured = handleAt({3, 0, 0});
    EXPECT_EQ(slotPath(unconfigured), "MR00:00,10");
    EXPECT_EQ(bridgeChildren(unconfigured), std::vector<std::uint32_t>{});
    // This bridge sits on bus 0 and claims bus 0 too. If the claim counted, it would be its own
    // parent and the walk up to the root would not end.
    EXPECT_EQ(slotPath(handleAt({0, 3, 0})), "MR00:18");
    const auto roots = fetch<std::uint8_t>([&](std::uint8_t* items, std::uint32_t* count) {
        return ZuPciBrd_GetRootBuses(mSession, items, count);
    });
    EXPECT_EQ(roots, std::vector<std::uint8_t>{0});
}

TEST_F(BridgeLibrary, AMachineWithoutPciBusHasNothingAndABrokenTreeIsReported) {
    enter(R"({"pci": []})");
    ZuPciBrd_CloseSession(mSession);
    mSession = kNone;

    // No sys/ at all: an empty snapshot.
    ASSERT_EQ(chdir("/"), 0);
    // The helper removes it too when an assertion below ends the test early.
    const zuqorTest::cTemporaryDirectory emptyRoot;
    const char* empty = emptyRoot.path().c_str();
    ASSERT_EQ(chdir(empty), 0);
    // A missing tree is a machine without PCI, so the open succeeds and the queries return empty
    // lists. The counts below start at 5 to show that they are really set to 0.
    ASSERT_EQ(ZuPciBrd_OpenSession(0, &mSession), 0);
    std::uint32_t count = 5;
    EXPECT_EQ(ZuPciBrd_GetRootBuses(mSession, nullptr, &count), 0);
    EXPECT_EQ(count, 0u);
    std::uint16_t id = 0;
    count = 5;
    EXPECT_EQ(ZuPciBrd_FindBridgesByPciIds(mSession, &id, &id, &id, &id, nullptr, &count), 0);
    EXPECT_EQ(count, 0u);
    ZuPciBrd_CloseSession(mSession);
    mSession = kNone;

    // A devices "directory" that is a file cannot be listed.
    ASSERT_EQ(mkdir("sys", 0755), 0);
    ASSERT_EQ(mkdir("sys/bus", 0755), 0);
    ASSERT_EQ(mkdir("sys/bus/pci", 0755), 0);
    // The temporary stream is closed at the end of this statement, so the file is there before the
    // open that must fail on it.
    std::ofstream("sys/bus/pci/devices") << "not a directory";
    // A local variable instead of mSession, since the open is expected to give no session and
    // TearDown should have none to close.
    std::uint32_t session = kNone;
    EXPECT_EQ(ZuPciBrd_OpenSession(0, &session), kZuPciBrdErrTreeUnreadable);
    EXPECT_EQ(session, kNone);
    // Removed from the inside out, because rmdir takes only empty directories. The last rmdir,
    // checked after leaving the directory, also shows that the library left no files of its own
    // behind.
    std::remove("sys/bus/pci/devices");
    rmdir("sys/bus/pci");
    rmdir("sys/bus");
    rmdir("sys");
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(rmdir(empty), 0);
}

}  // namespace
