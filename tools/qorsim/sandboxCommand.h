// What build and import share once their input is planned: a bad input is one line on standard
// error and nothing written; a good one is written into the (new or empty) sandbox directory.
#ifndef QORSIM_SANDBOXCOMMAND_H
#define QORSIM_SANDBOXCOMMAND_H

#include "inputFiles.h"
#include "sSandboxPlan.h"
#include "sandboxArguments.h"

#include <string>
#include <vector>

namespace qorsim {

// Lays out every file of the sandbox from the input text; throws cDescriptionError.
using tSandboxPlanner = sSandboxPlan (*)(const std::string& text,
                                         const sSandboxArguments& arguments);

// The arguments after `command`; `inputName` says what the input is ("a topology file"), `bound`
// how large it may be. Returns the exit status: 0 written, 2 a bad input; a bad command line, an
// input too large or a failure to write throws.
int runSandboxCommand(const std::string& command, const std::string& inputName,
                      const std::vector<std::string>& arguments, tInputBound bound,
                      tSandboxPlanner plan);

}  // namespace qorsim

#endif
