// The part of a machine's sysfs PCI tree that the bridge library and lspci read.
#ifndef QORSIM_SYSFSCAPTURE_H
#define QORSIM_SYSFSCAPTURE_H

#include "cMachineRoot.h"
#include "sSandboxPlan.h"

namespace qorsim {

// Adds every function of sys/bus/pci/devices/ to `plan`: its directory at the same place below
// the root, the files the readers use that it has, and its link. False when the machine has no
// sys/bus/pci/devices/.
bool captureSysfs(cMachineRoot& machine, sSandboxPlan& plan);

}  // namespace qorsim

#endif
