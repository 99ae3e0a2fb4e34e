/*
 * Looks for reasons in the state directory why the PCI plug-in's devices are missing.
 * stateFileProblems() stops at a missing directory; otherwise lookAtNamesFile() and
 * lookAtLockFile() each add at most one sentence to the same list, which stays empty when neither
 * finds a reason. A directory must be passed with its trailing slash, as stateDirectory() gives
 * it, because file names are appended directly. holderBefore is a process id from an earlier look
 * at the lock, 0 for none, to be compared with a fresh lockHolder().
 */
#include "stateFiles.h"

#include "standardDirectoryDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qorls {
namespace {

constexpr const char kNamesFile[] = "zuqorpci.ini";
constexpr const char kLockFile[] = "zuqorpci.loc";
constexpr const char kMissing[] = "the PCI plug-in's devices are missing";

// Opens without following a link or waiting for a FIFO's peer, as the plug-in does.
int openAsThePluginDoes(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Callers have ruled out a regular file, so what passes all the tests is a character or block
// device.
std::string kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device file";
}

// "UTF-16" or "UTF-32" for a byte order mark that the INI reader refuses, else "".
std::string wideByteOrderMark(int descriptor) {
    unsigned char head[4] = {};
    const ssize_t count = pread(descriptor, head, sizeof head, 0);
    // Tested before UTF-16, because the bytes FF FE 00 00 also begin with the UTF-16 mark FF FE. A
    // failed or shorter read cannot match here.
    if (count == 4 && ((head[0] == 0xFF && head[1] == 0xFE && head[2] == 0 && head[3] == 0) ||
                       (head[0] == 0 && head[1] == 0 && head[2] == 0xFE && head[3] == 0xFF))) {
        return "UTF-32";
    }
    if (count >= 2 &&
        ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
        return "UTF-16";
    }
    return "";
}

void lookAtNamesFile(const std::string& directory, std::vector<std::string>& problems) {
    const std::string path = directory + kNamesFile;
    struct stat info = {};
    // lstat() judges a link itself, so the type test below reports it instead of following it. A
    // missing file that this user could make adds no problem, nor does a failure other than
    // ENOENT.
    if (lstat(path.c_str(), &info) != 0) {
        // A writer makes it; a reader needs it.
        if (errno == ENOENT && !mayWrite(directory + kLockFile)) {
            problems.push_back(path + " is missing and only a user who may write " + directory +
                               kLockFile + " (root) makes it: " + kMissing +
                               " until such a user lists them once");
        }
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        problems.push_back(path + " is " + kindOf(info.st_mode) +
                           ", which the PCI plug-in refuses: " + kMissing +
                           "; put a regular file in its place");
        return;
    }
    // The lstat() above says nothing about permission to read; only opening the file as this user
    // shows that.
    const int descriptor = openAsThePluginDoes(path);
    if (descriptor < 0) {
        problems.push_back(path + " cannot be read by this user (" + std::strerror(errno) +
                           "): " + kMissing + "; the names file is for all to read (mode 0644)");
        return;
    }
    const std::string mark = wideByteOrderMark(descriptor);
    close(descriptor);
    if (!mark.empty()) {
        problems.push_back(path + " begins with a " + mark +
                           " byte order mark, which the PCI plug-in refuses: " + kMissing +
                           "; convert the file to UTF-8");
    }
}

void lookAtLockFile(const std::string& directory, pid_t holderBefore,
                    std::vector<std::string>& problems) {
    const std::string path = directory + kLockFile;
    struct stat info = {};
    // A missing lock file is no problem in itself: it falls through to the holder test, where
    // lockHolder() gives 0.
    if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        problems.push_back(path + " is " + kindOf(info.st_mode) +
                           ", which the PCI plug-in refuses: " + kMissing +
                           "; put an empty regular file in its place");
        return;
    }
    // The same process at both looks is taken as one that held the lock throughout. With 4321
    // before and 4400 now the lock changed hands, and nothing is reported.
    if (holderBefore != 0 && lockHolder(directory) == holderBefore) {
        problems.push_back(path + " was locked by process " + std::to_string(holderBefore) +
                           " all along, longer than the PCI plug-in waits: " + kMissing);
    }
}

}  // namespace

bool mayWrite(const std::string& path) {
    // AT_EACCESS asks for the effective user and group, which decide what an open may do; plain
    // access() would ask for the real ones.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
    // A missing file is made by whoever may write its directory.
    if (errno != ENOENT) return false;
    // Without a slash find_last_of() gives npos, and npos + 1 is 0, so the directory is empty and
    // "." is asked instead.
    const std::string directory = path.substr(0, path.find_last_of('/') + 1);
    return faccessat(AT_FDCWD, directory.empty() ? "." : directory.c_str(), W_OK, AT_EACCESS) == 0;
}

// In the sandbox the leading slash is dropped, so that "/var/lib" gives the relative
// "var/lib/zuqormanager/".
std::string stateDirectory() {
    for (const auto& entry : zuqorStandardDirectories::kDefaults) {
        if (std::strcmp(entry.name, "sharedstatedir") != 0) continue;
#ifdef ZUQOR_QORLS_SANDBOX
        // The sandbox's root is the working directory.
        return std::string(entry.value + 1) + "/zuqormanager/";
#else
        return std::string(entry.value) + "/zuqormanager/";
#endif
    }
    return "";
}

// Asks who holds the lock without taking it. 0 stands for no holder and also for a file that
// cannot be opened or is not a regular one.
pid_t lockHolder(const std::string& directory) {
    const int descriptor = openAsThePluginDoes(directory + kLockFile);
    if (descriptor < 0) return 0;
    struct stat info = {};
    struct flock probe = {};
    // A write lock conflicts with shared and exclusive locks alike, so either kind is found. Start
    // and length stay 0, which covers the whole file.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
                      fcntl(descriptor, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    // Closing a descriptor drops the record locks that this process itself has on the file, so a
    // caller must not hold this lock across the call.
    close(descriptor);
    // The kernel gives -1 for a lock that belongs to an open file description rather than a
    // process; that reads as 0 too.
    return held && probe.l_pid > 0 ? probe.l_pid : 0;
}

std::vector<std::string> stateFileProblems(const std::string& directory, pid_t holderBefore) {
    std::vector<std::string> problems;
    struct stat info = {};
    // Unlike the checks of the files, stat() follows links, so a link to a directory is accepted.
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        problems.push_back("the state directory " + directory + " is missing: " + kMissing +
                           " (the install makes it)");
        return problems;
    }
    lookAtNamesFile(directory, problems);
    lookAtLockFile(directory, holderBefore, problems);
    return problems;
}

}  // namespace qorls
