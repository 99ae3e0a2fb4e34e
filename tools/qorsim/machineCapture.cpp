/*
 * Fills one plan from a machine root by handing the same machine object to each collector in turn.
 * That object's count of unreadable files and its notes are taken last, so that they cover all the
 * collectors.
 */
#include "machineCapture.h"

#include "cMachineRoot.h"
#include "configurationCapture.h"
#include "deviceTreeCapture.h"
#include "sysfsCapture.h"

namespace qorsim {

sMachineCapture captureMachine(const std::string& root,
                               const std::optional<std::string>& pciPlugin) {
    cMachineRoot machine(root);
    sMachineCapture capture;
    const bool hasSysfs = captureSysfs(machine, capture.plan);
    // Called whatever the sysfs result was; joining both calls with || would skip this one.
    const bool hasDeviceTree = captureDeviceTree(machine, capture.plan);
    capture.found = hasSysfs || hasDeviceTree;
    if (capture.found) captureConfiguration(machine, pciPlugin, capture.plan);
    capture.unreadable = machine.unreadable();
    capture.notes = machine.notes();
    return capture;
}

std::string nothingToCaptureMessage(const std::string& root) {
    return root + " has neither sys/bus/pci/devices/ nor proc/driver/zu/: nothing to capture";
}

std::vector<std::string> captureDiagnostics(const std::string& root,
                                            const sMachineCapture& capture) {
    std::vector<std::string> lines = capture.notes;
    // A count of 0 is false and adds no line.
    if (const int count = capture.unreadable)
        lines.push_back("left out " + std::to_string(count) + (count == 1 ? " file" : " files") +
                        " of " + root + " that could not be read");
    return lines;
}

}  // namespace qorsim
