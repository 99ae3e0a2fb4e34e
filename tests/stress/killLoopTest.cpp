// Processes that open sessions on one machine are killed with SIGKILL at random moments, many of
// them while they hold the lock of the names file or save it, while others go on working. After
// every kill the names file is whole and keeps every name it held, the next process opens a
// session (so no lock was left held) and gets the same names, and no number is held twice.
//
// ZUQOR_STRESS_KILLS sets the number of kills per test, ZUQOR_STRESS_SEED the seed of the
// random moments; both are printed, and a failure names the seed and the round.
#include "../support/qorsimSandbox.h"
#include "stressMachine.h"
#include "stressProcess.h"
#include "stressSettings.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zuqorStress {
namespace {

constexpr int kKilledStatus = 128 + SIGKILL;
constexpr int kCannotArrange = 77;
constexpr int kProcessesPerRound = 3;
// A names file of several pages, so that a write of it is not one page copy.
constexpr int kGoneDevices = 80;

// Who runs the processes: root saves through a rename, nobody in place.
enum class eUsers { kRoot, kNobody, kBoth };

enum class eMoment { kAfterDelay, kWhileLocked, kWhileSaving };

const char* nameOf(eMoment moment) {
    switch (moment) {
    case eMoment::kAfterDelay: return "after a delay";
    case eMoment::kWhileLocked: return "while locked";
    case eMoment::kWhileSaving: return "while saving";
    }
    return "?";
}

// Reports that a save begins in the state directory: a temporary file appears (the rename path)
// or the names file itself is written (the in-place path).
class cSaveWatch {
public:
    explicit cSaveWatch(const std::string& directory)
        : mDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (mDescriptor < 0 ||
            inotify_add_watch(mDescriptor, directory.c_str(), IN_CREATE | IN_MODIFY) < 0)
            throw std::runtime_error("cannot watch " + directory);
    }
    ~cSaveWatch() { close(mDescriptor); }
    cSaveWatch(const cSaveWatch&) = delete;
    cSaveWatch& operator=(const cSaveWatch&) = delete;

    bool saveBegan(int timeoutMilliseconds) {
        pollfd ready = {mDescriptor, POLLIN, 0};
        if (poll(&ready, 1, timeoutMilliseconds) <= 0) return false;
        alignas(inotify_event) char buffer[4096];
        const ssize_t length = read(mDescriptor, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string name = event->len > 0 ? event->name : "";
            if (name.rfind("ini$$.", 0) == 0 || name == "zuqorpci.ini") return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        return false;
    }

private:
    int mDescriptor;
};

struct sTally {
    long rounds = 0;
    long kills = 0;
    long killsWithLockHeld = 0;
    long killsWhileSaving = 0;
    long missed = 0;  // the chosen process had ended before the signal
};

void spinMicroseconds(long microseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < until) {
    }
}

class KillLoop : public ::testing::Test {
protected:
    void SetUp() override {
        mSandbox = std::make_unique<zuqorTest::cQorsimSandbox>(machineTopology(mShape),
                                                               reachableMachineOptions(mReachable));
        // Reachable for unprivileged runners; the state directory itself stays root's.
        ASSERT_EQ(chmod(mSandbox->directory().c_str(), 0755), 0);
        zuqorTest::writeFile(namesFile(), namesOfGoneDevices(kGoneDevices));
        zuqorTest::writeFile(lockFileOf(mSandbox->root()), "");
        ASSERT_EQ(chmod(namesFile().c_str(), 0666), 0);
        ASSERT_EQ(chmod(lockFileOf(mSandbox->root()).c_str(), 0666), 0);
    }

    std::string namesFile() const { return namesFileOf(mSandbox->root()); }

    std::unique_ptr<cChildProcess> startRunner(int runs, const std::string& tag, bool nobody) {
        std::vector<std::string> argv{ZUQOR_STRESS_RUNNER, mSandbox->root(),
                                      mReachable.of(ZUQOR_SANDBOX_MANAGER), std::to_string(runs)};
        if (nobody) argv.push_back("--nobody");
        return std::make_unique<cChildProcess>(argv, mScratch.path(), tag);
    }

