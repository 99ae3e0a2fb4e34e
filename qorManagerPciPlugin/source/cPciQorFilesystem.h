// The plug-in's files on this machine: the standard directories, the 0666 state files and an
// exclusive POSIX record lock on the lock file, taken through boost's interprocess file lock, whose
// interprocess_exception reports every lock failure.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CPCIQORFILESYSTEM_H
#define ZUQOR_QORMANAGERPCIPLUGIN_CPCIQORFILESYSTEM_H

#include "iPciQorFilesystem.h"

#include <boost/interprocess/sync/file_lock.hpp>

namespace ZUQOR_NAMESPACE {

class cPciQorFilesystem : public iPciQorFilesystem {
public:
    cPciQorFilesystem() = default;
    cPciQorFilesystem(const cPciQorFilesystem&) = delete;
    cPciQorFilesystem& operator=(const cPciQorFilesystem&) = delete;
    // Unlocks when locked; the file lock closes its file.
    ~cPciQorFilesystem() override;

    std::string getHardwareRegistrationPattern() override;
    std::string getStateDirectory() override;
    void ensureFileExists(const std::string& path) override;
    bool isLocked() override { return mLocked; }
    void lock(const std::string& path) override;
    void unlock() override;
    void listFiles(const std::string& pattern, std::vector<std::string>& files) override;

private:
    // Holds no open file until the first lock.
    boost::interprocess::file_lock mLockFile;
    bool mLocked = false;
};

}  // namespace ZUQOR_NAMESPACE

#endif
