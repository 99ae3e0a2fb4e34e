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
#include <stdexcept>
#include <string>

namespace zuqorTest {

// A fresh directory under /tmp, removed with everything in it when the object goes.
class cTemporaryDirectory {
public:
    // throws std::runtime_error
    cTemporaryDirectory() {
        char pattern[] = "/tmp/zuqorTestXXXXXX";
        if (mkdtemp(pattern) == nullptr)
            throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
        mPath = pattern;
    }
    ~cTemporaryDirectory() { removeTree(mPath); }
    cTemporaryDirectory(const cTemporaryDirectory&) = delete;
    cTemporaryDirectory& operator=(const cTemporaryDirectory&) = delete;

    const std::string& path() const { return mPath; }
    // The path of `name` inside the directory.
    std::string file(const std::string& name) const { return mPath + "/" + name; }

    // Removes `path` with everything below it, without following links. Best effort: the other
    // entries still go when one cannot.
    static void removeTree(const std::string& path) {
        nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

private:
    static int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
        std::remove(path);
        return 0;
    }

    std::string mPath;
};

}  // namespace zuqorTest

#endif
