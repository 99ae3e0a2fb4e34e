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

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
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
    std::optional<std::string> models;  // a directory of hardware registration files to copy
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
        } else if (argument == "--models") {
            if (i + 1 == arguments.size()) throw cUsageError("--models needs a directory");
            parsed.models = arguments[++i];
        } else if (argument.rfind("--models=", 0) == 0) {
            parsed.models = argument.substr(std::strlen("--models="));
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
    if (parsed.models && parsed.models->empty()) throw cUsageError("--models needs a directory");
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

// The "*.ini" files of the directory, in name order, as hardware registration files.
std::vector<sNamedFile> readModelFiles(const std::string& directory) {
    std::error_code error;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.path().extension() == ".ini" && entry.is_regular_file())
            paths.push_back(entry.path());
    }
    if (error) throw cUsageError("cannot list " + directory + ": " + error.message());
    std::sort(paths.begin(), paths.end());
    std::vector<sNamedFile> files;
    for (const auto& path : paths)
        files.push_back({path.filename().string(), readInput(path.string())});
    return files;
}

// Checks the whole description and lays out every file; nothing is written yet.
sSandboxPlan planSandbox(const std::string& text, const sBuildArguments& arguments) {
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
