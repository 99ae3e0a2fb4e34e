// The one temporary directory of the tests: header-only, so that every test program, of either
// deliverable, can use it without linking anything.
#ifndef ZUQOR_TESTS_SUPPORT_TEMPORARYDIRECTORY_H
#define ZUQOR_TESTS_SUPPORT_TEMPORARYDIRECTORY_H

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace zuqorTest {

// A fresh directory, removed with everything in it when the object goes: <parent>/<name>XXXXXX
// in the first of `parents` where one can be made.
class cTemporaryDirectory {
public:
    // throws std::runtime_error
    explicit cTemporaryDirectory(const char* name = "zuqorTest",
                                 std::initializer_list<const char*> parents = {"/tmp"}) {
        int error = ENOENT;
        for (const char* parent : parents) {
            std::string pattern = std::string(parent) + "/" + name + "XXXXXX";
            if (mkdtemp(&pattern[0]) != nullptr) {
                mPath = pattern;
                return;
            }
            error = errno;
        }
        throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(error));
    }
    ~cTemporaryDirectory() { removeTree(mPath); }
    cTemporaryDirectory(const cTemporaryDirectory&) = delete;
    cTemporaryDirectory& operator=(const cTemporaryDirectory&) = delete;

    const std::string& path() const { return mPath; }
    // The path of `name` inside the directory.
    std::string file(const std::string& name) const { return mPath + "/" + name; }

    // Removes `path` with everything below it, without following links. A directory of this
    // user that a test closed (0555, say, and then failed before opening it again) is opened
    // first, so that its entries go too. The other entries still go when one cannot; true when
    // all of them went.
    static bool removeTree(const std::string& path) {
        nftw(path.c_str(), openDirectory, 16, FTW_PHYS);
        failureCount() = 0;
        return nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0 &&
               failureCount() == 0;
    }

private:
    static int openDirectory(const char* path, const struct stat* info, int type, struct FTW*) {
        if ((type == FTW_D || type == FTW_DNR) && (info->st_mode & S_IRWXU) != S_IRWXU)
            chmod(path, (info->st_mode & 07777) | S_IRWXU);
        return 0;
    }
    static int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
        if (std::remove(path) != 0) ++failureCount();
        return 0;
    }
    static int& failureCount() {
        static thread_local int failures = 0;
        return failures;
    }

    std::string mPath;
};

}  // namespace zuqorTest

#endif
