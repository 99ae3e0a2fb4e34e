// The command line of qorcheck.
#ifndef ZUQOR_TOOLS_QORCHECK_COMMANDLINE_H
#define ZUQOR_TOOLS_QORCHECK_COMMANDLINE_H

#include <stdexcept>
#include <string>
#include <vector>

namespace qorcheck {

// A command line that qorcheck cannot follow.
class cUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct sOptions {
    bool json = false;
    bool verbose = false;         // the sound notes too
    std::string modelsDirectory;  // --models DIR; empty for the installed model files
    bool help = false;
    bool version = false;
};

// Throws cUsageError.
sOptions parseCommandLine(const std::vector<std::string>& arguments);

extern const char kUsage[];

}  // namespace qorcheck

#endif
