#include "importCommand.h"

#include "busNesting.h"
#include "cDescriptionError.h"
#include "configDecoder.h"
#include "configurationLayout.h"
#include "inputFiles.h"
#include "lspciDump.h"
#include "pluginPath.h"
#include "sandboxArguments.h"
#include "sandboxWriter.h"
#include "sysfsLayout.h"

#include <iostream>

namespace qorsim {
namespace {

// The machine of the dump with the PCI plug-in's registration and state directory, so that the
// sandbox flavor lists it at once; nothing is written yet.
sSandboxPlan planImport(const std::string& text, const sSandboxArguments& arguments) {
    std::vector<sPciFunction> functions;
    for (const sDumpedFunction& dumped : parseLspciDump(text)) {
        sPciFunction function = decodeConfigSpace(dumped.config);
        function.where = "line " + std::to_string(dumped.line);
        function.domain = dumped.domain;
        function.bus = dumped.bus;
        function.device = dumped.device;
        function.function = dumped.function;
        functions.push_back(std::move(function));
    }
    sTopology topology;
    topology.hasPci = true;
    topology.pci = nestByBuses(std::move(functions));
    topology.pciPlugin = true;
    if (arguments.models) {
        topology.hardwareRegistration = readModelFiles(*arguments.models);
        topology.hasHardwareRegistration = true;
    }
    sSandboxPlan plan;
    planSysfs(topology.pci, plan);
    planConfiguration(topology, arguments.pciPlugin ? *arguments.pciPlugin : defaultPciPluginPath(),
                      plan);
    return plan;
}

}  // namespace

int runImport(const std::vector<std::string>& arguments) {
    const sSandboxArguments parsed = parseSandboxArguments("import", "a dump file", arguments);
    const std::string text = readInput(parsed.input);
    sSandboxPlan plan;
    try {
        plan = planImport(text, parsed);
    } catch (const cDescriptionError& error) {
        std::cerr << "qorsim: " << inputSourceName(parsed.input) << ": " << error.what() << "\n";
        return 2;
    }
    prepareSandboxDirectory(parsed.sandbox);
    writeSandbox(parsed.sandbox, plan);
    return 0;
}

}  // namespace qorsim
