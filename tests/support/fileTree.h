// A directory tree as text, to compare two trees or to see that nothing was written.
#ifndef ZUQOR_TESTS_SUPPORT_FILETREE_H
#define ZUQOR_TESTS_SUPPORT_FILETREE_H

#include "qorsimSandbox.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

namespace zuqorTest {

// Whether anything, a dangling link too, is at `path`.
inline bool entryExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Every entry below `root` without following links: "/" for a directory, "-> TARGET" for a link,
// "= CONTENT" for a file.
inline std::map<std::string, std::string> fileTree(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).string();
        if (entry.is_symlink())
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[name] = "/";
        else
            entries[name] = "= " + readFile(entry.path().string());
    }
    return entries;
}

}  // namespace zuqorTest

#endif
