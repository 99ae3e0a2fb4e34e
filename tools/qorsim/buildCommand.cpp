#include "buildCommand.h"

#include "busNumbering.h"
#include "cDescriptionError.h"
#include "configurationLayout.h"
#include "deviceTreeLayout.h"
#include "inputFiles.h"
#include "pluginPath.h"
#include "sandboxArguments.h"
#include "sandboxWriter.h"
#include "sysfsLayout.h"
#include "topologyReader.h"

#include <iostream>

namespace qorsim {
namespace {

// Checks the whole description and lays out every file; nothing is written yet.
sSandboxPlan planSandbox(const std::string& text, const sSandboxArguments& arguments) {
    sTopology topology = readTopology(parseDescription(text));
    if (arguments.models) {
        for (sNamedFile& file : readModelFiles(*arguments.models)) {
            for (const sNamedFile& given : topology.hardwareRegistration) {
                if (given.name == file.name)
                    throw cDescriptionError("hardwareRegistration",
                                            file.name + " is also in --models");
            }
            topology.hardwareRegistration.push_back(std::move(file));
        }
        topology.hasHardwareRegistration = true;
    }
    numberBuses(topology.pci);
    sSandboxPlan plan;
    if (topology.hasPci) planSysfs(topology.pci, plan);
    if (topology.hasDevices) planDeviceTree(topology.devices, plan);
    std::string pluginPath;
    if (topology.pciPlugin)
        pluginPath = arguments.pciPlugin ? *arguments.pciPlugin : defaultPciPluginPath();
    planConfiguration(topology, pluginPath, plan);
    return plan;
}

}  // namespace

int runBuild(const std::vector<std::string>& arguments) {
    const sSandboxArguments parsed = parseSandboxArguments("build", "a topology file", arguments);
    const std::string text = readInput(parsed.input);
    sSandboxPlan plan;
    try {
        plan = planSandbox(text, parsed);
    } catch (const cDescriptionError& error) {
        std::cerr << "qorsim: " << inputSourceName(parsed.input) << ": " << error.what() << "\n";
        return 2;
    }
    prepareSandboxDirectory(parsed.sandbox);
    writeSandbox(parsed.sandbox, plan);
    return 0;
}

}  // namespace qorsim
