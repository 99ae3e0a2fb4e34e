#include "cPciQorFilesystem.h"

#include "error/tStatusConversion.h"
#include "inifile/globFiles.h"
#include "platform/tStandardDirectoryTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace ZUQOR_NAMESPACE {
namespace {

constexpr const char kHardwareRegistrationSuffix[] = "/zuqormanager/hardwareregistration/*.ini";
constexpr const char kStateSuffix[] = "/zuqormanager/";
// Read and write for everyone: the state files are shared by every user's processes.
constexpr mode_t kStateFileMode = 0666;

// Creates `path` as an unnamed file of its directory that gets its mode before its name, so that
// a process killed on the way leaves either no file or one open to all, never one that the umask
// closed to other users for good. False when the file system offers no unnamed files or the name
// cannot be given; a file that another process named meanwhile counts as made.
bool createOpenToAll(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int descriptor = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kStateFileMode);
    if (descriptor < 0) return false;
    bool made = fchmod(descriptor, kStateFileMode) == 0;
    if (made) {
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
        made = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
               errno == EEXIST;
    }
    close(descriptor);
    return made;
}

}  // namespace

cPciQorFilesystem::~cPciQorFilesystem() {
    try {
        if (mLocked) unlock();
    } catch (...) {
        // Closing the file, which the file lock does next, drops the lock anyway.
    }
}

std::string cPciQorFilesystem::getHardwareRegistrationPattern() {
    return nZUPEMO000::getDirectoryOrThrow("libdir") + kHardwareRegistrationSuffix;
}

std::string cPciQorFilesystem::getStateDirectory() {
    return nZUPEMO000::getDirectoryOrThrow("sharedstatedir") + kStateSuffix;
}

void cPciQorFilesystem::ensureFileExists(const std::string& path) {
    if (std::FILE* existing = std::fopen(path.c_str(), "re")) {
        std::fclose(existing);
        errno = 0;
        return;
    }
    if (createOpenToAll(path)) {
        errno = 0;
        return;
    }
    // Without unnamed files: created by appending, then opened to all.
    std::FILE* created = std::fopen(path.c_str(), "ae");
    if (created == nullptr) {
        errno = ENOENT;
        return;
    }
    std::fclose(created);
    errno = 0;
    // The umask may have taken bits away at creation.
    chmod(path.c_str(), kStateFileMode);
}

void cPciQorFilesystem::lock(const std::string& path) {
    if (mLocked) return;
    // Opens the file read-write, without creating it; a failure leaves the old file in place.
    boost::interprocess::file_lock opened(path.c_str());
    // A record lock belongs to the process and the file, and closing any descriptor of the file
    // drops it: so the old descriptor, which holds no lock now, is closed before the new lock is
    // taken, not after.
    mLockFile = boost::move(opened);
    mLockFile.lock();
    mLocked = true;
}

void cPciQorFilesystem::unlock() {
    if (!mLocked) return;
    mLockFile.unlock();
    mLocked = false;
}

void cPciQorFilesystem::listFiles(const std::string& pattern, std::vector<std::string>& files) {
    nZUPEMO000::tStatus status;
    globFiles(pattern.c_str(), files, &status);
    zuerr::throwIfError(status);
}

}  // namespace ZUQOR_NAMESPACE
