// The plug-in's files on this machine: the standard directories, the 0666 state files and an
// exclusive POSIX record lock (fcntl) on the lock file. Lock failures are thrown as
// boost::interprocess::interprocess_exception.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CPCIQORFILESYSTEM_H
#define ZUQOR_QORMANAGERPCIPLUGIN_CPCIQORFILESYSTEM_H

#include "iPciQorFilesystem.h"

namespace ZUQOR_NAMESPACE {

class cPciQorFilesystem : public iPciQorFilesystem {
public:
    cPciQorFilesystem() = default;
    cPciQorFilesystem(const cPciQorFilesystem&) = delete;
    cPciQorFilesystem& operator=(const cPciQorFilesystem&) = delete;
    // Unlocks when locked, then closes the descriptor.
    ~cPciQorFilesystem() override;

    std::string getHardwareRegistrationPattern() override;
    std::string getStateDirectory() override;
    void ensureFileExists(const std::string& path) override;
    bool isLocked() override { return mLocked; }
    void lock(const std::string& path) override;
    void unlock() override;
    void listFiles(const std::string& pattern, std::vector<std::string>& files) override;

private:
    int mLockFile = -1;
    bool mLocked = false;
};

}  // namespace ZUQOR_NAMESPACE

#endif
