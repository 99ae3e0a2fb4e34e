#include "sysfsCapture.h"

#include "readLimits.h"

#include <filesystem>
#include <set>
#include <string>

namespace qorsim {
namespace {

const char* const kDevices = "sys/bus/pci/devices";
const char* const kFunctionDirectories = "sys/devices/";

// What the bridge library reads of a function, then what lspci needs to draw the same tree.
// Nothing else: other sysfs files are large, or block, or act on being read.
const char* const kFunctionFiles[] = {
    "vendor",
    "device",
    "subsystem_vendor",
    "subsystem_device",
    "class",
    "config",
    "secondary_bus_number",
    "current_link_width",
    "current_link_speed",
    "max_link_width",
    "max_link_speed",
    "revision",
    "irq",
    "resource",
    "subordinate_bus_number",
};

}  // namespace

bool captureSysfs(cMachineRoot& machine, sSandboxPlan& plan) {
    const auto entries = machine.list(kDevices);
    if (!entries) return false;
    plan.directories.push_back(kDevices);
    std::set<std::string> copied;
    for (const std::string& name : *entries) {
        const std::string entry = std::string(kDevices) + "/" + name;
        const std::optional<std::string> directory = machine.directory(entry);
        // An entry is a link into the device tree, or in a hand-made tree the directory itself.
        if (!directory || (*directory != entry && directory->rfind(kFunctionDirectories, 0) != 0))
            continue;
        if (*directory != entry)
            plan.links.push_back(
                {entry, std::filesystem::path(*directory).lexically_relative(kDevices).string()});
        if (!copied.insert(*directory).second) continue;
        plan.directories.push_back(*directory);
        for (const char* file : kFunctionFiles) {
            const std::string path = *directory + "/" + file;
            const std::size_t limit =
                std::string(file) == "config" ? kMostConfigBytes : kMostTextBytes;
            if (std::optional<std::string> content = machine.read(path, limit))
                plan.files.push_back({path, std::move(*content)});
        }
    }
    return true;
}

}  // namespace qorsim
