// The PCI plug-in's state directory, as the plug-in's own filesystem object names it, and what in
// it would keep the plug-in from naming its devices.
#include "cPciQorFilesystem.h"
#include "checkSupport.h"
#include "checks.h"
#include "stateFiles.h"

#include <string>

namespace qorcheck {
namespace {

constexpr const char kCheck[] = "state";

}  // namespace

void checkState(const sCheckOptions&, cFindings& findings) {
    ZUQOR_NAMESPACE::cPciQorFilesystem filesystem;
    const std::string directory = filesystem.getStateDirectory();
    const pid_t holder = qorls::lockHolder(directory);
    if (holder != 0) {
        report(findings, eSeverity::kWarning, kCheck, fileSubject(directory + "zuqorpci.loc"),
               "the lock is held by process " + std::to_string(holder) +
                   ": the PCI plug-in waits for it, and leaves its devices out when it waits too "
                   "long",
               "see what process " + std::to_string(holder) + " is doing, and end it if it hangs");
    }
    for (const std::string& problem : qorls::stateFileProblems(directory, 0)) {
        report(findings, eSeverity::kError, kCheck, fileSubject(directory), problem);
    }
}

}  // namespace qorcheck
