// Where the plug-in's files are, and the cross-process lock over its state directory.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_IPCIQORFILESYSTEM_H
#define ZUQOR_QORMANAGERPCIPLUGIN_IPCIQORFILESYSTEM_H

#include "zuqorDeliverable.h"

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
    // Creates a missing file empty with permission bits 0666; never throws.
    virtual void ensureFileExists(const std::string& path) = 0;
    virtual bool isLocked() = 0;
    // Takes the exclusive lock on the file, waiting as long as another process holds it.
    virtual void lock(const std::string& path) = 0;
    virtual void unlock() = 0;
    // Appends the matches in sorted order; no match leaves `files` as it was.
    virtual void listFiles(const std::string& pattern, std::vector<std::string>& files) = 0;
};

}  // namespace ZUQOR_NAMESPACE

#endif
