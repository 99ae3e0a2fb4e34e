// One process, many threads, the PCI plug-in behind the manager: threads read every kind of
// attribute of their open sessions, the live terminal names among them, while other threads open
// and close sessions, each of which runs the plug-ins' discovery again; and the last session is
// closed while queries on it are still running. The counts are bounded (ZUQOR_STRESS_THREAD_ROUNDS
// raises them); the sanitizer builds watch the memory and the locks.
#include "../e2e/e2eSandbox.h"
#include "stressMachine.h"
#include "stressSettings.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace zuqorStress {
namespace {

constexpr int kReaders = 4;
constexpr int kChurners = 2;

constexpr std::uint32_t kNumbers[] = {kQorManAttrDepth, kQorManAttrDsPortCount,
                                      kQorManAttrDeviceCategory, kQorManAttrLinkWidthPerLabel,
                                      kQorManAttrDsPortLinkWidth};
constexpr std::uint32_t kTexts[] = {
    kQorManAttrModelName,         kQorManAttrDeviceName,           kQorManAttrTerminalDeviceName,
    kQorManAttrUpstreamPortName,  kQorManAttrUpstreamPortSlotPath, kQorManAttrDsPortName,
    kQorManAttrUpstreamDeviceName};

constexpr std::size_t kQueriesPerDevice = std::size(kNumbers) + std::size(kTexts);
// Where the terminal device name is among the queries of a device.
constexpr std::size_t kTerminalNameQuery = std::size(kNumbers) + 2;
static_assert(kTexts[2] == kQorManAttrTerminalDeviceName, "the live name's place");

// One attribute of one device and what a single thread read for it.
struct sQuery {
    std::int32_t handle;
    std::uint32_t attribute;
    bool text;
    std::int32_t status;
    std::string value;
};

std::string read(const sManagerApi& api, std::int32_t session, const sQuery& query,
                 std::int32_t& status) {
    if (query.text) {
        char value[kQorManTextBufferSize] = {};
        status = api.getDeviceAttributeUTF8(session, query.handle, query.attribute, value);
        return status == kQorManSuccess ? value : "";
    }
    std::int32_t value = 0;
    status = api.getDeviceAttributeI32(session, query.handle, query.attribute, &value);
    return status == kQorManSuccess ? std::to_string(value) : "";
}

std::vector<std::int32_t> handlesOf(const sManagerApi& api, std::int32_t session) {
    std::size_t count = 0;
    if (api.getDeviceHandles(session, nullptr, &count) != kQorManErrInsufficientBufferSize)
        return {};
    std::vector<std::int32_t> handles(count);
    if (count != 0 && api.getDeviceHandles(session, handles.data(), &count) != kQorManSuccess)
        return {};
    return handles;
}

class SessionThreads : public ::testing::Test {
protected:
    SessionThreads()
        : mSandbox(machineTopology(mShape),
                   std::vector<std::string>{"--models", ZUQOR_EXAMPLE_MODELS}) {}

    // Every attribute of every device as one thread reads it from a session of its own.
    void SetUp() override {
        const sManagerApi& api = mSandbox.manager();
        std::int32_t session = 0;
        ASSERT_EQ(api.initialize(kQorManInitDefault, &session), kQorManSuccess);
        mHandles = handlesOf(api, session);
        for (std::int32_t handle : mHandles) {
            for (std::uint32_t attribute : kNumbers)
                mQueries.push_back({handle, attribute, false, 0, {}});
            for (std::uint32_t attribute : kTexts)
                mQueries.push_back({handle, attribute, true, 0, {}});
        }
        int terminalNames = 0;
        for (sQuery& query : mQueries) {
            query.value = read(api, session, query, query.status);
            if (query.attribute == kQorManAttrTerminalDeviceName && query.status == 0 &&
                query.value.rfind("QOR", 0) == 0)
                ++terminalNames;
        }
        api.finalize(session);
        ASSERT_EQ(mHandles.size(),
                  static_cast<std::size_t>(mShape.namedDevices() + mShape.captureModules()));
        // Every device lies behind a card, so each has a terminal device with a name.
        ASSERT_EQ(terminalNames, static_cast<int>(mHandles.size()));
    }

    // The queries whose answer differs from the one of SetUp.
    int wrongAnswers(std::int32_t session) const {
        int wrong = 0;
        for (const sQuery& query : mQueries) {
            std::int32_t status = 0;
            const std::string value = read(mSandbox.manager(), session, query, status);
            if (status != query.status || value != query.value) ++wrong;
        }
        return wrong;
    }

