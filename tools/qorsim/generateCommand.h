// qorsim generate --boxes N [--fanout F] [--root-bus B] [identifier and link options]
#ifndef QORSIM_GENERATECOMMAND_H
#define QORSIM_GENERATECOMMAND_H

#include <string>
#include <vector>

namespace qorsim {

// The arguments after "generate"; prints the description on standard output. Returns the exit
// status; a command line that cannot be followed throws cUsageError.
int runGenerate(const std::vector<std::string>& arguments);

}  // namespace qorsim

#endif
