/*
 * Builds a sandbox from a topology description. runBuild() hands runSandboxCommand() two
 * callbacks: the bound for the input and planSandbox(), which turns the text into a plan. There
 * the topology is completed first, with model files and bus numbers, and then the layout functions
 * add to one plan in turn.
 */
#include "buildCommand.h"

#include "busNumbering.h"
#include "cDescriptionError.h"
#include "configurationLayout.h"
#include "deviceTreeLayout.h"
#include "inputFiles.h"
#include "pluginPath.h"
#include "sandboxCommand.h"
#include "sysfsLayout.h"
#include "topologyReader.h"

namespace qorsim {
namespace {

// Checks the whole description and lays out every file; nothing is written yet.
sSandboxPlan planSandbox(const std::string& text, const sSandboxArguments& arguments) {
    sTopology topology = readTopology(parseDescription(text));
    if (arguments.models) {
        for (sNamedFile& file : readModelFiles(*arguments.models)) {
            for (const sNamedFile& given : topology.hardwareRegistration) {
                // The list grows as files are added, so this also catches two model files of one
                // name.
                if (given.name == file.name)
                    throw cDescriptionError("hardwareRegistration",
                                            file.name + " is also in --models");
            }
            topology.hardwareRegistration.push_back(std::move(file));
        }
        // Set even when the directory yielded no files.
        topology.hasHardwareRegistration = true;
    }
    // Changes the tree in place, so it has to precede planSysfs(), which gets the same tree.
    numberBuses(topology.pci);
    sSandboxPlan plan;
    if (topology.hasPci) planSysfs(topology.pci, plan, arguments.sysfsLayout);
    if (topology.hasDevices) planDeviceTree(topology.devices, plan);
    std::string pluginPath;
    // Without a PCI plug-in in the topology the path stays empty, even if --pci-plugin was given.
    if (topology.pciPlugin)
        pluginPath = arguments.pciPlugin ? *arguments.pciPlugin : defaultPciPluginPath();
    planConfiguration(topology, pluginPath, plan);
    return plan;
}

sInputBound descriptionBound(const std::string&) {
    return {kMostInputBytes, "topology description"};
}

}  // namespace

int runBuild(const std::vector<std::string>& arguments) {
    return runSandboxCommand("build", "a topology file", arguments, descriptionBound, planSandbox);
}

}  // namespace qorsim