    const sMachineShape mShape{4, 2};
    cE2eSandbox mSandbox;
    std::vector<std::int32_t> mHandles;
    std::vector<sQuery> mQueries;
};

TEST_F(SessionThreads, ReadersSeeTheSameAnswersWhileSessionsComeAndGo) {
    const sManagerApi& api = mSandbox.manager();
    const long readerRounds = settingOf("ZUQOR_STRESS_THREAD_ROUNDS", 40);
    const long churnRounds = readerRounds / 2;
    constexpr int kReopenEvery = 5;
    std::atomic<int> churnersDone{0}, wrong{0}, failedOpens{0}, staleAnswers{0};
    std::atomic<long> reads{0};

    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&] {
            std::int32_t session = 0;
            // Reads until the churn is over, and at least the given number of rounds.
            for (long round = 0; round < readerRounds || churnersDone < kChurners; ++round) {
                if (round % kReopenEvery == 0) {
                    const std::int32_t closed = session;
                    if (closed != 0) api.finalize(closed);
                    if (api.initialize(kQorManInitDefault, &session) != kQorManSuccess) {
                        ++failedOpens;
                        session = 0;
                        continue;
                    }
                    // The closed key answers as unknown (or, without a manager, as a fault).
                    std::int32_t status = 0;
                    if (closed != 0) read(api, closed, mQueries.front(), status);
                    if (closed != 0 && closed != session && status != kQorManErrInvalidParam &&
                        status != kQorManErrSoftwareFault)
                        ++staleAnswers;
                }
                wrong += wrongAnswers(session);
                ++reads;
            }
            if (session != 0) api.finalize(session);
        });
    }
    for (int c = 0; c < kChurners; ++c) {
        threads.emplace_back([&] {
            for (long round = 0; round < churnRounds; ++round) {
                std::int32_t session = 0;
                if (api.initialize(kQorManInitDefault, &session) != kQorManSuccess) {
                    ++failedOpens;
                    continue;
                }
                if (handlesOf(api, session) != mHandles) ++wrong;
                // One live name, read while the session is the newest.
                const sQuery& live =
                    mQueries[kQueriesPerDevice * (round % mHandles.size()) + kTerminalNameQuery];
                std::int32_t status = 0;
                if (read(api, session, live, status) != live.value || status != live.status)
                    ++wrong;
                api.finalize(session);
            }
            ++churnersDone;
        });
    }
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(failedOpens.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(staleAnswers.load(), 0);
    EXPECT_GE(reads.load(), kReaders * readerRounds);
    // All sessions are closed: no manager is left.
    std::size_t count = 0;
    EXPECT_EQ(api.getDeviceHandles(1, nullptr, &count), kQorManErrSoftwareFault);
}

TEST_F(SessionThreads, TheLastSessionClosesWhileItsLiveNamesAreRead) {
    const sManagerApi& api = mSandbox.manager();
    const long rounds = settingOf("ZUQOR_STRESS_THREAD_ROUNDS", 40);
    // Each reader goes round its queries until it meets the closed session, so that every round
    // reads across the close however the threads are scheduled; the bound only ends a close that
    // never shows.
    constexpr int kMostPasses = 100000;
    std::atomic<long> unexpected{0}, answered{0}, closed{0};
    for (long round = 0; round < rounds; ++round) {
        std::int32_t session = 0;
        ASSERT_EQ(api.initialize(kQorManInitDefault, &session), kQorManSuccess);
        std::atomic<int> reading{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r) {
            readers.emplace_back([&, r] {
                bool first = true;
                bool metTheClose = false;
                for (int pass = 0; pass < kMostPasses && !metTheClose; ++pass) {
                    for (std::size_t k = r; k < mQueries.size(); k += kReaders) {
                        std::int32_t status = 0;
                        const std::string value = read(api, session, mQueries[k], status);
                        if (first) ++reading;
                        first = false;
                        if (status == mQueries[k].status && value == mQueries[k].value)
                            ++answered;
                        else if (status == kQorManErrInvalidParam ||
                                 status == kQorManErrSoftwareFault) {
                            ++closed;
                            metTheClose = true;
                        } else
                            ++unexpected;
                    }
                }
            });
        }
        // Closed once every reader is under way: the last session takes the manager with it,
        // and the plug-ins are unloaded, while queries on it are still running.
        while (reading < kReaders) std::this_thread::yield();
        api.finalize(session);
        for (auto& reader : readers) reader.join();
    }
    std::printf("%ld queries answered before their session closed, %ld after\n", answered.load(),
                closed.load());
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_GT(answered.load(), 0);
    EXPECT_GT(closed.load(), 0) << "no query ever met the closed session";
    std::size_t count = 0;
    EXPECT_EQ(api.getDeviceHandles(1, nullptr, &count), kQorManErrSoftwareFault);
}

}  // namespace
}  // namespace zuqorStress
