#include "cPciQorFilesystem.h"

#include "error/tStatusConversion.h"
#include "error/zuerrCodes.h"
#include "error/zuerrRaise.h"
#include "inifile/globFiles.h"
#include "platform/tStandardDirectoryTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ZUQOR_NAMESPACE {
namespace {

constexpr const char kHardwareRegistrationSuffix[] = "/zuqormanager/hardwareregistration/*.ini";
constexpr const char kStateSuffix[] = "/zuqormanager/";

// Creates `path` as an unnamed file of its directory that gets its mode before its name, so that
// a process killed on the way leaves either no file or one with its full mode, never one that the
// umask changed for good. False when the file system offers no unnamed files or the name cannot
// be given; a file that another process named meanwhile counts as made.
bool createWithMode(const std::string& path, mode_t mode) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int descriptor = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (descriptor < 0) return false;
    bool made = fchmod(descriptor, mode) == 0;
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
        unlock();
    } catch (...) {
        // Closing the file, which the lock does next, drops the lock anyway.
    }
}

std::string cPciQorFilesystem::getHardwareRegistrationPattern() {
    return nZUPEMO000::getDirectoryOrThrow("libdir") + kHardwareRegistrationSuffix;
}

std::string cPciQorFilesystem::getStateDirectory() {
    return nZUPEMO000::getDirectoryOrThrow("sharedstatedir") + kStateSuffix;
}

void cPciQorFilesystem::ensureFileExists(const std::string& path, mode_t mode) {
    // Whatever is there stays as it is: an existing file keeps its mode, and a link or FIFO is
    // refused later by the one who opens it, never followed or opened here.
    struct stat existing = {};
    if (lstat(path.c_str(), &existing) == 0 || createWithMode(path, mode)) {
        errno = 0;
        return;
    }
    // Without unnamed files: created exclusively, which never follows a link, then given its
    // mode, which the umask may have narrowed.
    const int descriptor =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (descriptor < 0) {
        errno = ENOENT;
        return;
    }
    fchmod(descriptor, mode);
    close(descriptor);
    errno = 0;
}

bool cPciQorFilesystem::lock(const std::string& path) {
    return mLock.acquire(path, cStateFileLock::eKind::exclusive);
}

void cPciQorFilesystem::lockForReading(const std::string& path) {
    if (!mLock.acquire(path, cStateFileLock::eKind::shared)) {
        ZUERR_RAISE_MESSAGE(zuerr::kIniFileErrUnreadable, path.c_str());
    }
}

void cPciQorFilesystem::unlock() { mLock.release(); }

void cPciQorFilesystem::listFiles(const std::string& pattern, std::vector<std::string>& files) {
    nZUPEMO000::tStatus status;
    globFiles(pattern.c_str(), files, &status);
    zuerr::throwIfError(status);
}

}  // namespace ZUQOR_NAMESPACE
