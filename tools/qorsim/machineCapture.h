// What qorsim capture and qorcapture share: everything the libraries read on a machine, planned
// as a sandbox.
#ifndef QORSIM_MACHINECAPTURE_H
#define QORSIM_MACHINECAPTURE_H

#include "sSandboxPlan.h"

#include <optional>
#include <string>

namespace qorsim {

struct sMachineCapture {
    sSandboxPlan plan;
    bool found = false;  // the machine has sys/bus/pci/devices/ or proc/driver/zu/
    int unreadable = 0;  // files that existed but could not be read, left out
};

// The machine at `root`: its sysfs PCI functions, the driver's device tree, the registration and
// model files and the names file. `pciPlugin` as for captureConfiguration().
sMachineCapture captureMachine(const std::string& root,
                               const std::optional<std::string>& pciPlugin);

// The lines that both programs write, after "PROGRAM: ".
std::string nothingToCaptureMessage(const std::string& root);
std::string leftOutMessage(const std::string& root, int unreadable);

}  // namespace qorsim

#endif
