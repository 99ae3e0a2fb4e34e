// Kills at exact moments of a session's opening: the process runs under ptrace and is killed on
// entering one system call of the names file's creation, locking or saving. Whatever the moment,
// the names file must afterwards hold its old content or its complete new one, and the next
// process, unprivileged or not, must open a session with the same names and leave nothing behind.
#include "../support/qorsimSandbox.h"
#include "stressMachine.h"
#include "stressTrace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// The system runs on x86-64 Linux; the system calls named below are that machine's.
#if defined(__x86_64__)

namespace zuqorStress {
namespace {

// What the state directory holds before the process that is killed starts.
enum class eState {
    kNamesWithOneForgotten,  // the names of the machine but one: the save adds a section
    kNamesWithCrLf,          // the names of the machine with CR LF line ends: the save shrinks
    kNamesWithAnotherModel,  // another model, of a longer name, was last seen at the last
                             // position: the save gives a new name there and shrinks
    kNoStateFiles,           // neither the lock file nor the names file: they are created
};

struct sKillPoint {
    const char* name;
    eState state;
    bool nobody;  // the killed process runs as uid 65534 and so saves in place
    std::vector<long> calls;
    int occurrence;
    long secondArgument = -1;  // counted are only calls with this second argument; -1: all
};

std::string withCarriageReturns(const std::string& text) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

class KillAtSystemCall : public ::testing::TestWithParam<sKillPoint> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to run processes as nobody";
        mSandbox = std::make_unique<zuqorTest::cQorsimSandbox>(machineTopology(mShape),
                                                               reachableMachineOptions(mReachable));
        ASSERT_EQ(chmod(mSandbox->directory().c_str(), 0755), 0);
        const zuqorTest::sProgramResult first = runner(false);
        ASSERT_EQ(first.exitStatus, 0) << first.err;
        // Open to every user, as an administrator may choose, so that nobody writes too: in
        // place, since the directory stays closed to it.
        ASSERT_EQ(chmod(namesFile().c_str(), 0666), 0);
        ASSERT_EQ(chmod(lockFileOf(mSandbox->root()).c_str(), 0666), 0);
    }

    std::vector<std::string> runnerArguments(bool nobody) const {
        std::vector<std::string> argv{ZUQOR_STRESS_RUNNER, mSandbox->root(),
                                      mReachable.of(ZUQOR_SANDBOX_MANAGER), "1"};
        if (nobody) argv.push_back("--nobody");
        return argv;
    }

    zuqorTest::sProgramResult runner(bool nobody) const {
        return zuqorTest::runProgram(runnerArguments(nobody), mScratch.path());
    }

    std::string namesFile() const { return namesFileOf(mSandbox->root()); }

    // Puts the state directory in `state`; returns the names that the device at their position
    // keeps from now on.
    std::map<std::string, std::string> prepare(eState state) const {
        const std::string names = namesFile(), lock = lockFileOf(mSandbox->root());
        sNamesFile file = readNamesFile(zuqorTest::readFile(names));
        std::map<std::string, std::string> kept = file.names;
        switch (state) {
        case eState::kNamesWithOneForgotten:
            file.names.erase(std::prev(file.names.end()));
            kept = file.names;
            std::ofstream(names, std::ios::binary | std::ios::trunc) << writtenForm(file);
            break;
        case eState::kNamesWithCrLf:
            std::ofstream(names, std::ios::binary | std::ios::trunc)
                << withCarriageReturns(writtenForm(file));
            break;
        case eState::kNamesWithAnotherModel:
            // The device found there gets a new name.
            kept.erase(std::prev(kept.end()));
            file.models[std::prev(file.names.end())->first] =
                "QOR Switch Box S4 of an older series";
            std::ofstream(names, std::ios::binary | std::ios::trunc) << writtenForm(file);
            break;
        case eState::kNoStateFiles:
            std::remove(names.c_str());
            std::remove(lock.c_str());
            kept.clear();
            break;
        }
        return kept;
    }

    const sMachineShape mShape{2, 1};
    const zuqorTest::cReachableCopy mReachable{{sandboxLibraries()}};
    const zuqorTest::cLoaderPathToCopy mLoaderPath{mReachable};
    std::unique_ptr<zuqorTest::cQorsimSandbox> mSandbox;
    zuqorTest::cTemporaryDirectory mScratch;
};

