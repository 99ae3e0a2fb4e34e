// What qorsim capture and qorcapture share: everything the libraries read on a machine, planned
// as a sandbox.
#ifndef QORSIM_MACHINECAPTURE_H
#define QORSIM_MACHINECAPTURE_H

#include "sSandboxPlan.h"

#include <optional>
#include <string>
#include <vector>

namespace qorsim {

struct sMachineCapture {
    sSandboxPlan plan;
    bool found = false;  // the machine has sys/bus/pci/devices/ or proc/driver/zu/
    int unreadable = 0;  // files that existed but could not be read, left out
    // One line for each file cut to its limit (readLimits.h) or left out for being no regular
    // file.
    std::vector<std::string> notes;
};

// The machine at `root`: its sysfs PCI functions, the driver's device tree, the registration and
// model files and the names file. `pciPlugin` as for captureConfiguration().
sMachineCapture captureMachine(const std::string& root,
                               const std::optional<std::string>& pciPlugin);

// The lines that both programs write, after "PROGRAM: ".
std::string nothingToCaptureMessage(const std::string& root);
// The notes of `capture`, then how many files of `root` could not be read, when any.
std::vector<std::string> captureDiagnostics(const std::string& root,
                                            const sMachineCapture& capture);

}  // namespace qorsim

#endif
