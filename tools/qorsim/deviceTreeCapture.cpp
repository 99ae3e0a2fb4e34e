/*
 * Walks the driver's tree from devices through their two property directories to single files,
 * adding each directory to the plan before its contents.
 */
#include "deviceTreeCapture.h"

#include "readLimits.h"

#include <string>

namespace qorsim {

bool captureDeviceTree(cMachineRoot& machine, sSandboxPlan& plan) {
    const std::string root = "proc/driver/zu";
    const auto devices = machine.list(root);
    if (!devices) return false;
    plan.directories.push_back(root);
    for (const std::string& device : *devices) {
        // Skips an entry that is no directory or whose link leads out of the root.
        if (!machine.directory(root + "/" + device)) continue;
        plan.directories.push_back(root + "/" + device);
        for (const char* kind : {"deviceProperties", "busProperties"}) {
            const std::string directory = root + "/" + device + "/" + kind;
            const auto properties = machine.list(directory);
            if (!properties) continue;
            plan.directories.push_back(directory);
            for (const std::string& property : *properties) {
                const std::string path = directory + "/" + property;
                // A property that cannot be read is left out and the walk goes on.
                if (std::optional<std::string> content = machine.read(path, kMostTextBytes))
                    plan.files.push_back({path, std::move(*content)});
            }
        }
    }
    return true;
}

}  // namespace qorsim