TEST_P(KillAtSystemCall, LeavesAWholeNamesFileAndAWorkingMachine) {
    const sKillPoint& point = GetParam();
    const auto beforeNames = prepare(point.state);
    const std::string before = zuqorTest::readFile(namesFile());

    const sTracedRun killed =
        runUntilSystemCall(runnerArguments(point.nobody), mScratch.path(), point.calls,
                           point.occurrence, point.secondArgument);
    ASSERT_TRUE(killed.killed) << "the process never made that call: " << killed.result.err;

    const std::string left = zuqorTest::readFile(namesFile());
    if (left != before) {
        const sNamesFile after = readNamesFile(left);
        EXPECT_TRUE(after.problems.empty()) << "neither the old nor a complete new names file: "
                                            << ::testing::PrintToString(after.problems) << "\n"
                                            << left;
        EXPECT_TRUE(namesLost(beforeNames, after.names).empty())
            << ::testing::PrintToString(namesLost(beforeNames, after.names));
        EXPECT_TRUE(namesGivenTwice(after.names).empty())
            << ::testing::PrintToString(namesGivenTwice(after.names));
    }

    // The next process works; so do unprivileged ones after it, and they see the same.
    const zuqorTest::sProgramResult root = runner(false);
    ASSERT_EQ(root.exitStatus, 0) << "as root, after the kill: " << root.err;
    const zuqorTest::sProgramResult nobody = runner(true);
    EXPECT_EQ(nobody.exitStatus, 0) << "unprivileged, after the kill: " << nobody.err;
    EXPECT_EQ(nobody.out, root.out) << "unprivileged, after the kill: " << nobody.err;
    // Modes are kept; files made anew get the writers' lock file and the names file for all
    // to read.
    const bool made = point.state == eState::kNoStateFiles;
    for (const auto& file : {std::make_pair(namesFile(), made ? 0644u : 0666u),
                             std::make_pair(lockFileOf(mSandbox->root()), made ? 0600u : 0666u)}) {
        struct stat info = {};
        EXPECT_EQ(stat(file.first.c_str(), &info), 0) << file.first;
        EXPECT_EQ(info.st_mode & 07777, file.second) << file.first;
    }

    const sNamesFile settled = readNamesFile(zuqorTest::readFile(namesFile()));
    EXPECT_TRUE(settled.problems.empty()) << ::testing::PrintToString(settled.problems);
    EXPECT_EQ(settled.names.size(), static_cast<std::size_t>(mShape.namedDevices()));
    EXPECT_TRUE(namesLost(beforeNames, settled.names).empty())
        << ::testing::PrintToString(namesLost(beforeNames, settled.names));
    EXPECT_TRUE(namesGivenTwice(settled.names).empty());
    EXPECT_TRUE(temporaryFilesIn(stateDirectoryOf(mSandbox->root())).empty())
        << ::testing::PrintToString(temporaryFilesIn(stateDirectoryOf(mSandbox->root())));
}

const std::vector<long> kFsync{SYS_fsync, SYS_fdatasync};
// The first change of a state file's mode, whichever way it is made.
const std::vector<long> kChmod{SYS_chmod, SYS_fchmodat, SYS_fchmod};
const std::vector<long> kRename{SYS_rename, SYS_renameat, SYS_renameat2};

const sKillPoint kKillPoints[] = {
    {"BeforeTheLockIsTaken", eState::kNamesWithOneForgotten, true, {SYS_fcntl}, 1, F_SETLK},
    // Its temporary file is left; the next process removes it.
    {"BeforeTheRenameOfASave", eState::kNamesWithOneForgotten, false, kRename, 1},
    {"AfterTheRenameBeforeTheDirectoryIsSynced", eState::kNamesWithOneForgotten, false, kFsync, 2},
    // The room for the longer file is taken, its bytes not yet written.
    {"BeforeAGrowingWriteInPlace", eState::kNamesWithOneForgotten, true, {SYS_pwrite64}, 1},
    // The new bytes are written over the longer old ones, not yet cut to their length.
    {"BeforeAShrinkingWriteInPlaceIsCut", eState::kNamesWithCrLf, true, {SYS_ftruncate}, 1},
    {"BeforeAWriteInPlaceForAnotherModelIsCut",
     eState::kNamesWithAnotherModel,
     true,
     {SYS_ftruncate},
     1},
    {"AfterAWriteInPlaceBeforeTheSync", eState::kNamesWithOneForgotten, true, kFsync, 1},
    // A state file made with the umask's mode must not keep it.
    {"BetweenCreatingTheLockFileAndGivingItItsMode", eState::kNoStateFiles, false, kChmod, 1},
    {"BetweenCreatingTheNamesFileAndGivingItItsMode", eState::kNoStateFiles, false, kChmod, 2},
    {"BeforeTheLockFileGetsItsName", eState::kNoStateFiles, false, {SYS_linkat}, 1},
    {"BeforeTheNamesFileGetsItsName", eState::kNoStateFiles, false, {SYS_linkat}, 2},
};

void PrintTo(const sKillPoint& point, std::ostream* out) { *out << point.name; }

std::string nameOf(const ::testing::TestParamInfo<sKillPoint>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Moments, KillAtSystemCall, ::testing::ValuesIn(kKillPoints), nameOf);

}  // namespace
}  // namespace zuqorStress

#endif
