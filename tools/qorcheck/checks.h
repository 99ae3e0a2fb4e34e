// The checks of qorcheck, each adding what it finds; they run in this order.
#ifndef ZUQOR_TOOLS_QORCHECK_CHECKS_H
#define ZUQOR_TOOLS_QORCHECK_CHECKS_H

#include "sFinding.h"

#include <string>

namespace qorcheck {

struct sCheckOptions {
    // A directory of model files to check in place of the installed ones (--models DIR); empty
    // for the installed ones.
    std::string modelsDirectory;
};

// The machine: the sysfs PCI tree and its bridges, the PCI domains that the bridge library does
// not examine, the driver's device tree; in the sandbox flavor, whether the working directory is
// a sandbox at all.
void checkMachine(const sCheckOptions& options, cFindings& findings);
// Where the loader finds the bridge library, loaded as the libraries load it, and whether all of
// its functions bind.
void checkBridgeLibrary(const sCheckOptions& options, cFindings& findings);
// Every plug-in registration file in the manager's order: whether it is taken, and whether the
// library it names loads and binds.
void checkRegistration(const sCheckOptions& options, cFindings& findings);
// The model files: each valid, or why the plug-in leaves it out, with file and line, and the keys
// that nothing reads.
void checkModels(const sCheckOptions& options, cFindings& findings);
// For every valid model, each function on this machine that carries an anchor's identifiers and
// what became of it: recognised, not accepted as an anchor, or abandoned.
void checkDiscovery(const sCheckOptions& options, cFindings& findings);

// The PCI plug-in's state directory, its lock and names file, and the remembered positions that
// no bridge of this machine has now.
void checkState(const sCheckOptions& options, cFindings& findings);
// The devices of the driver's tree that the built-in plug-in or the device cache leaves out, and
// the terminal names that two devices carry.
void checkDriver(const sCheckOptions& options, cFindings& findings);

}  // namespace qorcheck

#endif
