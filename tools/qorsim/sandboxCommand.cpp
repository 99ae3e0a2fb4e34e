/*
 * Runs a sandbox command from its arguments to the written directory, with the planner passed in
 * as a function. Planning comes before the directory is prepared, so a description that the
 * planner refuses creates and changes nothing on disk.
 */
#include "sandboxCommand.h"

#include "cDescriptionError.h"
#include "registrationSetAside.h"
#include "sandboxWriter.h"

#include <iostream>

namespace qorsim {

int runSandboxCommand(const std::string& command, const std::string& inputName,
                      const std::vector<std::string>& arguments, tInputBound bound,
                      tSandboxPlanner plan) {
    const sSandboxArguments parsed = parseSandboxArguments(command, inputName, arguments);
    const std::string text = readInput(parsed.input, bound);
    sSandboxPlan sandbox;
    try {
        sandbox = plan(text, parsed);
    } catch (const cDescriptionError& error) {
        // Only the planner's cDescriptionError becomes status 2; other exceptions pass to the
        // caller.
        std::cerr << "qorsim: " << inputSourceName(parsed.input) << ": " << error.what() << "\n";
        return 2;
    }
    prepareSandboxDirectory(parsed.sandbox);
    writeSandbox(parsed.sandbox, sandbox);
    // Reached only once writeSandbox() has returned, so the messages speak of files that are in
    // place.
    for (const sSetAside& entry : sandbox.setAside)
        std::cerr << "qorsim: " << inputSourceName(parsed.input) << ": " << setAsideMessage(entry)
                  << "\n";
    return 0;
}

}  // namespace qorsim
