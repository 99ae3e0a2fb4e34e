/*
 * Turns the command line into a capture that first gathers everything into a plan in memory and
 * then writes it out. One machine object serves all capture steps, so its count of unreadable
 * paths covers the whole run. The plan must be complete before the sandbox directory is prepared,
 * because writing is the last step.
 */
#include "captureCommand.h"

#include "cMachineRoot.h"
#include "cUsageError.h"
#include "configurationCapture.h"
#include "deviceTreeCapture.h"
#include "sandboxArguments.h"
#include "sandboxWriter.h"
#include "sysfsCapture.h"

#include <iostream>
#include <optional>

namespace qorsim {
namespace {

struct sCaptureArguments {
    std::string sandbox;
    std::string root = "/";
    std::optional<std::string> pciPlugin;
};

sCaptureArguments parseArguments(const std::vector<std::string>& arguments) {
    sCaptureArguments parsed;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (auto root = optionValue(arguments, i, "--root", "a directory")) {
            parsed.root = *root;
        } else if (auto plugin = optionValue(arguments, i, "--pci-plugin", "a path")) {
            parsed.pciPlugin = *plugin;
        } else if (arguments[i].size() > 1 && arguments[i][0] == '-') {
            // A lone "-" is too short for this branch and counts as the sandbox directory; "-x" is
            // refused.
            throw cUsageError("capture knows no option " + arguments[i]);
        } else {
            positional.push_back(arguments[i]);
        }
    }
    if (positional.size() != 1) throw cUsageError("capture needs one sandbox directory");
    parsed.sandbox = positional[0];
    return parsed;
}

}  // namespace

int runCapture(const std::vector<std::string>& arguments) {
    const sCaptureArguments parsed = parseArguments(arguments);
    cMachineRoot machine(parsed.root);
    sSandboxPlan plan;
    const bool hasSysfs = captureSysfs(machine, plan);
    const bool hasDeviceTree = captureDeviceTree(machine, plan);
    // Both captures have run by now, so a machine with only one of the two trees is still
    // captured.
    if (!hasSysfs && !hasDeviceTree) {
        std::cerr << "qorsim: " << parsed.root
                  << " has neither sys/bus/pci/devices/ nor proc/driver/zu/: nothing to capture\n";
        // Returning here leaves the sandbox directory untouched.
        return 1;
    }
    captureConfiguration(machine, parsed.pciPlugin, plan);
    prepareSandboxDirectory(parsed.sandbox);
    writeSandbox(parsed.sandbox, plan);
    // Files left out are reported but do not change the exit status.
    if (const int left = machine.unreadable())
        std::cerr << "qorsim: left out " << left << (left == 1 ? " file" : " files") << " of "
                  << parsed.root << " that could not be read\n";
    return 0;
}

}  // namespace qorsim
