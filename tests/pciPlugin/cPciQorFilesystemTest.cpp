/*
 * Drives cPciQorFilesystem through creating state files, taking and giving up locks for writing
 * and for reading, and listing files by pattern. The fixture supplies the directory, and path()
 * turns a bare name into a path inside it. A process never conflicts with its own record locks, so
 * whether a lock is really held is asked from another process: by probeLockFromOtherProcess, by a
 * cLockHolder or by a forked child. Where a refusal is expected as an exception, codeOf turns it
 * into a number that can be compared, with 0 for a plain return.
 */
#include "cPciQorFilesystem.h"

#include "../support/descriptionMember.h"
#include "error/zuerrCodes.h"
#include "error/zuerrException.h"
#include "stateDirectoryFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using pciPluginTest::eProbe;
using pciPluginTest::probeLockFromOtherProcess;
using ZUQOR_NAMESPACE::cPciQorFilesystem;

class PciQorFilesystemTest : public pciPluginTest::StateDirectoryTest {
protected:
    // The mask 07777 keeps the set-id and sticky bits beside the nine permission bits, so a stray
    // one of those fails a comparison too. When stat fails, the expectation is recorded and the
    // zeroed info makes the result 0.
    mode_t permissionBits(const std::string& name) const {
        struct stat info = {};
        EXPECT_EQ(stat(path(name).c_str(), &info), 0) << name;
        return info.st_mode & 07777;
    }
};

TEST_F(PciQorFilesystemTest, EnsureFileExistsLeavesWhateverIsThereAlone) {
    writeFile("kept.loc", "content\n");
    ASSERT_EQ(chmod(path("kept.loc").c_str(), 0640), 0);
    // The target does not exist, so a creating open that followed the link would make it, and the
    // access check at the end would find it.
    ASSERT_EQ(symlink(path("target").c_str(), path("dangling.loc").c_str()), 0);
    // Opening a FIFO for writing normally blocks until a reader comes, so a plain open of this
    // path could hang the test.
    ASSERT_EQ(mkfifo(path("fifo.loc").c_str(), 0600), 0);
    cPciQorFilesystem filesystem;
    for (const char* name : {"kept.loc", "dangling.loc", "fifo.loc"}) {
        SCOPED_TRACE(name);
        // A nonzero start value shows that the 0 expected below was set by ensureFileExists and is
        // not left over from an earlier call.
        errno = EINVAL;
        filesystem.ensureFileExists(path(name), 0600);
        EXPECT_EQ(errno, 0);
    }
    EXPECT_EQ(readFile("kept.loc"), "content\n");
    // The mode differs from the 0600 passed above, so this also shows that an existing file is not
    // given the requested mode.
    EXPECT_EQ(permissionBits("kept.loc"), 0640u);
    // A link is not followed: its target is not created.
    EXPECT_NE(access(path("target").c_str(), F_OK), 0);
}

TEST_F(PciQorFilesystemTest, EnsureFileExistsCreatesAnEmptyFileWithExactlyTheGivenMode) {
    cPciQorFilesystem filesystem;
    for (const mode_t mode : {mode_t{0600}, mode_t{0644}}) {
        SCOPED_TRACE(mode);
        // The number is printed in decimal: 0600 gives new384 and 0644 gives new420, so the two
        // rounds use different files.
        const std::string name = "new" + std::to_string(mode);
        // This mask would cut 0644 down to 0600, so the second round passes only when the
        // resulting mode does not depend on the mask. The 0600 round would pass either way.
        const mode_t oldMask = umask(077);
        filesystem.ensureFileExists(path(name), mode);
        // The value is saved at once because later calls may overwrite errno. The old mask comes
        // back before any expectation, so the rest of the process does not run with the strict
        // one.
        const int error = errno;
        umask(oldMask);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(readFile(name), "");
        EXPECT_EQ(permissionBits(name), mode);
    }
}

TEST_F(PciQorFilesystemTest, EnsureFileExistsInAMissingDirectoryDoesNothing) {
    cPciQorFilesystem filesystem;
    // The failure is told through errno and not by an exception, which would end the test here. It
    // has to be checked before access(), which sets errno itself.
    filesystem.ensureFileExists(path("absent/new.loc"), 0600);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(access(path("absent").c_str(), F_OK), 0);
}

