#include "cPciQorFilesystem.h"

#include "error/tStatusConversion.h"
#include "inifile/globFiles.h"
#include "platform/tStandardDirectoryTable.h"

#include <boost/interprocess/exceptions.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ZUQOR_NAMESPACE {
namespace {

constexpr const char kHardwareRegistrationSuffix[] = "/zuqormanager/hardwareregistration/*.ini";
constexpr const char kStateSuffix[] = "/zuqormanager/";
// Read and write for everyone: the state files are shared by every user's processes.
constexpr mode_t kStateFileMode = 0666;

[[noreturn]] void throwErrno(int error) {
    throw boost::interprocess::interprocess_exception(boost::interprocess::error_info(error));
}

// The whole file: start 0, length 0.
int setWholeFileLock(int descriptor, int command, short type) {
    struct flock whole = {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    return fcntl(descriptor, command, &whole);
}

}  // namespace

cPciQorFilesystem::~cPciQorFilesystem() {
    try {
        if (mLocked) unlock();
    } catch (...) {
        // The descriptor is closed below, which drops the lock anyway.
    }
    if (mLockFile != -1) {
        close(mLockFile);
        mLockFile = -1;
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
    const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor == -1) throwErrno(errno);
    const int old = mLockFile;
    mLockFile = descriptor;
    // A record lock belongs to the process and the file: closing any descriptor of the file
    // drops it. So the old descriptor goes before the lock is taken, not after.
    if (old != -1) close(old);
    if (setWholeFileLock(descriptor, F_SETLKW, F_WRLCK) == -1) throwErrno(errno);
    mLocked = true;
}

void cPciQorFilesystem::unlock() {
    if (!mLocked) return;
    if (setWholeFileLock(mLockFile, F_SETLK, F_UNLCK) == -1) throwErrno(errno);
    mLocked = false;
}

void cPciQorFilesystem::listFiles(const std::string& pattern, std::vector<std::string>& files) {
    nZUPEMO000::tStatus status;
    globFiles(pattern.c_str(), files, &status);
    zuerr::throwIfError(status);
}

}  // namespace ZUQOR_NAMESPACE
