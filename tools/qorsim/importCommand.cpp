#include "importCommand.h"

#include "busNesting.h"
#include "cUsageError.h"
#include "captureArchive.h"
#include "configDecoder.h"
#include "configurationLayout.h"
#include "inputFiles.h"
#include "lspciDump.h"
#include "pluginPath.h"
#include "sandboxCommand.h"
#include "sysfsLayout.h"

namespace qorsim {
namespace {

// The machine of the dump with the PCI plug-in's registration and state directory, so that the
// sandbox flavor lists it at once; nothing is written yet.
sSandboxPlan planImport(const std::string& text, const sSandboxArguments& arguments) {
    const std::string pluginPath =
        arguments.pciPlugin ? *arguments.pciPlugin : defaultPciPluginPath();
    // A capture archive (what qorcapture writes) is told from a dump, which is text, by its gzip
    // header, whatever its name.
    if (looksGzipped(text)) {
        if (arguments.models || arguments.sysfsLayoutGiven)
            throw cUsageError(
                "--models and --sysfs-layout are for lspci dumps; a capture "
                "archive holds the machine's own files");
        return planOfCaptureArchive(text, pluginPath);
    }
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
    planSysfs(topology.pci, plan, arguments.sysfsLayout);
    planConfiguration(topology, pluginPath, plan);
    return plan;
}

// A capture archive unpacks to at most kMostArchiveBytes, and compressed it is smaller still.
sInputBound importBound(const std::string& start) {
    if (looksGzipped(start)) return {kMostArchiveBytes, "capture archive"};
    return {kMostInputBytes, "lspci dump"};
}

}  // namespace

int runImport(const std::vector<std::string>& arguments) {
    return runSandboxCommand("import", "a dump file", arguments, importBound, planImport);
}

}  // namespace qorsim
