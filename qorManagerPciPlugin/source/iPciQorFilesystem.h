// Where the plug-in's files are, and the cross-process locks over its state directory.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_IPCIQORFILESYSTEM_H
#define ZUQOR_QORMANAGERPCIPLUGIN_IPCIQORFILESYSTEM_H

#include "zuqorDeliverable.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

class iPciQorFilesystem {
public:
    virtual ~iPciQorFilesystem() = default;

    // "<libdir>/zuqormanager/hardwareregistration/*.ini"; a failed lookup throws.
    virtual std::string getHardwareRegistrationPattern() = 0;
    // "<sharedstatedir>/zuqormanager/", ending with "/"; a failed lookup throws.
    virtual std::string getStateDirectory() = 0;
    // Creates a missing file empty with exactly these permission bits; leaves whatever exists at
    // the path alone and never throws.
    virtual void ensureFileExists(const std::string& path, mode_t mode) = 0;
    // Either lock below is held.
    virtual bool isLocked() = 0;
    // The writers' lock: exclusive on the lock file, waited for at most a few seconds. False,
    // holding nothing, when this process may not write the file (or it is missing), so that it
    // can only read. Raises -313329 when another process holds the lock longer, -313330 when the
    // path is not a regular file, and throws the lock's exception for any other failure.
    virtual bool lock(const std::string& path) = 0;
    // The readers' lock: shared on the names file itself, which keeps out a writer that would
    // rewrite it in place. The same bounded wait and the same failures.
    virtual void lockForReading(const std::string& path) = 0;
    virtual void unlock() = 0;
    // Appends the matches in sorted order; no match leaves `files` as it was.
    virtual void listFiles(const std::string& pattern, std::vector<std::string>& files) = 0;
};

}  // namespace ZUQOR_NAMESPACE

#endif
