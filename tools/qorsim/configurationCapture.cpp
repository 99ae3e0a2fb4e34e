#include "configurationCapture.h"

#include "readLimits.h"
#include "registrationSetAside.h"
#include "sandboxDirectories.h"

#include <vector>

namespace qorsim {
namespace {

const char kNamesFile[] = "zuqorpci.ini";

// The "*.ini" files of `directory`, or nothing when the machine has no such directory.
std::vector<sPlannedFile> readIniFiles(cMachineRoot& machine, const std::string& directory,
                                       sSandboxPlan& plan) {
    std::vector<sPlannedFile> files;
    const auto names = machine.list(directory);
    if (!names) return files;
    plan.directories.push_back(directory);
    for (const std::string& name : *names) {
        if (!isRegistrationName(name)) continue;
        const std::string path = directory + "/" + name;
        if (std::optional<std::string> content = machine.read(path, kMostIniBytes))
            files.push_back({path, std::move(*content)});
    }
    return files;
}

}  // namespace

void captureConfiguration(cMachineRoot& machine, const std::optional<std::string>& pciPlugin,
                          sSandboxPlan& plan) {
    for (sPlannedFile& file : readIniFiles(machine, kRegistrationDirectory, plan))
        plan.files.push_back(std::move(file));
    for (sPlannedFile& file : readIniFiles(machine, kHardwareRegistrationDirectory, plan))
        plan.files.push_back(std::move(file));
    // Made even when the machine has none, as the PCI plug-in needs it; its lock is not copied.
    plan.directories.push_back(kStateDirectory);
    const std::string names = std::string(kStateDirectory) + "/" + kNamesFile;
    if (std::optional<std::string> content = machine.read(names, kMostIniBytes))
        plan.files.push_back({names, std::move(*content)});
    if (pciPlugin) setAsideRegistrations(plan, *pciPlugin);
}

}  // namespace qorsim