TEST_F(PciQorFilesystemTest, LockTwiceLocksOnceAndUnlockWhenUnlockedDoesNothing) {
    writeFile("zuqorpci.loc", "");
    cPciQorFilesystem filesystem;
    // Nothing was locked yet, so this unlock has no descriptor or lock to give up and must leave
    // the object as it was.
    filesystem.unlock();
    EXPECT_FALSE(filesystem.isLocked());

    filesystem.lock(path("zuqorpci.loc"));
    // Already locked: the second call does not even open its path.
    filesystem.lock(path("absent.loc"));
    EXPECT_TRUE(filesystem.isLocked());
    EXPECT_EQ(probeLockFromOtherProcess(path("zuqorpci.loc")), eProbe::kRefused);

    // One unlock undoes both lock() calls: locking is a state of the object, not a count.
    filesystem.unlock();
    EXPECT_FALSE(filesystem.isLocked());
    EXPECT_EQ(probeLockFromOtherProcess(path("zuqorpci.loc")), eProbe::kGranted);
    filesystem.unlock();
    EXPECT_FALSE(filesystem.isLocked());
}

// Closing any descriptor of a file drops the process's record lock on it, so replacing the
// descriptor must not lose the lock just taken; destruction gives it up.
TEST_F(PciQorFilesystemTest, LockAgainAfterUnlockHoldsTheLockUntilDestruction) {
    writeFile("zuqorpci.loc", "");
    {
        cPciQorFilesystem filesystem;
        filesystem.lock(path("zuqorpci.loc"));
        filesystem.unlock();
        filesystem.lock(path("zuqorpci.loc"));
        EXPECT_TRUE(filesystem.isLocked());
        // The probe has to run inside the block, since the end of the block destroys the object
        // and with it the lock.
        EXPECT_EQ(probeLockFromOtherProcess(path("zuqorpci.loc")), eProbe::kRefused);
    }
    EXPECT_EQ(probeLockFromOtherProcess(path("zuqorpci.loc")), eProbe::kGranted);
}

TEST_F(PciQorFilesystemTest, LockOnAMissingFileHoldsNothingAndCreatesNothing) {
    cPciQorFilesystem filesystem;
    // A missing lock file is an ordinary answer, false, and not an exception.
    EXPECT_FALSE(filesystem.lock(path("absent.loc")));
    EXPECT_FALSE(filesystem.isLocked());
    EXPECT_NE(access(path("absent.loc").c_str(), F_OK), 0) << "lock must not create the file";

    // The same object is used again, so the failed attempt must have left it able to lock once the
    // file is there.
    writeFile("zuqorpci.loc", "");
    EXPECT_TRUE(filesystem.lock(path("zuqorpci.loc")));
    EXPECT_EQ(probeLockFromOtherProcess(path("zuqorpci.loc")), eProbe::kRefused);
}

// A user who may only read the lock file cannot take the writers' lock, and so cannot hold it
// against anyone: lock() says so instead of failing.
TEST_F(PciQorFilesystemTest, LockOnAFileThisUserMayNotWriteHoldsNothing) {
    writeFile("zuqorpci.loc", "");
    // Mode 0644 lets other users read the file but not write it, which is the case under test.
    ASSERT_EQ(chmod(path("zuqorpci.loc").c_str(), 0644), 0);
    const std::string lockPath = path("zuqorpci.loc");
    const int result = pciPluginTest::runAsOrdinaryUser([&] {
        // Permission bits do not stop root, so the check would mean nothing if the switch of user
        // did not happen. The value 125 is kept apart from 0 and 1 to turn that case into a skip.
        if (geteuid() == 0) return 125;
        cPciQorFilesystem filesystem;
        // The conditional binds weaker than the &&, so the result is 0 only when lock() returned
        // false and the object also reports no lock.
        return !filesystem.lock(lockPath) && !filesystem.isLocked() ? 0 : 1;
    });
    if (result == 125) GTEST_SKIP() << "runs as root without an ordinary user to switch to";
    EXPECT_EQ(result, 0);
}

// Returns 0 when the action returns normally, in which case message stays untouched. Other
// exception types are not caught and fail the calling test. The text stored in message is the
// Message member of the description, not the whole description.
std::int32_t codeOf(const std::function<void()>& action, std::string* message = nullptr) {
    try {
        action();
    } catch (const ZUQOR_NAMESPACE::zuerr::Exception& error) {
        if (message != nullptr) *message = zuqorTest::member(error.descriptionText(), "Message");
        return error.code();
    }
    return 0;
}

