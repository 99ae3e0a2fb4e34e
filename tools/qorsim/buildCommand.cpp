#include "buildCommand.h"

#include "busNumbering.h"
#include "cDescriptionError.h"
#include "cUsageError.h"
#include "configurationLayout.h"
#include "deviceTreeLayout.h"
#include "pluginPath.h"
#include "sandboxWriter.h"
#include "sysfsLayout.h"
#include "topologyReader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

namespace qorsim {
namespace {

struct sBuildArguments {
    std::string topology;
    std::string sandbox;
    std::optional<std::string> pciPlugin;
};

sBuildArguments parseArguments(const std::vector<std::string>& arguments) {
    sBuildArguments parsed;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--pci-plugin") {
            if (i + 1 == arguments.size()) throw cUsageError("--pci-plugin needs a path");
            parsed.pciPlugin = arguments[++i];
        } else if (argument.rfind("--pci-plugin=", 0) == 0) {
            parsed.pciPlugin = argument.substr(std::strlen("--pci-plugin="));
        } else if (argument.size() > 1 && argument[0] == '-') {
            throw cUsageError("build knows no option " + argument);
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2)
        throw cUsageError("build needs a topology file (or -) and a sandbox directory");
    if (parsed.pciPlugin && parsed.pciPlugin->empty())
        throw cUsageError("--pci-plugin needs a path");
    parsed.topology = positional[0];
    parsed.sandbox = positional[1];
    return parsed;
}

std::string readInput(const std::string& source) {
    std::ostringstream text;
    if (source == "-") {
        text << std::cin.rdbuf();
        if (std::cin.bad()) throw cUsageError("cannot read the standard input");
        return text.str();
    }
    std::ifstream file(source, std::ios::binary);
    if (!file) throw cUsageError("cannot read " + source + ": " + std::strerror(errno));
    text << file.rdbuf();
    return text.str();
}

// Checks the whole description and lays out every file; nothing is written yet.
sSandboxPlan planSandbox(const std::string& text, const sBuildArguments& arguments) {
    sTopology topology = readTopology(parseDescription(text));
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
    const sBuildArguments parsed = parseArguments(arguments);
    const std::string text = readInput(parsed.topology);
    sSandboxPlan plan;
    try {
        plan = planSandbox(text, parsed);
    } catch (const cDescriptionError& error) {
        const std::string source = parsed.topology == "-" ? "standard input" : parsed.topology;
        std::cerr << "qorsim: " << source << ": " << error.what() << "\n";
        return 2;
    }
    prepareSandboxDirectory(parsed.sandbox);
    writeSandbox(parsed.sandbox, plan);
    return 0;
}

}  // namespace qorsim
