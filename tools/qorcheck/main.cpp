// qorcheck: examines this machine as the device manager and its PCI plug-in do, and says for
// every device they would leave out why, and what to do.
#include "checks.h"
#include "commandLine.h"
#include "humanText.h"
#include "report.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

using tCheck = void (*)(const qorcheck::sCheckOptions&, qorcheck::cFindings&);

struct sCheck {
    const char* name;
    tCheck run;
    bool forModels;  // runs with --models too
};

// In the order in which the libraries meet each of these.
const sCheck kChecks[] = {
    {"machine", qorcheck::checkMachine, false},
    {"bridge-library", qorcheck::checkBridgeLibrary, false},
    {"registration", qorcheck::checkRegistration, false},
    {"model", qorcheck::checkModels, true},
    {"discovery", qorcheck::checkDiscovery, true},
    {"state", qorcheck::checkState, false},
    {"driver", qorcheck::checkDriver, false},
};

// A check that fails of itself says so, and the others still run.
void runCheck(const sCheck& check, const qorcheck::sCheckOptions& options,
              qorcheck::cFindings& findings) {
    std::string failure;
    try {
        check.run(options, findings);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an unknown exception";
    }
    qorcheck::sFinding finding;
    finding.severity = qorcheck::eSeverity::kError;
    finding.check = check.name;
    finding.message = "the check could not finish: " + failure;
    finding.advice = "report this as a fault of qorcheck";
    findings.add(finding);
}

}  // namespace

int main(int argc, char** argv) {
    qorcheck::sOptions options;
    try {
        options = qorcheck::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const qorcheck::cUsageError& error) {
        std::cerr << "qorcheck: " << qorls::humanText(error.what()) << "\n\n" << qorcheck::kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << qorcheck::kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "qorcheck " << ZUQOR_VERSION << '\n';
        return 0;
    }

    qorcheck::sCheckOptions checkOptions;
    checkOptions.modelsDirectory = options.modelsDirectory;
    qorcheck::cFindings findings;
    for (const sCheck& check : kChecks) {
        if (options.modelsDirectory.empty() || check.forModels) {
            runCheck(check, checkOptions, findings);
        }
    }

    if (options.json) {
        qorcheck::writeJson(std::cout, findings, options.verbose);
    } else {
        qorcheck::writeText(std::cout, findings, options.verbose);
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "qorcheck: writing the output failed\n";
        return 1;
    }
    return findings.hasError() ? 1 : 0;
}
