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

// Makes `directory` when it is missing. It must be empty: qorsim never removes anything, so a
// stale file of an earlier sandbox could otherwise stay behind unnoticed.
void prepareSandboxDirectory(const std::string& directory);

void writeSandbox(const std::string& directory, const sSandboxPlan& plan);

}  // namespace qorsim

#endif
