/*
 * Turns the program's arguments into an sOptions, one by one from left to right, and holds the
 * help text. The caller must leave out the program's name, since it would be refused as an unknown
 * argument. Anything that cannot be followed throws cUsageError, so a returned sOptions comes from
 * a command line understood in full.
 */
#include "commandLine.h"

namespace qorcheck {

const char kUsage[] =
    "Usage: qorcheck [options]\n"
    "Examines this machine as the device manager and its PCI plug-in do, and says for every\n"
    "device that they would leave out why, and what to do.\n"
    "\n"
    "  -v, --verbose    also the outcomes that went as they should\n"
    "      --json       the findings as one JSON document (format version 1)\n"
    "      --models DIR check the model files of DIR instead of the installed ones, and only\n"
    "                   the models and what this machine's bridges make of them\n"
    "  -h, --help       this text\n"
    "      --version    the version of qorcheck\n"
    "\n"
    "Exit status: 0 no error found, 1 an error found, 2 a bad command line.\n";

sOptions parseCommandLine(const std::vector<std::string>& arguments) {
    sOptions options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "-v" || argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--models" || argument.rfind("--models=", 0) == 0) {
            std::string directory;
            if (argument == "--models") {
                if (index + 1 == arguments.size()) {
                    throw cUsageError("--models needs a directory");
                }
                // The value is the next argument as it stands; advancing index keeps the loop from
                // reading it again as an option.
                directory = arguments[++index];
            } else {
                directory = argument.substr(std::string("--models=").size());
            }
            // Refusing "--models=" keeps an empty modelsDirectory free to mean "not given", on
            // which the next test relies.
            if (directory.empty()) throw cUsageError("--models needs a directory");
            if (!options.modelsDirectory.empty()) throw cUsageError("--models given twice");
            options.modelsDirectory = directory;
        } else {
            throw cUsageError("unknown argument '" + argument + "'");
        }
    }
    return options;
}

}  // namespace qorcheck
