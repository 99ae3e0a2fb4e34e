// Sessions that one thread opens back to back share one snapshot; any other call in between, or
// an open on another thread, reads the tree afresh. Values read when first asked are kept for the
// snapshot's life, whichever session or thread asked.
#include "../support/qorsimSandbox.h"
#include "../support/workingDirectory.h"
#include "pciBrdWrapper/zuPciBrd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Two root ports (00:01.0 leads to bus 1, 00:02.0 to bus 2), each with a bridge behind it.
const char kTree[] = R"({"pci": [
  {"slot": "01.0", "vendor": "0x1111", "device": "0x0001", "subsystemVendor": "0x1111",
   "subsystem": "0x0100", "secondaryBus": 1, "linkWidth": 4, "linkSpeed": "8.0 GT/s PCIe",
   "children": [{"slot": "00.0", "vendor": "0x2222", "device": "0x0002", "secondaryBus": 3,
                 "linkWidth": 2, "children": []}]},
  {"slot": "02.0", "vendor": "0x1111", "device": "0x0001", "secondaryBus": 2,
   "children": [{"slot": "00.0", "vendor": "0x2222", "device": "0x0002", "secondaryBus": 4,
                 "children": []}]}]})";

const char kDevices[] = "sys/bus/pci/devices/";

// Works inside a fresh sandbox of kTree; the sessions opened there are closed on leaving.
class SharedSnapshot : public ::testing::Test {
protected:
    void enter() {
        leave();
        mSandbox = std::make_unique<zuqorTest::cQorsimSandbox>(kTree);
        mInside = std::make_unique<zuqorTest::cWorkingDirectory>(mSandbox->root());
    }
    void leave() {
        for (std::uint32_t session : mSessions) ZuPciBrd_CloseSession(session);
        mSessions.clear();
        mInside.reset();
        mSandbox.reset();
    }
    void TearDown() override { leave(); }

    std::uint32_t open() {
        std::uint32_t session = kNone;
        EXPECT_EQ(ZuPciBrd_OpenSession(0, &session), 0);
        mSessions.push_back(session);
        return session;
    }
    static bool hasBridge(std::uint32_t session, std::uint8_t bus, std::uint8_t device) {
        std::uint32_t bridge = kNone;
        return ZuPciBrd_FindBridgeByAddress(session, bus, device, 0, &bridge) == 0;
    }
    static std::uint32_t linkWidth(std::uint32_t session, std::uint8_t bus, std::uint8_t device) {
        std::uint32_t bridge = kNone, width = 12345;
        EXPECT_EQ(ZuPciBrd_FindBridgeByAddress(session, bus, device, 0, &bridge), 0);
        EXPECT_EQ(ZuPciBrd_GetAttributeU32(session, bridge, kZuPciBrdAttrLinkWidth, &width), 0);
        return width;
    }
    // Removes the bridge 00:02.0 from the tree and changes the link width of 00:01.0.
    static void changeTree() {
        ASSERT_EQ(std::remove((std::string(kDevices) + "0000:00:02.0/config").c_str()), 0);
        std::ofstream(std::string(kDevices) + "0000:00:01.0/current_link_width") << "16\n";
    }

    std::unique_ptr<zuqorTest::cQorsimSandbox> mSandbox;
    std::unique_ptr<zuqorTest::cWorkingDirectory> mInside;
    std::vector<std::uint32_t> mSessions;
};

