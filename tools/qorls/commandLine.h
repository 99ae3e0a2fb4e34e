// The command line of qorls.
#ifndef QORLS_COMMANDLINE_H
#define QORLS_COMMANDLINE_H

#include <cstdint>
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

enum class eOutput { tree, list, verbose, json, dot };

struct sOptions {
    eOutput output = eOutput::tree;
    bool ascii = false;                    // plain ASCII tree lines even on a terminal
    std::optional<std::int32_t> selected;  // -s: the device handle of BB:DD.F
    bool help = false;
    bool version = false;
};

// Throws cUsageError.
sOptions parseCommandLine(const std::vector<std::string>& arguments);

// The device handle of "BB:DD.F" (hexadecimal; device up to 1f, function up to 7), if well formed.
std::optional<std::int32_t> parseAddress(const std::string& text);

extern const char kUsage[];

}  // namespace qorls

#endif
