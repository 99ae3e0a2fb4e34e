// qorsim build TOPOLOGY SANDBOX_DIR [--pci-plugin PATH] [--models DIR]
#ifndef QORSIM_BUILDCOMMAND_H
#define QORSIM_BUILDCOMMAND_H

#include <string>
#include <vector>

namespace qorsim {

// The arguments after "build". Returns the exit status: 0 written, 2 a bad description or
// command line, 1 a failure to write.
int runBuild(const std::vector<std::string>& arguments);

}  // namespace qorsim

#endif
