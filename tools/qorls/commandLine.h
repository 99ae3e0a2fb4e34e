// The command line of qorls.
#ifndef QORLS_COMMANDLINE_H
#define QORLS_COMMANDLINE_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qorls {

// A command line that qorls cannot follow.
class cUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class eOutput { tree, list, records, json, dot, openMetrics };

// Which devices to show. A device is shown when it matches one of `devices` (or there are none)
// and `model` and `category` where given.
struct sSelectionOptions {
    std::vector<std::string> devices;     // operands and -s: names or PCI addresses
    std::optional<std::string> model;     // --model: a shell pattern for the whole model name
    std::optional<std::string> category;  // --category: a category name or number

    bool any() const { return !devices.empty() || model || category; }
};

struct sOptions {
    eOutput output = eOutput::tree;
    int verbosity = 0;         // each -v raises the detail of the output
    bool ascii = false;        // plain ASCII tree lines even on a terminal
    bool headings = true;      // --no-headings: the list without its heading line
    bool compactJson = false;  // --json=short: one line
    sSelectionOptions selection;
    std::optional<double> watchSeconds;     // --watch: the interval between sessions
    std::optional<std::string> outputFile;  // -o: written whole or not at all
    std::optional<std::string> root;        // --root: the sandbox to list
    bool help = false;
    bool version = false;
};

// Follows getopt_long's conventions: bundled short options, "--option=value", "--" before
// operands. Throws cUsageError.
sOptions parseCommandLine(const std::vector<std::string>& arguments);

// The usage text; `sandbox` adds what only the sandbox flavor takes.
std::string usageText(bool sandbox);

}  // namespace qorls

#endif