// Links, FIFOs and directories are refused at once with their own code, and a link's target is
// neither locked nor changed.
TEST_F(PciQorFilesystemTest, BothLocksRefuseAnythingButARegularFile) {
    writeFile("target", "kept\n");
    ASSERT_EQ(symlink(path("target").c_str(), path("link.loc").c_str()), 0);
    ASSERT_EQ(mkfifo(path("fifo.loc").c_str(), 0666), 0);
    ASSERT_EQ(mkdir(path("directory.loc").c_str(), 0755), 0);
    // Three kinds of file and two ways of locking make six rounds, with a new object in each so
    // that no refusal can affect the next.
    for (const char* name : {"link.loc", "fifo.loc", "directory.loc"}) {
        for (const bool forReading : {false, true}) {
            SCOPED_TRACE(std::string(name) + (forReading ? " for reading" : " for writing"));
            cPciQorFilesystem filesystem;
            std::string message;
            EXPECT_EQ(codeOf(
                          [&] {
                              if (forReading) {
                                  filesystem.lockForReading(path(name));
                              } else {
                                  filesystem.lock(path(name));
                              }
                          },
                          &message),
                      ZUQOR_NAMESPACE::zuerr::kStateErrNotRegularFile);
            // The message is the path alone, and for the link it is the link's own path, not that
            // of its target.
            EXPECT_EQ(message, path(name));
            EXPECT_FALSE(filesystem.isLocked());
        }
    }
    EXPECT_EQ(readFile("target"), "kept\n");
    EXPECT_EQ(probeLockFromOtherProcess(path("target")), eProbe::kGranted);
}

// A lock that another process keeps (stopped, or hostile) ends the wait after the bound with its
// own code, naming the holder, instead of holding this process for good.
TEST_F(PciQorFilesystemTest, ALockHeldBeyondTheBoundEndsTheWaitNamingTheHolder) {
    writeFile("zuqorpci.loc", "");
    // The lock has to belong to another process, because a record lock of this one would be
    // granted again without any wait.
    pciPluginTest::cLockHolder holder(path("zuqorpci.loc"), F_WRLCK);
    ASSERT_TRUE(holder.held());
    cPciQorFilesystem filesystem;
    std::string message;
    EXPECT_EQ(codeOf([&] { filesystem.lock(path("zuqorpci.loc")); }, &message),
              ZUQOR_NAMESPACE::zuerr::kStateErrLockTimeout);
    EXPECT_EQ(message,
              path("zuqorpci.loc") + " is held by process " + std::to_string(holder.pid()));
    EXPECT_FALSE(filesystem.isLocked());
    holder.release();
    // A timed-out attempt must leave the object usable: the same one gets the lock as soon as the
    // holder has released it.
    EXPECT_TRUE(filesystem.lock(path("zuqorpci.loc")));
}

// Readers share the names file with each other; a writer that rewrites it in place takes a
// lock of its open file that keeps them out, and they it.
TEST_F(PciQorFilesystemTest, TheReadersLockIsSharedAndExcludesAnInPlaceWriter) {
    writeFile("zuqorpci.ini", "");
    const std::string names = path("zuqorpci.ini");
    {
        pciPluginTest::cLockHolder otherReader(names, F_RDLCK, true);
        ASSERT_TRUE(otherReader.held());
        cPciQorFilesystem filesystem;
        filesystem.lockForReading(names);
        EXPECT_TRUE(filesystem.isLocked());
        // Two readers are in place at this point, the other holder and the object under test, and
        // the writer must be kept out.
        pciPluginTest::cLockHolder writer(names, F_WRLCK, true);
        EXPECT_FALSE(writer.held());
    }
    // Both readers ended with the block. A read lock that outlived its object would make this
    // writer fail.
    pciPluginTest::cLockHolder writer(names, F_WRLCK, true);
    ASSERT_TRUE(writer.held());
    cPciQorFilesystem filesystem;
    EXPECT_EQ(codeOf([&] { filesystem.lockForReading(names); }),
              ZUQOR_NAMESPACE::zuerr::kStateErrLockTimeout);
    // Here a missing file is an error with its own code, whereas lock() just returns false for
    // one.
    EXPECT_EQ(codeOf([&] { filesystem.lockForReading(path("absent.ini")); }),
              ZUQOR_NAMESPACE::zuerr::kIniFileErrUnreadable);
}

