// A fresh state directory per test and a filesystem object that keeps its files there, so that
// the real file creation and the real record lock are exercised; plus a probe that asks another
// process whether it could take the lock right now.
#ifndef ZUQOR_TESTS_PCIPLUGIN_STATEDIRECTORYFIXTURE_H
#define ZUQOR_TESTS_PCIPLUGIN_STATEDIRECTORYFIXTURE_H

#include "../support/ordinaryUser.h"
#include "../support/temporaryDirectory.h"
#include "cPciQorFilesystem.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

namespace pciPluginTest {

class cTestFilesystem : public ZUQOR_NAMESPACE::cPciQorFilesystem {
public:
    explicit cTestFilesystem(std::string stateDirectory)
        : mStateDirectory(std::move(stateDirectory)) {}
    std::string getStateDirectory() override { return mStateDirectory; }

private:
    std::string mStateDirectory;
};

class StateDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Open to the ordinary user that some tests switch to.
        ASSERT_EQ(chmod(mTemporary.path().c_str(), 0755), 0);
    }

    std::string path(const std::string& name) const { return mDirectory + name; }

    void writeFile(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string readFile(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    zuqorTest::cTemporaryDirectory mTemporary;
    std::string mDirectory = mTemporary.path() + "/";
};

enum class eProbe { kGranted, kRefused, kFailed };

// Whether a forked process could take the write lock on `path` at this moment, without waiting.
inline eProbe probeLockFromOtherProcess(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        const int descriptor = open(path.c_str(), O_RDWR);
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (descriptor == -1) _exit(2);
        if (fcntl(descriptor, F_SETLK, &whole) == 0) _exit(0);
        _exit(errno == EAGAIN || errno == EACCES ? 1 : 2);
    }
    int status = 0;
    if (child == -1 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return eProbe::kFailed;
    }
    switch (WEXITSTATUS(status)) {
    case 0: return eProbe::kGranted;
    case 1: return eProbe::kRefused;
    default: return eProbe::kFailed;
    }
}

using zuqorTest::kOrdinaryUser;
using zuqorTest::runAsOrdinaryUser;

// A lock on a whole file held by another process until release() or destruction: a process lock
// (F_SETLK) or, with `openFileLock`, a lock of the open file (F_OFD_SETLK) as the readers and the
// in-place writers take them.
class cLockHolder {
public:
    cLockHolder(const std::string& path, short type, bool openFileLock = false) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(mRelease) != 0) return;
        mChild = fork();
        if (mChild == 0) {
            close(ready[0]);
            close(mRelease[1]);
            const int descriptor = open(path.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
            struct flock whole = {};
            whole.l_type = type;
            whole.l_whence = SEEK_SET;
            const char byte =
                descriptor >= 0 &&
                        fcntl(descriptor, openFileLock ? F_OFD_SETLK : F_SETLK, &whole) == 0
                    ? 'L'
                    : 'F';
            if (write(ready[1], &byte, 1) != 1) _exit(2);
            char ignored;
            if (read(mRelease[0], &ignored, 1) < 0) _exit(3);
            _exit(0);
        }
        close(ready[1]);
        close(mRelease[0]);
        char byte = 0;
        mHeld = read(ready[0], &byte, 1) == 1 && byte == 'L';
        close(ready[0]);
    }
    cLockHolder(const cLockHolder&) = delete;
    cLockHolder& operator=(const cLockHolder&) = delete;
    ~cLockHolder() { release(); }

    bool held() const { return mHeld; }
    pid_t pid() const { return mChild; }
    void release() {
        if (mChild <= 0) return;
        close(mRelease[1]);
        waitpid(mChild, nullptr, 0);
        mChild = 0;
        mHeld = false;
    }

private:
    int mRelease[2] = {-1, -1};
    pid_t mChild = 0;
    bool mHeld = false;
};

}  // namespace pciPluginTest

#endif
