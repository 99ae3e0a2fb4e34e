/*
 * Parses the command line, captures the machine below the root, and only then prepares and writes
 * the sandbox directory. A machine with nothing to capture therefore ends the run with status 1
 * before that directory is touched. Messages go to standard error; those on registrations set
 * aside and the diagnostics follow the writing, so a write that throws prints neither.
 */
#include "captureCommand.h"

#include "cUsageError.h"
#include "machineCapture.h"
#include "pluginPath.h"
#include "registrationSetAside.h"
#include "sandboxArguments.h"
#include "sandboxWriter.h"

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
            // Left empty when the option is absent, which makes runCapture() fall back to
            // defaultPciPluginPath().
            parsed.pciPlugin = *plugin;
        } else if (arguments[i].size() > 1 && arguments[i][0] == '-') {
            // A lone "-" is one character long, so it does not reach this throw and counts as
            // positional.
            throw cUsageError("capture knows no option " + arguments[i]);
        } else {
            positional.push_back(arguments[i]);
        }
    }
    // None is refused as well as two or more.
    if (positional.size() != 1) throw cUsageError("capture needs one sandbox directory");
    parsed.sandbox = positional[0];
    return parsed;
}

}  // namespace

int runCapture(const std::vector<std::string>& arguments) {
    const sCaptureArguments parsed = parseArguments(arguments);
    // A sandbox directory is replayed by this build, so the machine's registrations are set
    // aside and this build's sandbox plug-in registered at once; a capture archive keeps them
    // as they are until it is imported.
    const sMachineCapture capture =
        captureMachine(parsed.root, parsed.pciPlugin ? *parsed.pciPlugin : defaultPciPluginPath());
    if (!capture.found) {
        std::cerr << "qorsim: " << nothingToCaptureMessage(parsed.root) << "\n";
        return 1;
    }
    prepareSandboxDirectory(parsed.sandbox);
    writeSandbox(parsed.sandbox, capture.plan);
    for (const sSetAside& entry : capture.plan.setAside)
        std::cerr << "qorsim: " << parsed.root << ": " << setAsideMessage(entry) << "\n";
    for (const std::string& line : captureDiagnostics(parsed.root, capture))
        std::cerr << "qorsim: " << line << "\n";
    return 0;
}

}  // namespace qorsim
