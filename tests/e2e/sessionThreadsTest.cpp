// Attributes of open sessions, the live terminal name among them, are read on several threads
// while other threads open and close sessions, each of which enumerates the plug-ins again.
#include "e2eSandbox.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs reader threads, each holding one session of the sandbox's manager and querying the same
// device again and again, against churner threads that open, query and close sessions in a loop.
// The threads make no gtest checks themselves: they count into shared atomics, which the main
// thread compares after joining them all. A stop flag set after a fixed time ends the loops, and
// the plug-in log is read last, once the sessions are closed.
const char kMachine[] = R"({
  "pci": [{"slot": "01.0", "vendor": 1, "device": 2, "secondaryBus": 1, "children": [
            {"slot": "00.0", "vendor": 1, "device": 3, "secondaryBus": 2, "children": []}]}],
  "devices": [{"name": "box0",
    "deviceProperties": {"modelName": "Box", "qorDeviceCategory": 2, "qorUpstreamMap": ""},
    "busProperties": {"pciBusNumber": 2, "pciDeviceNumber": 0, "pciFunctionNumber": 0}}]
})";

// A card at 01:00.0 with one port "A" whose bus is 2, where the driver's box sits.
const char kFixture[] = R"({"devices": [{"0x01000100": 1, "0x01000200": 1, "0x01000300": 0,
    "0x01000400": 0, "0x01000500": {"status": -388804}, "0x02000200": {"status": -388804},
    "0x02000100": "Card", "0x02000500": "T", "0x01000600": 1, "0x02000400": "A",
    "0x01000700": 2, "0x02000600": {"status": -388802}}]})";

constexpr int kReaders = 4;
constexpr int kChurners = 3;
constexpr auto kDuration = std::chrono::seconds(2);

TEST(SessionThreads, ReadsOfOpenSessionsStayRightWhileSessionsComeAndGo) {
    cE2eSandbox sandbox(kMachine, kFixture);
    const sManagerApi& api = sandbox.manager();
    // Polling a plain bool while the main thread sets it would be a data race.
    std::atomic<bool> stop{false};
    std::atomic<int> wrongReads{0}, failedOpens{0}, reads{0}, opens{0};

    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&] {
            std::int32_t session = 0;
            if (api.initialize(kQorManInitDefault, &session) != 0) {
                ++failedOpens;
                return;
            }
            while (!stop) {
                // Both outputs start wrong in each round, so a call that returns 0 without writing
                // anything is still counted.
                char name[kQorManTextBufferSize] = {};
                std::int32_t depth = -1;
                if (api.getDeviceAttributeUTF8(session, 0x020000, kQorManAttrDeviceName, name) !=
                        0 ||
                    std::strcmp(name,
                                "TPort"
                                "ADev1") != 0 ||
                    api.getDeviceAttributeI32(session, 0x020000, kQorManAttrDepth, &depth) != 0 ||
                    depth != 1)
                    ++wrongReads;
                ++reads;
            }
            api.finalize(session);
        });
    }
    for (int c = 0; c < kChurners; ++c) {
        threads.emplace_back([&] {
            while (!stop) {
                std::int32_t session = 0;
                if (api.initialize(kQorManInitDefault, &session) != 0) {
                    ++failedOpens;
                    // A failed open leaves nothing to finalize; unlike a reader, a churner tries
                    // again until stop is set.
                    continue;
                }
                std::size_t count = 0;
                // Without a buffer the call is expected to refuse and still write the number of
                // handles, here 2.
                if (api.getDeviceHandles(session, nullptr, &count) !=
                        kQorManErrInsufficientBufferSize ||
                    count != 2)
                    ++wrongReads;
                api.finalize(session);
                ++opens;
            }
        });
    }
    std::this_thread::sleep_for(kDuration);
    stop = true;
    // The lambdas hold references to locals of this test, so the threads must end before those go.
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(failedOpens.load(), 0);
    EXPECT_EQ(wrongReads.load(), 0);
    // Without these two checks, threads that did no work at all would pass with zero errors.
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(opens.load(), 0);
    // Every session is closed again: the manager is gone and the plug-in unloaded.
    const std::string log = sandbox.pluginLog();
    EXPECT_EQ(log.substr(log.size() - std::string("unload\n").size()), "unload\n");
}

}  // namespace
