// A fresh state directory per test and a filesystem object that keeps its files there, so that
// the real file creation and the real record lock are exercised; plus a probe that asks another
// process whether it could take the lock right now.
#ifndef ZUQOR_TESTS_PCIPLUGIN_STATEDIRECTORYFIXTURE_H
#define ZUQOR_TESTS_PCIPLUGIN_STATEDIRECTORYFIXTURE_H

#include "cPciQorFilesystem.h"

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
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

inline int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

class StateDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pciStateTest.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDirectory = std::string(pattern) + "/";
    }
    void TearDown() override {
        if (!mDirectory.empty()) nftw(mDirectory.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
    }

    std::string path(const std::string& name) const { return mDirectory + name; }

    void writeFile(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string readFile(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string mDirectory;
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

}  // namespace pciPluginTest

#endif
