#include "cPciQorFilesystem.h"

#include "error/tStatusConversion.h"
#include "inifile/globFiles.h"
#include "platform/tStandardDirectoryTable.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace ZUQOR_NAMESPACE {
namespace {

constexpr const char kHardwareRegistrationSuffix[] = "/zuqormanager/hardwareregistration/*.ini";
constexpr const char kStateSuffix[] = "/zuqormanager/";
// Read and write for everyone: the state files are shared by every user's processes.
constexpr mode_t kStateFileMode = 0666;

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
