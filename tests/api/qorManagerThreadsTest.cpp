// Sessions opened and closed from many threads at once, and children forked meanwhile.
#include "../stress/forkRounds.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Together these make 8 * 200 = 1600 sessions, the total that two of the tests count afterwards.
constexpr int kThreads = 8;
constexpr int kRounds = 200;

// True while the session answers as an open, empty session does.
bool sessionIsOpen(std::int32_t session) {
    // Starts at 1 so that a 0 afterwards must have been written by the call; a refused call leaves
    // it alone.
    std::size_t count = 1;
    return qorManager_getDeviceHandles(session, nullptr, &count) ==
               kQorManErrInsufficientBufferSize &&
           count == 0;
}

// Between rounds the last open session may close, and the next manager counts from 1 again, so
// keys may repeat across threads here. That is why only their number is checked; the test with the
// anchor session compares the keys themselves.
TEST(ManagerThreads, KeysStayUniqueAndTheManagerLivesWhileASessionIsOpen) {
    // Sized before the threads start and not resized later. Each thread appends to its own element
    // only, so no lock is needed.
    std::vector<std::vector<std::int32_t>> keys(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                std::int32_t session = 0;
                if (qorManager_initialize(1, &session) != 0) {
                    ++failures;
                    // There is no session to use or close. The missing key also makes the total
                    // below fall short of 1600.
                    continue;
                }
                keys[t].push_back(session);
                // Others open and close meanwhile; this session must stay usable throughout.
                if (!sessionIsOpen(session)) ++failures;
                std::int32_t value = 0;
                // Handle 0x00070000 means bus 7 and is decoded without a device, so this read
                // depends on the session alone.
                if (qorManager_getDeviceAttributeI32(session, 0x00070000, kQorManAttrPciBusNumber,
                                                     &value) != 0 ||
                    value != 7) {
                    ++failures;
                }
                qorManager_finalize(session);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);

    // Every round opened its own session; after the last close no manager is left.
    std::vector<std::int32_t> all;
    for (const auto& perThread : keys) all.insert(all.end(), perThread.begin(), perThread.end());
    EXPECT_EQ(all.size(), std::size_t{kThreads * kRounds});
    std::size_t count = 0;
    // A manager kept alive by a lost close would answer with another status, whether or not it
    // knew key 1.
    EXPECT_EQ(qorManager_getDeviceHandles(1, nullptr, &count), kQorManErrSoftwareFault);
}

// The anchor's reference keeps the count of open sessions above zero, so the manager is never
// replaced and its key counter never restarts. Only under that condition must all 1600 keys
// differ.
TEST(ManagerThreads, AHeldSessionKeepsTheManagerAcrossOtherThreadsChurn) {
    std::int32_t anchor = 0;
    ASSERT_EQ(qorManager_initialize(1, &anchor), 0);
    std::vector<std::int32_t> opened[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                std::int32_t session = 0;
                if (qorManager_initialize(1, &session) == 0) opened[t].push_back(session);
                // Also runs after a failed initialize. session is then still 0, which is no key,
                // and finalizing an unknown key releases nothing.
                qorManager_finalize(session);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    // With the manager alive all along, no key was handed out twice and none equals the anchor.
    std::vector<std::int32_t> all;
    for (const auto& perThread : opened) all.insert(all.end(), perThread.begin(), perThread.end());
    ASSERT_EQ(all.size(), std::size_t{kThreads * kRounds});
    std::sort(all.begin(), all.end());
    // Sorting has put equal keys next to each other, so looking at neighbours finds every
    // duplicate.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), anchor), 0);
    EXPECT_TRUE(sessionIsOpen(anchor));
    EXPECT_EQ(qorManager_finalize(anchor), 0);
    EXPECT_FALSE(sessionIsOpen(anchor));
}

// The session is the only one, so closing it also ends the manager under the readers. Three
// answers are allowed: the buffer-size status while the session is open, an invalid parameter once
// its key is closed, and a software fault once the manager is gone.
TEST(ManagerThreads, QueriesRaceWithTheLastFinalize) {
    // Queries on a session that another thread closes either succeed or see the session gone;
    // they never touch a destroyed manager (the sanitizer builds check that).
    for (int round = 0; round < 50; ++round) {
        std::int32_t session = 0;
        ASSERT_EQ(qorManager_initialize(1, &session), 0);
        std::atomic<bool> go{false};
        std::atomic<int> unexpected{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < 200; ++i) {
                    std::size_t count = 0;
                    const std::int32_t status =
                        qorManager_getDeviceHandles(session, nullptr, &count);
                    if (status != kQorManErrInsufficientBufferSize &&
                        status != kQorManErrSoftwareFault && status != kQorManErrInvalidParam) {
                        ++unexpected;
                    }
                }
            });
        }
        // Released only after all four readers exist, so that their queries overlap the finalize
        // instead of running before it.
        go = true;
        qorManager_finalize(session);
        // The readers must end within the round: they use its locals by reference, and the next
        // manager starts at key 1 again, so a late query could reach the next session.
        for (auto& reader : readers) reader.join();
        EXPECT_EQ(unexpected.load(), 0);
    }
}

TEST(ManagerThreads, AChildForkedWhileOtherThreadsUseTheLibraryUsesItOnItsOwn) {
    // The fork helper calls the library through a table of functions, filled here with the linked
    // ones.
    sManagerApi api;
    api.initialize = qorManager_initialize;
    api.finalize = qorManager_finalize;
    api.getDeviceHandles = qorManager_getDeviceHandles;
    api.getDeviceHandle = qorManager_getDeviceHandle;
    api.waitForNotification = qorManager_waitForNotification;
    api.getDeviceAttributeI32 = qorManager_getDeviceAttributeI32;
    api.getDeviceAttributeUTF8 = qorManager_getDeviceAttributeUTF8;
    std::int32_t session = 0;
    ASSERT_EQ(qorManager_initialize(1, &session), 0);
    // Read while the session is open and before the forking starts, as the reference that the fork
    // rounds are given.
    const zuqorFork::tDeviceNames devices = zuqorFork::devicesOf(api, session);
    qorManager_finalize(session);

    zuqorFork::sForkSettings settings;
    settings.rounds = 100;
    const zuqorFork::sForkOutcome outcome = zuqorFork::forkWhileInUse(api, devices, settings);
    EXPECT_TRUE(outcome.childFaults.empty()) << ::testing::PrintToString(outcome.childFaults);
    EXPECT_EQ(outcome.parentFaults, 0);
    // Guards against an empty pass: without a single open in the parent, the absence of faults
    // would prove nothing.
    EXPECT_GT(outcome.parentOpens, 0);
}

}  // namespace
