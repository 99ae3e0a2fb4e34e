// Where the sandbox flavor of the PCI plug-in lies, seen from the qorsim executable.
#ifndef QORSIM_PLUGINPATH_H
#define QORSIM_PLUGINPATH_H

#include <string>

namespace qorsim {

// qorsim is built to <build>/bin/ and the sandbox plug-in to <build>/sandbox/lib/; the result is
// absolute and normalized. Throws std::runtime_error when the executable's path is unknown.
std::string defaultPciPluginPath();

// The same for an executable at `executablePath` (absolute).
std::string pciPluginPathBeside(const std::string& executablePath);

}  // namespace qorsim

#endif
