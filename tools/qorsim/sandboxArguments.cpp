/*
 * Sorts a command line into options and two positional arguments. The loop offers each argument to
 * optionValue() once per known option until one takes it; what is left is an unknown option, which
 * is refused, or a positional argument.
 */
#include "sandboxArguments.h"

#include "cUsageError.h"

namespace qorsim {

std::optional<std::string> optionValue(const std::vector<std::string>& arguments, std::size_t& i,
                                       const std::string& name, const char* what) {
    const std::string& argument = arguments[i];
    std::optional<std::string> value;
    if (argument == name) {
        if (i + 1 == arguments.size()) throw cUsageError(name + " needs " + what);
        // Moves the caller's index too, so its loop does not see the value again as an argument.
        // The value may begin with a dash.
        value = arguments[++i];
    } else if (argument.rfind(name + "=", 0) == 0) {
        // The '=' in the prefix keeps "--modelsX" from matching "--models"; "--models=a=b" gives
        // "a=b".
        value = argument.substr(name.size() + 1);
    } else {
        return std::nullopt;
    }
    // Catches both "--models=" and an empty argument after "--models".
    if (value->empty()) throw cUsageError(name + " needs " + what);
    return value;
}

sSandboxArguments parseSandboxArguments(const std::string& command, const std::string& inputName,
                                        const std::vector<std::string>& arguments) {
    sSandboxArguments parsed;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // A call that does not match leaves i alone, so the next one tests the same argument. When
        // an option is repeated, the last value wins.
        if (auto plugin = optionValue(arguments, i, "--pci-plugin", "a path")) {
            parsed.pciPlugin = *plugin;
        } else if (auto models = optionValue(arguments, i, "--models", "a directory")) {
            parsed.models = *models;
        } else if (auto layout = optionValue(arguments, i, "--sysfs-layout", "nested or plain")) {
            if (*layout != "nested" && *layout != "plain")
                throw cUsageError("--sysfs-layout is nested or plain, not " + *layout);
            parsed.sysfsLayout = *layout == "plain" ? eSysfsLayout::kPlain : eSysfsLayout::kNested;
            // Tells an explicit "nested" from the default, which has the same value.
            parsed.sysfsLayoutGiven = true;
        } else if (arguments[i].size() > 1 && arguments[i][0] == '-') {
            // A lone "-" is too short for this branch and becomes a positional argument, the input
            // or the sandbox directory.
            throw cUsageError(command + " knows no option " + arguments[i]);
        } else {
            positional.push_back(arguments[i]);
        }
    }
    if (positional.size() != 2)
        throw cUsageError(command + " needs " + inputName + " (or -) and a sandbox directory");
    parsed.input = positional[0];
    parsed.sandbox = positional[1];
    return parsed;
}

std::string inputSourceName(const std::string& input) {
    return input == "-" ? "standard input" : input;
}

}  // namespace qorsim
