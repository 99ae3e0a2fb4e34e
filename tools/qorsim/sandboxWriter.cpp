#include "sandboxWriter.h"

#include "visibleText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qorsim {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kSandboxMode = 0755;

[[noreturn]] void fail(const fs::path& path, const std::string& what) {
    throw cWriteError("cannot write " + path.string() + ": " + what);
}

// The system takes names as C strings, which end at a NUL byte: a name holding one would be
// written as its first part, which is not what was checked.
void checkStorable(const fs::path& root, const std::string& path, const std::string& target = "") {
    if (path.find('\0') != std::string::npos)
        fail(root / visibleText(path), "its name holds a NUL byte");
    if (target.find('\0') != std::string::npos)
        fail(root / path, "its link target (" + visibleText(target) + ") holds a NUL byte");
}

// The sandbox directory, opened without following a link at its place.
class cDirectory {
public:
    explicit cDirectory(const std::string& path)
        : mPath(path), mFd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
        if (mFd >= 0) return;
        const int error = errno;
        struct stat info;
        if ((error == ELOOP || error == ENOTDIR) && lstat(path.c_str(), &info) == 0)
            fail(path, S_ISLNK(info.st_mode) ? "it is a link (qorsim builds only into a directory)"
                                             : "it is no directory");
        fail(path, std::strerror(error));
    }
    ~cDirectory() { close(mFd); }
    cDirectory(const cDirectory&) = delete;
    cDirectory& operator=(const cDirectory&) = delete;

    int fd() const { return mFd; }

    bool isEmpty() const {
        const int fd = dup(mFd);
        DIR* entries = fd < 0 ? nullptr : fdopendir(fd);
        if (entries == nullptr) {
            const int error = errno;
            if (fd >= 0) close(fd);
            fail(mPath, std::strerror(error));
        }
        bool empty = true;
        while (const dirent* entry = readdir(entries))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                empty = false;
        closedir(entries);
        return empty;
    }

private:
    std::string mPath;
    int mFd;
};

std::string octalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

void makeDirectories(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) fail(path, error.message());
}

void writeFile(const fs::path& path, const std::string& content) {
    makeDirectories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a late failure such as a full disk is seen by the check
    // below, as is a failed open.
    file.close();
    if (!file) fail(path, "the file could not be written");
}

}  // namespace

void prepareSandboxDirectory(const std::string& given) {
    // A trailing slash would make the system follow a link at the directory's place.
    std::string directory = given;
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    bool made = false;
    struct stat info;
    if (lstat(directory.c_str(), &info) != 0) {
        if (errno != ENOENT) fail(directory, std::strerror(errno));
        const fs::path parent = fs::path(directory).parent_path();
        if (!parent.empty()) makeDirectories(parent);
        made = mkdir(directory.c_str(), kSandboxMode) == 0;
        if (!made && errno != EEXIST) fail(directory, std::strerror(errno));
    }
    const cDirectory sandbox(directory);
    // mkdir() leaves out what the umask says; every user may read a sandbox, none but its owner
    // write it.
    if (made && fchmod(sandbox.fd(), kSandboxMode) != 0) fail(directory, std::strerror(errno));
    if (fstat(sandbox.fd(), &info) != 0) fail(directory, std::strerror(errno));
    // Whoever else may write to it could swap or add files once qorsim wrote it, such as a
    // plug-in registration that a later qorls loads.
    if (info.st_uid != geteuid())
        fail(directory, "it belongs to user " + std::to_string(info.st_uid) +
                            ", who could change the sandbox afterwards (qorsim builds only into "
                            "a directory of its caller)");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        fail(directory, "group or others may write to it (mode " + octalMode(info.st_mode) +
                            "), so they could change the sandbox afterwards; remove their write "
                            "permission or name a new directory");
    if (!sandbox.isEmpty())
        fail(directory, "it is not empty (qorsim builds only into a new or empty directory)");
}

void writeSandbox(const std::string& directory, const sSandboxPlan& plan) {
    const fs::path root(directory);
    for (const std::string& path : plan.directories) checkStorable(root, path);
    for (const sPlannedFile& file : plan.files) checkStorable(root, file.path);
    for (const sPlannedLink& link : plan.links) checkStorable(root, link.path, link.target);
    for (const std::string& path : plan.directories) makeDirectories(root / path);
    for (const sPlannedFile& file : plan.files) writeFile(root / file.path, file.content);
    for (const sPlannedLink& link : plan.links) {
        const fs::path path = root / link.path;
        makeDirectories(path.parent_path());
        std::error_code error;
        fs::create_symlink(link.target, path, error);
        if (error) fail(path, error.message());
    }
}

}  // namespace qorsim
