// qorsim import DUMP SANDBOX_DIR [--models DIR] [--pci-plugin PATH]
#ifndef QORSIM_IMPORTCOMMAND_H
#define QORSIM_IMPORTCOMMAND_H

#include <string>
#include <vector>

namespace qorsim {

// The arguments after "import". Returns the exit status: 0 written, 2 a malformed dump or a bad
// command line, 1 a failure to write.
int runImport(const std::vector<std::string>& arguments);

}  // namespace qorsim

#endif