    // Drops the entries of some present devices, so that the next save writes new names.
    void forgetSomeNames(std::mt19937& random) {
        sNamesFile file = readNamesFile(zuqorTest::readFile(namesFile()));
        for (auto entry = file.names.begin(); entry != file.names.end();) {
            const bool gone = entry->first.rfind("MRc", 0) == 0;
            if (!gone && random() % 3 == 0) {
                file.models.erase(entry->first);
                entry = file.names.erase(entry);
            } else {
                ++entry;
            }
        }
        // Rewritten in place: the file keeps its owner and its mode.
        std::ofstream(namesFile(), std::ios::binary | std::ios::trunc) << writtenForm(file);
    }

    void killLoop(eUsers users);

    const sMachineShape mShape{8, 3};
    const zuqorTest::cReachableCopy mReachable{{sandboxLibraries()}};
    const zuqorTest::cLoaderPathToCopy mLoaderPath{mReachable};
    std::unique_ptr<zuqorTest::cQorsimSandbox> mSandbox;
    zuqorTest::cTemporaryDirectory mScratch;
};

void KillLoop::killLoop(eUsers users) {
    const long target = settingOf("ZUQOR_STRESS_KILLS", 30);
    const long seed = settingOf("ZUQOR_STRESS_SEED", 20240611);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (ZUQOR_STRESS_SEED)");
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));

    {
        auto first = startRunner(1, "first", users != eUsers::kRoot);
        const zuqorTest::sProgramResult result = first->wait();
        if (result.exitStatus == kCannotArrange) GTEST_SKIP() << result.err;
        ASSERT_EQ(result.exitStatus, 0) << result.err;
    }
    const cLockProbe probe(lockFileOf(mSandbox->root()));
    sTally tally;
    for (long round = 0; tally.kills < target && round < 4 * target; ++round) {
        ++tally.rounds;
        const eMoment moment = static_cast<eMoment>(random() % 3);
        SCOPED_TRACE("round " + std::to_string(round) + ", kill " + nameOf(moment));
        if (random() % 2 == 0) forgetSomeNames(random);
        const sNamesFile before = readNamesFile(zuqorTest::readFile(namesFile()));
        ASSERT_TRUE(before.problems.empty()) << ::testing::PrintToString(before.problems);

        std::unique_ptr<cSaveWatch> watch;
        if (moment == eMoment::kWhileSaving)
            watch = std::make_unique<cSaveWatch>(stateDirectoryOf(mSandbox->root()));
        std::vector<std::unique_ptr<cChildProcess>> children;
        for (int k = 0; k < kProcessesPerRound; ++k)
            children.push_back(
                startRunner(1 + static_cast<int>(random() % 3), "round" + std::to_string(k),
                            users == eUsers::kBoth ? random() % 2 == 0 : users == eUsers::kNobody));
        const auto anyRunning = [&children] {
            bool running = false;
            for (auto& child : children) running = child->running() || running;
            return running;
        };
        const auto ours = [&children](pid_t pid) -> int {
            for (std::size_t k = 0; k < children.size(); ++k)
                if (pid != 0 && children[k]->pid() == pid) return static_cast<int>(k);
            return -1;
        };

        int victim = -1;
        bool lockHeld = false;
        if (moment == eMoment::kAfterDelay) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
            victim = static_cast<int>(random() % children.size());
            lockHeld = probe.holder() == children[victim]->pid();
            children[victim]->kill(SIGKILL);
        } else {
            const long delay = static_cast<long>(random() % 2000);
            while (victim < 0 && anyRunning()) {
                if (moment == eMoment::kWhileSaving && !watch->saveBegan(1)) continue;
                const int holder = ours(probe.holder());
                if (holder < 0) continue;
                spinMicroseconds(moment == eMoment::kWhileSaving ? delay / 10 : delay);
                lockHeld = probe.holder() == children[holder]->pid();
                victim = holder;
                children[victim]->kill(SIGKILL);
            }
        }

        std::vector<std::string> lines;
        for (std::size_t k = 0; k < children.size(); ++k) {
            const zuqorTest::sProgramResult result = children[k]->wait();
            const std::vector<std::string> own = completeLines(result.out);
            lines.insert(lines.end(), own.begin(), own.end());
            if (static_cast<int>(k) == victim && result.exitStatus == kKilledStatus) {
                ++tally.kills;
                if (lockHeld) ++tally.killsWithLockHeld;
                if (moment == eMoment::kWhileSaving) ++tally.killsWhileSaving;
                continue;
            }
            if (static_cast<int>(k) == victim) ++tally.missed;
            EXPECT_EQ(result.exitStatus, 0) << "a process beside the killed one: " << result.err;
        }

        // What the kill left.
        const std::string left = zuqorTest::readFile(namesFile());
        const sNamesFile after = readNamesFile(left);
        EXPECT_TRUE(after.problems.empty()) << ::testing::PrintToString(after.problems) << "\n"
                                            << left;
        EXPECT_TRUE(namesLost(before.names, after.names).empty())
            << ::testing::PrintToString(namesLost(before.names, after.names));
        EXPECT_TRUE(namesGivenTwice(after.names).empty())
            << ::testing::PrintToString(namesGivenTwice(after.names));

        // The next process (unprivileged where the round had such) gets the lock and the same
        // names as every run of the round, and leaves a whole file that still holds everything.
        auto next = startRunner(1, "next", users != eUsers::kRoot);
        const zuqorTest::sProgramResult result = next->wait();
        ASSERT_EQ(result.exitStatus, 0) << "the process after the kill: " << result.err;
        const std::vector<std::string> nextLines = completeLines(result.out);
        ASSERT_EQ(nextLines.size(), 1u);
        for (const std::string& line : lines) EXPECT_EQ(line, nextLines.front());
        const sNamesFile settled = readNamesFile(zuqorTest::readFile(namesFile()));
        EXPECT_TRUE(settled.problems.empty()) << ::testing::PrintToString(settled.problems);
        EXPECT_TRUE(namesLost(after.names, settled.names).empty())
            << ::testing::PrintToString(namesLost(after.names, settled.names));
        EXPECT_TRUE(namesGivenTwice(settled.names).empty())
            << ::testing::PrintToString(namesGivenTwice(settled.names));
        // Every card and box carries the name that the file holds for it, and a name of its own.
        std::set<std::string> shown, stored;
        for (const auto& device : devicesOfLine(nextLines.front())) shown.insert(device.second);
        for (const auto& entry : settled.names)
            if (entry.first.rfind("MRc", 0) != 0) stored.insert(entry.second);
        EXPECT_EQ(stored.size(), static_cast<std::size_t>(mShape.namedDevices()));
        for (const std::string& name : stored) EXPECT_EQ(shown.count(name), 1u) << name;
        EXPECT_EQ(shown.size(),
                  static_cast<std::size_t>(mShape.namedDevices() + mShape.captureModules()));
        if (HasFailure()) break;
    }

    const std::vector<std::string> temporaries =
        temporaryFilesIn(stateDirectoryOf(mSandbox->root()));
    std::printf(
        "%s: seed %ld, %ld rounds, %ld kills (%ld with the lock held, %ld while saving), %ld "
        "missed, %zu temporary files left\n",
        users == eUsers::kRoot     ? "through rename as root"
        : users == eUsers::kNobody ? "in place as nobody"
                                   : "root and nobody at once",
        seed, tally.rounds, tally.kills, tally.killsWithLockHeld, tally.killsWhileSaving,
        tally.missed, temporaries.size());
    EXPECT_EQ(tally.kills, target) << "too few kills landed";
}

TEST_F(KillLoop, AsRootSavingThroughARename) { killLoop(eUsers::kRoot); }

TEST_F(KillLoop, AsNobodySavingInPlace) { killLoop(eUsers::kNobody); }

TEST_F(KillLoop, AsRootAndNobodyAtOnce) { killLoop(eUsers::kBoth); }

}  // namespace
}  // namespace zuqorStress
