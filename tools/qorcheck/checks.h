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

// The model files: each valid, or why the plug-in leaves it out, with file and line, and the keys
// that nothing reads.
void checkModels(const sCheckOptions& options, cFindings& findings);
// For every valid model, each function on this machine that carries an anchor's identifiers and
// what became of it: recognised, not accepted as an anchor, or abandoned.
void checkDiscovery(const sCheckOptions& options, cFindings& findings);

}  // namespace qorcheck

#endif
