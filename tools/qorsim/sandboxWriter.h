// Writing a planned sandbox to disk.
#ifndef QORSIM_SANDBOXWRITER_H
#define QORSIM_SANDBOXWRITER_H

#include "sSandboxPlan.h"

#include <stdexcept>
#include <string>

namespace qorsim {

// A failure of the file system, with the path and the reason.
class cWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes `directory` with mode 0755 when it is missing. An existing one must be a directory (not
// a link) of the caller that neither group nor others may write, who could otherwise change the
// sandbox afterwards, and empty: qorsim never removes anything, so a stale file of an earlier
// sandbox could otherwise stay behind unnoticed. Throws cWriteError saying which it is not.
void prepareSandboxDirectory(const std::string& directory);

void writeSandbox(const std::string& directory, const sSandboxPlan& plan);

}  // namespace qorsim

#endif
