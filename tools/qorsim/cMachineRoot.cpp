#include "cMachineRoot.h"

#include "boundedRead.h"
#include "visibleText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace qorsim {
namespace {

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A path that is simply not there is no failure to read.
bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// The path with every link resolved; "" and the reason in `error` when that fails.
std::string canonical(const std::string& path, int& error) {
    char* real = realpath(path.c_str(), nullptr);
    // Copied at once, since building the returned string may change errno.
    error = errno;
    if (real == nullptr) return "";
    std::string resolved(real);
    std::free(real);
    return resolved;
}

std::string fileKind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a directory";
    return "a file of another kind";
}

std::string refusedNote(const std::string& path, mode_t mode) {
    return "left out " + visibleText(path) + ": " + fileKind(mode) + ", not a regular file";
}

}  // namespace

cMachineRoot::cMachineRoot(const std::string& root) {
    int error = 0;
    // A root that cannot be resolved leaves mRoot empty, which resolve() answers with nullopt
    // before it touches the file system or the count.
    mRoot = canonical(root, error);
}

std::string cMachineRoot::absolute(const std::string& relative) const {
    if (relative.empty()) return mRoot;
    // A root of "/" adds nothing, so "sys" becomes "/sys" and not "//sys"; below "/mnt/box" it
    // becomes "/mnt/box/sys".
    return (mRoot == "/" ? "" : mRoot) + "/" + relative;
}

std::optional<std::string> cMachineRoot::resolve(const std::string& relative) {
    if (mRoot.empty()) return std::nullopt;
    int error = 0;
    const std::string real = canonical(absolute(relative), error);
    if (real.empty()) {
        // A loop of links or a denied directory counts, a path that is not there does not.
        if (!isMissing(error)) ++mUnreadable;
        return std::nullopt;
    }
    if (mRoot == "/") return real.substr(1);
    if (real == mRoot) return std::string();
    // The slash after the prefix matters: with root "/mnt/a", "/mnt/ab/x" starts the same but lies
    // outside.
    if (real.compare(0, mRoot.size(), mRoot) == 0 && real[mRoot.size()] == '/')
        return real.substr(mRoot.size() + 1);
    return std::nullopt;
}

std::optional<std::string> cMachineRoot::directory(const std::string& relative) {
    std::optional<std::string> real = resolve(relative);
    struct stat info;
    if (!real || stat(absolute(*real).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return real;
}

std::optional<std::vector<std::string>> cMachineRoot::list(const std::string& relative) {
    const std::optional<std::string> real = directory(relative);
    if (!real) return std::nullopt;
    DIR* dir = opendir(absolute(*real).c_str());
    if (dir == nullptr) {
        if (!isMissing(errno)) ++mUnreadable;
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (isPlainName(entry->d_name)) names.emplace_back(entry->d_name);
    closedir(dir);
    // readdir() gives no fixed order; sorting makes repeated captures of the same tree list alike.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> cMachineRoot::read(const std::string& relative, std::size_t limit) {
    const std::optional<std::string> real = resolve(relative);
    if (!real) return std::nullopt;
    const std::string path = absolute(*real);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        ++mUnreadable;
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        mNotes.push_back(refusedNote(path, info.st_mode));
        return std::nullopt;
    }
    // The path is resolved already; a link put in its place since then is not followed, and a
    // pipe put there does not block the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ++mUnreadable;
        return std::nullopt;
    }
    const bool described = fstat(fd, &info) == 0;
    if (!described || !S_ISREG(info.st_mode)) {
        close(fd);
        if (described)
            mNotes.push_back(refusedNote(path, info.st_mode));
        else
            ++mUnreadable;
        return std::nullopt;
    }
    // Sysfs gives every attribute the size of a page whatever it holds, so the size is not
    // trusted: one byte beyond the limit is read, which tells a longer file.
    std::string content;
    try {
        readPastLimit(fd, limit, content);
    } catch (const std::runtime_error&) {
        close(fd);
        ++mUnreadable;
        return std::nullopt;
    }
    close(fd);
    if (content.size() > limit) {
        content.resize(limit);
        mNotes.push_back("cut " + visibleText(path) + " to its first " + std::to_string(limit) +
                         " bytes: it holds more than a capture takes of such a file");
    }
    return content;
}

}  // namespace qorsim
