#include "cPciQorFilesystem.h"

#include "error/zuerrCodes.h"
#include "error/zuerrException.h"
#include "stateDirectoryFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <boost/interprocess/exceptions.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using pciPluginTest::eProbe;
using pciPluginTest::probeLockFromOtherProcess;
using ZUQOR_NAMESPACE::cPciQorFilesystem;

class PciQorFilesystemTest : public pciPluginTest::StateDirectoryTest {
protected:
    mode_t permissionBits(const std::string& name) const {
        struct stat info = {};
        EXPECT_EQ(stat(path(name).c_str(), &info), 0) << name;
        return info.st_mode & 07777;
    }
};

TEST_F(PciQorFilesystemTest, EnsureFileExistsLeavesAnExistingFileAlone) {
    writeFile("kept.loc", "content\n");
    ASSERT_EQ(chmod(path("kept.loc").c_str(), 0640), 0);
    cPciQorFilesystem filesystem;
    errno = EINVAL;
    filesystem.ensureFileExists(path("kept.loc"));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(readFile("kept.loc"), "content\n");
    EXPECT_EQ(permissionBits("kept.loc"), 0640u);
}

TEST_F(PciQorFilesystemTest, EnsureFileExistsCreatesAnEmptyFileReadableAndWritableByAll) {
    cPciQorFilesystem filesystem;
    const mode_t oldMask = umask(077);
    filesystem.ensureFileExists(path("new.loc"));
    const int error = errno;
    umask(oldMask);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(readFile("new.loc"), "");
    EXPECT_EQ(permissionBits("new.loc"), 0666u);
}

TEST_F(PciQorFilesystemTest, EnsureFileExistsInAMissingDirectoryDoesNothing) {
    cPciQorFilesystem filesystem;
    filesystem.ensureFileExists(path("absent/new.loc"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(access(path("absent").c_str(), F_OK), 0);
}

TEST_F(PciQorFilesystemTest, LockTwiceLocksOnceAndUnlockWhenUnlockedDoesNothing) {
    writeFile("zuqorpci.loc", "");
    cPciQorFilesystem filesystem;
    filesystem.unlock();
    EXPECT_FALSE(filesystem.isLocked());

    filesystem.lock(path("zuqorpci.loc"));
    // Already locked: the second call does not even open its path.
    filesystem.lock(path("absent.loc"));
    EXPECT_TRUE(filesystem.isLocked());
    EXPECT_EQ(probeLockFromOtherProcess(path("zuqorpci.loc")), eProbe::kRefused);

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
        EXPECT_EQ(probeLockFromOtherProcess(path("zuqorpci.loc")), eProbe::kRefused);
    }
    EXPECT_EQ(probeLockFromOtherProcess(path("zuqorpci.loc")), eProbe::kGranted);
}

TEST_F(PciQorFilesystemTest, LockOnAMissingFileThrowsWithTheErrnoText) {
    cPciQorFilesystem filesystem;
    try {
        filesystem.lock(path("absent.loc"));
        ADD_FAILURE() << "lock on a missing file returned";
    } catch (const boost::interprocess::interprocess_exception& error) {
        EXPECT_EQ(error.get_native_error(), ENOENT);
        EXPECT_STREQ(error.what(), std::strerror(ENOENT));
    }
    EXPECT_FALSE(filesystem.isLocked());
    EXPECT_NE(access(path("absent.loc").c_str(), F_OK), 0) << "lock must not create the file";

    writeFile("zuqorpci.loc", "");
    filesystem.lock(path("zuqorpci.loc"));
    EXPECT_EQ(probeLockFromOtherProcess(path("zuqorpci.loc")), eProbe::kRefused);
}

// Until `waiter` shows up in the kernel's lock table as waiting for a lock. Gives up after a
// long while, so that a lock() that never waits lets the test fail instead of hang.
void waitUntilBlockedOnALock(pid_t waiter) {
    const std::string pidField = " " + std::to_string(waiter) + " ";
    for (int attempt = 0; attempt < 20000; ++attempt) {
        std::ifstream table("/proc/locks");
        for (std::string line; std::getline(table, line);) {
            if (line.find("->") != std::string::npos && line.find(pidField) != std::string::npos) {
                return;
            }
        }
        usleep(1000);
    }
}

TEST_F(PciQorFilesystemTest, LockReturnsOnlyAfterTheOtherProcessLetsGo) {
    writeFile("zuqorpci.loc", "");
    const std::string lockPath = path("zuqorpci.loc");
    for (const bool byExit : {false, true}) {
        SCOPED_TRACE(byExit ? "holder exits" : "holder unlocks");
        int ready[2], events[2], done[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(events), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            cPciQorFilesystem holder;
            try {
                holder.lock(lockPath);
            } catch (...) {
                _exit(3);
            }
            char byte = 'L';
            if (write(ready[1], &byte, 1) != 1) _exit(4);
            waitUntilBlockedOnALock(getppid());
            byte = 'U';
            if (write(events[1], &byte, 1) != 1) _exit(4);
            if (byExit) _exit(0);
            holder.unlock();
            // Stays alive until the parent has the lock, so that only unlock can have freed it.
            if (read(done[0], &byte, 1) != 1) _exit(5);
            _exit(0);
        }
        close(ready[1]);
        close(events[1]);
        close(done[0]);
        ASSERT_EQ(fcntl(events[0], F_SETFL, O_NONBLOCK), 0);
        char byte = 0;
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
    EXPECT_EQ(filesystem.getStateDirectory(), "/var/lib/zuqormanager/");
    EXPECT_EQ(filesystem.getHardwareRegistrationPattern(),
              "/usr/lib/zuqormanager/hardwareregistration/*.ini");
}

TEST_F(PciQorFilesystemTest, ListFilesAppendsMatchesAndTakesNoMatchQuietly) {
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
        filesystem.listFiles("", files);
        ADD_FAILURE() << "an empty pattern was accepted";
    } catch (const ZUQOR_NAMESPACE::zuerr::Exception& error) {
        EXPECT_EQ(error.code(), ZUQOR_NAMESPACE::zuerr::kGlobErrNoPattern);
    }
}

}  // namespace
