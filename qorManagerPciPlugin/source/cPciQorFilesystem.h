// The plug-in's files on this machine: the standard directories, the state files and the locks
// over them. Only a process that may write the lock file assigns names; any other one may read
// them under the readers' lock.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CPCIQORFILESYSTEM_H
#define ZUQOR_QORMANAGERPCIPLUGIN_CPCIQORFILESYSTEM_H

#include "cStateFileLock.h"
#include "iPciQorFilesystem.h"

namespace ZUQOR_NAMESPACE {

class cPciQorFilesystem : public iPciQorFilesystem {
public:
    cPciQorFilesystem() = default;
    cPciQorFilesystem(const cPciQorFilesystem&) = delete;
    cPciQorFilesystem& operator=(const cPciQorFilesystem&) = delete;
    // Unlocks when locked; the lock closes its file.
    ~cPciQorFilesystem() override;

    std::string getHardwareRegistrationPattern() override;
    std::string getStateDirectory() override;
    void ensureFileExists(const std::string& path, mode_t mode) override;
    bool isLocked() override { return mLock.held(); }
    bool lock(const std::string& path) override;
    void lockForReading(const std::string& path) override;
    void unlock() override;
    void listFiles(const std::string& pattern, std::vector<std::string>& files) override;

private:
    cStateFileLock mLock;
};

}  // namespace ZUQOR_NAMESPACE

#endif
