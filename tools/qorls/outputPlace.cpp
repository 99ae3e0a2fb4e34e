#include "outputPlace.h"

#include "outputFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace qorls {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

class cDescriptor {
public:
    explicit cDescriptor(int descriptor) : mDescriptor(descriptor) {}
    ~cDescriptor() {
        if (mDescriptor >= 0) close(mDescriptor);
    }
    cDescriptor(const cDescriptor&) = delete;
    cDescriptor& operator=(const cDescriptor&) = delete;
    int get() const { return mDescriptor; }

private:
    int mDescriptor;
};

[[noreturn]] void fail(const std::string& what, int error) {
    throw cOutputError(what + ": " + std::strerror(error));
}

[[noreturn]] void refuse(const std::string& shown, const std::string& why) {
    throw cOutputError("cannot write " + shown + ": " + why);
}

// `current` for messages, with the path it was reached from when that is another.
std::string shownAs(const std::string& path, const std::string& current) {
    return current == path ? path : current + " (where " + path + " leads)";
}

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISBLK(mode)) return "it is a block device";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is no file, device or FIFO";
}

bool callerOrRoot(uid_t owner) { return owner == 0 || owner == geteuid(); }

// Nobody but the caller and root can have put an entry into it.
bool onlyTheirs(const struct stat& directory) {
    return callerOrRoot(directory.st_uid) && (directory.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool onProc(int directory) {
    struct statfs filesystem;
    return fstatfs(directory, &filesystem) == 0 && filesystem.f_type == PROC_SUPER_MAGIC;
}

struct sSplitPath {
    std::string directory;
    std::string name;
};

sSplitPath splitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

int openAt(int directory, const std::string& name, int flags) {
    for (;;) {
        const int descriptor = openat(directory, name.c_str(), flags);
        // A FIFO waits for its reader, which a signal may interrupt.
        if (descriptor >= 0 || errno != EINTR) return descriptor;
    }
}

// The device or FIFO `name` that was judged as `judged`, opened for writing.
int openedDevice(int directory, const std::string& name, const struct stat& judged,
                 const std::string& shown) {
    const int descriptor = openAt(directory, name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) fail("cannot open " + shown, errno);
    struct stat opened;
    if (fstat(descriptor, &opened) != 0 || opened.st_dev != judged.st_dev ||
        opened.st_ino != judged.st_ino) {
        close(descriptor);
        refuse(shown, "it changed while it was opened");
    }
    return descriptor;
}

// The number of the descriptor of this process that the link `name` of `directory` is, or -1 when
// it is none.
int ownDescriptor(int directory, const std::string& name) {
    struct stat here;
    if (name.empty() || name.size() > 9 ||
        name.find_first_not_of("0123456789") != std::string::npos || fstat(directory, &here) != 0)
        return -1;
    for (const char* descriptors : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat own;
        if (stat(descriptors, &own) == 0 && own.st_dev == here.st_dev && own.st_ino == here.st_ino)
            return std::stoi(name);
    }
    return -1;
}

// A duplicate of this process's descriptor `number`, which then writes at its offset and with its
// flags, as writing to standard output itself does.
int duplicated(int number, const std::string& shown) {
    const int flags = fcntl(number, F_GETFL);
    if (flags < 0) fail("cannot write " + shown, errno);
    if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH) != 0)
        refuse(shown, "it is not open for writing");
    const int descriptor = fcntl(number, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) fail("cannot write " + shown, errno);
    return descriptor;
}

// What the link `name` of /proc names, an open file rather than a path, for writing: this
// process's own descriptor as it is; another process's file opened anew, a regular file then
// written at its end.
int openedThroughProc(int directory, const std::string& name, const std::string& shown) {
    const int number = ownDescriptor(directory, name);
    const int descriptor =
        number >= 0 ? duplicated(number, shown)
                    : openAt(directory, name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_APPEND);
    if (descriptor < 0) fail("cannot open " + shown, errno);
    struct stat opened;
    if (fstat(descriptor, &opened) != 0) {
        const int error = errno;
        close(descriptor);
        fail("cannot open " + shown, error);
    }
    if (S_ISDIR(opened.st_mode) || S_ISBLK(opened.st_mode)) {
        close(descriptor);
        refuse(shown, kindOf(opened.st_mode));
    }
    return descriptor;
}

// The path that the link `place` leads to.
std::string linkTarget(int directory, const sSplitPath& place, const std::string& shown) {
    std::string text(PATH_MAX + 1, '\0');
    const ssize_t length = readlinkat(directory, place.name.c_str(), &text[0], text.size());
    if (length < 0) fail("cannot read the link " + shown, errno);
    if (length == 0 || static_cast<std::size_t>(length) >= text.size())
        fail("cannot follow the link " + shown, length == 0 ? ENOENT : ENAMETOOLONG);
    text.resize(static_cast<std::size_t>(length));
    return text[0] == '/' ? text : place.directory + "/" + text;
}

}  // namespace

sOutputPlace outputPlaceOf(const std::string& path) {
    std::string current = path;
    for (int link = 0; link <= kMostLinks; ++link) {
        const std::string shown = shownAs(path, current);
        const sSplitPath place = splitPath(current);
        if (place.name.empty() || place.name == "." || place.name == "..") {
            struct stat entry;
            if (stat(current.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode))
                refuse(shown, kindOf(entry.st_mode));
            return {-1, current, shown};
        }
        const cDescriptor directory(
            open(place.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat container, entry;
        // A place that cannot be looked at is left to the replacing, which says why it fails.
        if (directory.get() < 0 || fstat(directory.get(), &container) != 0 ||
            fstatat(directory.get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return {-1, current, shown};
        if (S_ISDIR(entry.st_mode)) refuse(shown, kindOf(entry.st_mode));
        if (S_ISREG(entry.st_mode)) return {-1, current, shown};
        // Only root makes device nodes; a terminal's belongs to the user logged in on it.
        const bool trusted =
            onlyTheirs(container) && (S_ISCHR(entry.st_mode) || callerOrRoot(entry.st_uid));
        if (!trusted) return {-1, current, shown};
        if (S_ISCHR(entry.st_mode) || S_ISFIFO(entry.st_mode))
            return {openedDevice(directory.get(), place.name, entry, shown), "", shown};
        if (!S_ISLNK(entry.st_mode)) refuse(shown, kindOf(entry.st_mode));
        if (onProc(directory.get()))
            return {openedThroughProc(directory.get(), place.name, shown), "", shown};
        current = linkTarget(directory.get(), place, shown);
    }
    refuse(path, std::strerror(ELOOP));
}

}  // namespace qorls