TEST_F(PciQorFilesystemTest, LockReturnsOnlyAfterTheOtherProcessLetsGo) {
    writeFile("zuqorpci.loc", "");
    const std::string lockPath = path("zuqorpci.loc");
    for (const bool byExit : {false, true}) {
        SCOPED_TRACE(byExit ? "holder exits" : "holder unlocks");
        // The child reports on ready that it has the lock and on events that it is about to let
        // go; the parent reports on done that it has the lock in turn.
        int ready[2], events[2], done[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(events), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        // The child leaves through _exit on every path, so it never returns into the test
        // framework it was forked with. The codes 3, 4 and 5 tell which step failed and show up in
        // the parent's status.
        if (child == 0) {
            cPciQorFilesystem holder;
            try {
                holder.lock(lockPath);
            } catch (...) {
                _exit(3);
            }
            char byte = 'L';
            if (write(ready[1], &byte, 1) != 1) _exit(4);
            // The parent is in lock() by now, or soon: it waits for the lock, it does not
            // block in the kernel, so nothing shows when it starts.
            usleep(200 * 1000);
            byte = 'U';
            if (write(events[1], &byte, 1) != 1) _exit(4);
            // Neither unlock() nor the destructor runs on this path; the lock is freed by the end
            // of the process alone.
            if (byExit) _exit(0);
            holder.unlock();
            // Stays alive until the parent has the lock, so that only unlock can have freed it.
            if (read(done[0], &byte, 1) != 1) _exit(5);
            _exit(0);
        }
        // With its own write ends closed, the parent reads an end of file when the child dies
        // early, instead of waiting for a byte that never comes.
        close(ready[1]);
        close(events[1]);
        close(done[0]);
        // If lock() returned too early, a blocking read would simply wait for the byte and hide
        // the mistake. Without blocking, the read fails at once and the test notices.
        ASSERT_EQ(fcntl(events[0], F_SETFL, O_NONBLOCK), 0);
        char byte = 0;
        // Waits until the child holds the lock; otherwise the parent could get it first and the
        // test would prove nothing.
        ASSERT_EQ(read(ready[0], &byte, 1), 1);

        cPciQorFilesystem filesystem;
        filesystem.lock(lockPath);
        // Written by the holder just before it let go: present only when lock() waited.
        byte = 0;
        EXPECT_EQ(read(events[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'U');
        EXPECT_TRUE(filesystem.isLocked());

        byte = 'D';
        if (!byExit) {
            EXPECT_EQ(write(done[1], &byte, 1), 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        filesystem.unlock();
        for (int descriptor : {ready[0], events[0], done[1]}) close(descriptor);
    }
}

TEST_F(PciQorFilesystemTest, StandardDirectoriesOfTheInstalledFlavor) {
    cPciQorFilesystem filesystem;
    // The discovery sandbox lays out the same two directories below its root, so a change of these
    // paths concerns it too.
    EXPECT_EQ(filesystem.getStateDirectory(), "/var/lib/zuqormanager/");
    EXPECT_EQ(filesystem.getHardwareRegistrationPattern(),
              "/usr/lib/zuqormanager/hardwareregistration/*.ini");
}

TEST_F(PciQorFilesystemTest, ListFilesAppendsMatchesAndTakesNoMatchQuietly) {
    // The files are made out of order and one has another ending, so the expected list shows both
    // the sorting and the filtering.
    for (const char* name : {"b.ini", "c.txt", "a.ini"}) writeFile(name, "[S]\n");
    const struct {
        std::string pattern;
        std::vector<std::string> added;
    } cases[] = {
        {path("*.ini"), {path("a.ini"), path("b.ini")}},
        {path("*.none"), {}},
        {path("absent/*.ini"), {}},
    };
    cPciQorFilesystem filesystem;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.pattern);
        // An entry that is there beforehand shows that matches are added behind it and that a
        // pattern without matches leaves the list alone.
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), testCase.added.begin(), testCase.added.end());
        std::vector<std::string> files{"kept"};
        EXPECT_NO_THROW(filesystem.listFiles(testCase.pattern, files));
        EXPECT_EQ(files, expected);
    }
}

TEST_F(PciQorFilesystemTest, ListFilesThrowsAListingError) {
    cPciQorFilesystem filesystem;
    std::vector<std::string> files;
    try {
        // An empty pattern is an error, unlike a valid pattern that matches nothing. The next line
        // is reached only when no exception came.
        filesystem.listFiles("", files);
        ADD_FAILURE() << "an empty pattern was accepted";
    } catch (const ZUQOR_NAMESPACE::zuerr::Exception& error) {
        EXPECT_EQ(error.code(), ZUQOR_NAMESPACE::zuerr::kGlobErrNoPattern);
    }
}

}  // namespace
