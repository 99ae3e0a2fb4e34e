// The command line that build and import share: an input (a file or - for standard input), a
// sandbox directory, and the options --pci-plugin PATH, --models DIR and --sysfs-layout LAYOUT.
#ifndef QORSIM_SANDBOXARGUMENTS_H
#define QORSIM_SANDBOXARGUMENTS_H

#include "sysfsLayout.h"

#include <optional>
#include <string>
#include <vector>

namespace qorsim {

struct sSandboxArguments {
    std::string input;
    std::string sandbox;
    std::optional<std::string> pciPlugin;
    std::optional<std::string> models;  // a directory of hardware registration files to copy
    eSysfsLayout sysfsLayout = eSysfsLayout::kNested;
    bool sysfsLayoutGiven = false;
};

// The value of `--name VALUE` or `--name=VALUE` at arguments[i] (i then stands on the value), or
// nullopt for another argument; an empty value is a cUsageError that says the option needs `what`.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, std::size_t& i,
                                       const std::string& name, const char* what);

// The arguments after `command`; `inputName` says what the input is ("a topology file") for the
// message of a missing one. Throws cUsageError.
sSandboxArguments parseSandboxArguments(const std::string& command, const std::string& inputName,
                                        const std::vector<std::string>& arguments);

// How messages name the input: its path, or "standard input" for -.
std::string inputSourceName(const std::string& input);

}  // namespace qorsim

#endif
