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
// file to `plan`, and always the state directory. With `pciPlugin`, for a sandbox to be replayed
// at once, the registrations are set aside as data and `pciPlugin` registered in their place
// (setAsideRegistrations()); without, they are kept byte for byte, to be set aside where the
// capture is replayed.
void captureConfiguration(cMachineRoot& machine, const std::optional<std::string>& pciPlugin,
                          sSandboxPlan& plan);

}  // namespace qorsim

#endif
