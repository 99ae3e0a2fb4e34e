// Programs and libraries of the build where an ordinary user can reach them. The build tree may
// lie below a directory that only its owner may enter (a home directory, /root), so a test that
// runs a program or loads a library as an ordinary user takes it from such a copy instead.
#ifndef ZUQOR_TESTS_SUPPORT_REACHABLECOPY_H
#define ZUQOR_TESTS_SUPPORT_REACHABLECOPY_H

#include "temporaryDirectory.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zuqorTest {

// A fresh temporary directory that every user may enter, holding copies of files of the build,
// removed with everything in it when the object goes. Each path given is copied below it into a
// directory named as the one it lies in: a directory with every entry in it (links stay links)
// to <copy>/<its name>, a file to <copy>/<its directory's name>/<its name>. So a flavor's bin/
// and lib/ stay beside each other and run paths relative to $ORIGIN lead to the copies.
class cReachableCopy {
public:
    // throws std::runtime_error when a path cannot be copied or two land in one place
    explicit cReachableCopy(const std::vector<std::string>& paths) : mDirectory("zuqorReachable") {
        namespace fs = std::filesystem;
        if (chmod(mDirectory.path().c_str(), 0755) != 0)
            throw std::runtime_error("cannot open " + mDirectory.path() + " to every user");
        for (const std::string& given : paths) {
            const fs::path path = normal(given);
            std::error_code error;
            if (fs::is_directory(fs::symlink_status(path, error))) {
                const fs::path target = mDirectory.path() / path.filename();
                makeDirectory(target);
                for (const fs::directory_entry& entry : fs::directory_iterator(path))
                    copyEntry(entry.path(), target / entry.path().filename());
                mDirectories[path.string()] = target.string();
            } else {
                const fs::path directory = mDirectory.path() / path.parent_path().filename();
                makeDirectory(directory);
                copyEntry(path, directory / path.filename());
            }
        }
    }
    cReachableCopy(const cReachableCopy&) = delete;
    cReachableCopy& operator=(const cReachableCopy&) = delete;

    const std::string& path() const { return mDirectory.path(); }

    // The copy of `original`: a path given, or an entry of a directory given; throws
    // std::out_of_range for any other path.
    const std::string& of(const std::string& original) const {
        const std::string path = normal(original).string();
        const auto file = mCopies.find(path);
        if (file != mCopies.end()) return file->second;
        const auto directory = mDirectories.find(path);
        if (directory != mDirectories.end()) return directory->second;
        throw std::out_of_range(original + " was not copied");
    }

    // `searchPath` (a list of directories such as LD_LIBRARY_PATH) with every directory that
    // was copied whole replaced by its copy.
    std::string searchPathOf(const std::string& searchPath) const {
        std::string result;
        std::size_t begin = 0;
        while (true) {
            const std::size_t end = searchPath.find(':', begin);
            const std::string directory = searchPath.substr(begin, end - begin);
            const auto found = mDirectories.find(normal(directory).string());
            result +=
                (begin == 0 ? "" : ":") +
                (found != mDirectories.end() && !directory.empty() ? found->second : directory);
            if (end == std::string::npos) return result;
            begin = end + 1;
        }
    }

private:
    // `path` without "." and ".." steps and without a closing slash.
    static std::filesystem::path normal(const std::string& path) {
        std::filesystem::path result = std::filesystem::path(path).lexically_normal();
        return result.has_filename() || !result.has_parent_path() ? result : result.parent_path();
    }

    static void makeDirectory(const std::filesystem::path& directory) {
        namespace fs = std::filesystem;
        fs::create_directory(directory);
        fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    }

    // Copies the file or link `from`, which must not have been copied to `to` before.
    void copyEntry(const std::filesystem::path& from, const std::filesystem::path& to) {
        namespace fs = std::filesystem;
        std::error_code error;
        if (fs::exists(fs::symlink_status(to, error)))
            throw std::runtime_error("two copies would be " + to.string());
        if (fs::is_symlink(fs::symlink_status(from, error)))
            fs::copy_symlink(from, to, error);
        else
            fs::copy_file(from, to, error);
        if (error)
            throw std::runtime_error("cannot copy " + from.string() + ": " + error.message());
        mCopies[normal(from.string()).string()] = to.string();
    }

    cTemporaryDirectory mDirectory;
    // Original path to the path of its copy: every file and link, and the directories copied
    // whole.
    std::map<std::string, std::string> mCopies;
    std::map<std::string, std::string> mDirectories;
};

// For the life of the object, LD_LIBRARY_PATH, where it is set, leads to the copies of the
// directories that `copy` holds whole: the sanitizer builds set it (their dlopen hides the
// caller's run path from the loader), and the programs that this process starts read it.
class cLoaderPathToCopy {
public:
    explicit cLoaderPathToCopy(const cReachableCopy& copy) {
        const char* searchPath = getenv("LD_LIBRARY_PATH");
        if (searchPath == nullptr) return;
        mPrevious = searchPath;
        mSet = setenv("LD_LIBRARY_PATH", copy.searchPathOf(mPrevious).c_str(), 1) == 0;
    }
    ~cLoaderPathToCopy() {
        if (mSet) setenv("LD_LIBRARY_PATH", mPrevious.c_str(), 1);
    }
    cLoaderPathToCopy(const cLoaderPathToCopy&) = delete;
    cLoaderPathToCopy& operator=(const cLoaderPathToCopy&) = delete;

private:
    std::string mPrevious;
    bool mSet = false;
};

}  // namespace zuqorTest

#endif
