// The kernel driver's device tree of a machine: proc/driver/zu/NAME/{device,bus}Properties/PROP.
#ifndef QORSIM_DEVICETREECAPTURE_H
#define QORSIM_DEVICETREECAPTURE_H

#include "cMachineRoot.h"
#include "sSandboxPlan.h"

namespace qorsim {

// Adds every device's property files to `plan`, as raw bytes. False when the machine has no
// proc/driver/zu/.
bool captureDeviceTree(cMachineRoot& machine, sSandboxPlan& plan);

}  // namespace qorsim

#endif
