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
// file to `plan`, and always the state directory. With `pciPlugin`, a registration of the
// installed PCI plug-in, which cannot work in a sandbox, names it instead; without, every
// registration is kept byte for byte, to be pointed at a plug-in when it is replayed.
void captureConfiguration(cMachineRoot& machine, const std::optional<std::string>& pciPlugin,
                          sSandboxPlan& plan);

}  // namespace qorsim

#endif
