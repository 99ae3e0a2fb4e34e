/*
 * Lays out the driver's device tree in the plan, with both property directories for each device,
 * whether or not it has properties.
 */
#include "deviceTreeLayout.h"

namespace qorsim {

void planDeviceTree(const std::vector<sDriverDevice>& devices, sSandboxPlan& plan) {
    const std::string root = "proc/driver/zu";
    // Added before the loop, so that an empty device list still gives the tree its root.
    plan.directories.push_back(root);
    for (const sDriverDevice& device : devices) {
        // Pointers spare a copy of the property lists; they stay valid as `devices` outlives the
        // loop.
        const std::pair<const char*, const std::vector<sNamedFile>*> kinds[] = {
            {"deviceProperties", &device.deviceProperties},
            {"busProperties", &device.busProperties},
        };
        for (const auto& [kind, properties] : kinds) {
            const std::string directory = root + "/" + device.name + "/" + kind;
            plan.directories.push_back(directory);
            for (const sNamedFile& property : *properties)
                plan.files.push_back({directory + "/" + property.name, property.content});
        }
    }
}

}  // namespace qorsim
