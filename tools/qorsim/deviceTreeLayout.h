// The kernel driver's device tree of a sandbox: proc/driver/zu/NAME/{device,bus}Properties/PROP.
#ifndef QORSIM_DEVICETREELAYOUT_H
#define QORSIM_DEVICETREELAYOUT_H

#include "sSandboxPlan.h"
#include "sTopology.h"

#include <vector>

namespace qorsim {

void planDeviceTree(const std::vector<sDriverDevice>& devices, sSandboxPlan& plan);

}  // namespace qorsim

#endif
