// The configuration files of a sandbox: plug-in registrations, hardware registrations and the
// PCI plug-in's state directory.
#ifndef QORSIM_CONFIGURATIONLAYOUT_H
#define QORSIM_CONFIGURATIONLAYOUT_H

#include "sSandboxPlan.h"
#include "sTopology.h"

#include <string>

namespace qorsim {

// `pciPluginPath` is what the PCI plug-in's registration file names, when the topology asks for
// that file.
void planConfiguration(const sTopology& topology, const std::string& pciPluginPath,
                       sSandboxPlan& plan);

}  // namespace qorsim

#endif
