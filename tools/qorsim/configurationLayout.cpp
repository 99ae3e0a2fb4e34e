/*
 * Adds the configuration files of a topology to a sandbox plan, each group only when the topology
 * asks for it.
 */
#include "configurationLayout.h"

#include "registrationSetAside.h"
#include "sandboxDirectories.h"
#include "topologyReader.h"

namespace qorsim {
namespace {

void planFiles(const std::string& directory, const std::vector<sNamedFile>& files,
               sSandboxPlan& plan) {
    // Planned even when `files` is empty, so a topology can ask for an empty directory.
    plan.directories.push_back(directory);
    for (const sNamedFile& file : files)
        plan.files.push_back({directory + "/" + file.name, file.content});
}

}  // namespace

void planConfiguration(const sTopology& topology, const std::string& pciPluginPath,
                       sSandboxPlan& plan) {
    // `pciPlugin` alone is enough to plan the directory, since the plug-in's own registration file
    // has to lie in it.
    if (topology.pciPlugin || topology.hasRegistrations) {
        planFiles(kRegistrationDirectory, topology.registrations, plan);
        if (topology.pciPlugin)
            plan.files.push_back(
                {std::string(kRegistrationDirectory) + "/" + kPciPluginRegistration,
                 pciPluginRegistration(pciPluginPath)});
    }
    if (topology.hasHardwareRegistration)
        planFiles(kHardwareRegistrationDirectory, topology.hardwareRegistration, plan);
    if (topology.stateDirectory) planFiles(kStateDirectory, topology.state, plan);
}

}  // namespace qorsim
