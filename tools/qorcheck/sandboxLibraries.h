// Plug-in libraries that lie inside the sandbox that the sandbox flavor examines (its working
// directory): whoever made the sandbox put them there, so the checks load none of them, and the
// registration check says which registration names one.
#ifndef ZUQOR_TOOLS_QORCHECK_SANDBOXLIBRARIES_H
#define ZUQOR_TOOLS_QORCHECK_SANDBOXLIBRARIES_H

#include "iEnumerationObserver.h"

#include <string>

namespace qorcheck {

// The resolved path of the absolute path `library` when it lies below the working directory and
// is not this build's own PCI plug-in; "" otherwise, for a path that is not absolute and always in
// the machine flavor.
std::string foreignSandboxLibrary(const std::string& library);

// An observer of the manager's enumeration that lets the finder load no such library.
class cSandboxLibraryGuard : public ZUQOR_NAMESPACE::iEnumerationObserver {
public:
    bool registrationMayLoad(const std::string& file, const std::string& library) override {
        const std::string resolved = foreignSandboxLibrary(library);
        if (resolved.empty()) return true;
        registrationHeldBack(file, library, resolved);
        return false;
    }

protected:
    // The finder skips `file`, whose `library` lies inside the sandbox at `resolved`.
    virtual void registrationHeldBack(const std::string& /*file*/, const std::string& /*library*/,
                                      const std::string& /*resolved*/) {}
};

}  // namespace qorcheck

#endif