TEST_F(SharedSnapshot, OnlyASessionOpenedRightAfterAnotherOnTheSameThreadSharesItsTree) {
    const struct {
        const char* what;
        std::function<void(std::uint32_t first)> between;  // library calls on this thread
        bool shared;
    } cases[] = {
        {"nothing between", [](std::uint32_t) {}, true},
        {"a query",
         [](std::uint32_t first) {
             std::uint32_t count = 0;
             ZuPciBrd_GetRootBuses(first, nullptr, &count);
         },
         false},
        {"a refused call on an unknown session",
         [](std::uint32_t) {
             std::uint32_t parent = 0;
             ZuPciBrd_GetBridgeParent(kNone, 0, &parent);
         },
         false},
        {"closing a bridge", [](std::uint32_t first) { ZuPciBrd_CloseBridge(first, 0); }, false},
        {"closing the first session", [](std::uint32_t first) { ZuPciBrd_CloseSession(first); },
         false},
        {"a failed open", [](std::uint32_t) { ZuPciBrd_OpenSession(0, nullptr); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        enter();
        const std::uint32_t first = open();
        c.between(first);
        changeTree();
        const std::uint32_t second = open();
        EXPECT_NE(second, first);
        EXPECT_EQ(hasBridge(second, 0, 2), c.shared) << "the removed bridge";
        // A value that neither session had asked for: the shared snapshot reads it now, once.
        EXPECT_EQ(linkWidth(second, 0, 1), 16u);
        if (c.shared) {
            EXPECT_EQ(linkWidth(first, 0, 1), 16u) << "both views agree";
        }
    }
}

TEST_F(SharedSnapshot, AnOpenOnAnotherThreadReadsTheTreeAfresh) {
    enter();
    const std::uint32_t first = open();
    changeTree();
    std::uint32_t second = kNone;
    std::thread([&] { EXPECT_EQ(ZuPciBrd_OpenSession(0, &second), 0); }).join();
    mSessions.push_back(second);
    // The other thread's calls end nothing here: a third session on this thread still shares.
    const std::uint32_t third = open();
    EXPECT_TRUE(hasBridge(first, 0, 2));
    EXPECT_FALSE(hasBridge(second, 0, 2));
    EXPECT_TRUE(hasBridge(third, 0, 2));
}

TEST_F(SharedSnapshot, AValueIsReadWhenFirstAskedAndThenKept) {
    enter();
    const std::uint32_t session = open();
    const std::string port = std::string(kDevices) + "0000:00:01.0/";
    std::uint32_t bridge = kNone;
    ASSERT_EQ(ZuPciBrd_FindBridgeByAddress(session, 0, 1, 0, &bridge), 0);
    const auto ids = [&] {
        std::uint16_t v = 0, d = 0, sv = 0, s = 0;
        EXPECT_EQ(ZuPciBrd_GetBridgeIds(session, bridge, &v, &d, &sv, &s), 0);
        return std::vector<std::uint16_t>{v, d, sv, s};
    };
    const auto attribute = [&](std::uint32_t id) {
        std::uint32_t value = 12345;
        EXPECT_EQ(ZuPciBrd_GetAttributeU32(session, bridge, id, &value), 0);
        return value;
    };

    // Asked for the first time after the files changed: what the files say then, a missing file
    // as a missing file reads (the vendor from config space, a link value 0).
    std::ofstream(port + "device") << "0x0abc\n";
    ASSERT_EQ(std::remove((port + "vendor").c_str()), 0);
    ASSERT_EQ(std::remove((port + "current_link_speed").c_str()), 0);
    EXPECT_EQ(ids(), (std::vector<std::uint16_t>{0x1111, 0x0abc, 0x1111, 0x0100}));
    EXPECT_EQ(attribute(kZuPciBrdAttrLinkGeneration), 0u);
    EXPECT_EQ(attribute(kZuPciBrdAttrLinkWidth), 4u);

    // Asked again after further changes: the same answers.
    std::ofstream(port + "device") << "0x0def\n";
    std::ofstream(port + "subsystem_device") << "0x0999\n";
    std::ofstream(port + "current_link_speed") << "16.0 GT/s PCIe\n";
    std::ofstream(port + "current_link_width") << "1\n";
    EXPECT_EQ(ids(), (std::vector<std::uint16_t>{0x1111, 0x0abc, 0x1111, 0x0100}));
    EXPECT_EQ(attribute(kZuPciBrdAttrLinkGeneration), 0u);
    EXPECT_EQ(attribute(kZuPciBrdAttrLinkWidth), 4u);
    const std::uint16_t vendor = 0x1111, device = 0x0abc, subVendor = 0x1111, sub = 0x0100;
    std::uint32_t found = kNone, count = 1;
    EXPECT_EQ(
        ZuPciBrd_FindBridgesByPciIds(session, &vendor, &device, &subVendor, &sub, &found, &count),
        0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(found, bridge);
}

// Threads that ask the same values of one session for the first time at once all get the same
// answers (and, under the thread sanitizer, race on nothing).
TEST_F(SharedSnapshot, ThreadsAskingAValueFirstAtOnceGetOneAnswer) {
    enter();
    const std::uint32_t session = open();
    const std::uint32_t attributes[] = {kZuPciBrdAttrLinkWidth, kZuPciBrdAttrLinkGeneration,
                                        kZuPciBrdAttrMaxLinkWidth, kZuPciBrdAttrMaxLinkGeneration};
    constexpr int kThreads = 8;
    std::vector<std::vector<std::uint32_t>> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (std::uint32_t bridge = 0; bridge < 4; ++bridge) {
                for (std::uint32_t attribute : attributes) {
                    std::uint32_t value = 12345;
                    ZuPciBrd_GetAttributeU32(session, bridge, attribute, &value);
                    answers[t].push_back(value);
                }
                std::uint16_t ids[4] = {};
                ZuPciBrd_GetBridgeIds(session, bridge, &ids[0], &ids[1], &ids[2], &ids[3]);
                answers[t].insert(answers[t].end(), ids, ids + 4);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(answers[t], answers[0]) << "thread " << t;
    // 00:01.0 first: its width 4 and generation 3, no maximum; then its identifiers.
    EXPECT_EQ(std::vector<std::uint32_t>(answers[0].begin(), answers[0].begin() + 8),
              (std::vector<std::uint32_t>{4, 3, 0, 0, 0x1111, 0x0001, 0x1111, 0x0100}));
}

}  // namespace
