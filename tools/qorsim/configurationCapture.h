// The configuration files of a machine: plug-in registrations, model files and the PCI plug-in's
// names file.
#ifndef QORSIM_CONFIGURATIONCAPTURE_H
#define QORSIM_CONFIGURATIONCAPTURE_H

#include "cMachineRoot.h"
#include "sSandboxPlan.h"

#include <optional>
#include <string>

namespace qorsim {

// Adds the "*.ini" files of the registration and hardware registration directories and the names
// file to `plan`, and always the state directory. A registration of the installed PCI plug-in,
// which cannot work in a sandbox, names `pciPlugin` instead (by default the sandbox plug-in of
// qorsim's own build).
void captureConfiguration(cMachineRoot& machine, const std::optional<std::string>& pciPlugin,
                          sSandboxPlan& plan);

}  // namespace qorsim

#endif
