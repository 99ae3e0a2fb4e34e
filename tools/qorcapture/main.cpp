// qorcapture: writes what the device manager and its PCI plug-in read on this machine into one
// gzip-compressed tar archive, to attach to a bug report; qorsim import replays it anywhere.
#include "cUsageError.h"
#include "captureArchive.h"
#include "machineCapture.h"
#include "outputFile.h"
#include "sandboxArguments.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The exit statuses listed here are those that run and main return, so they must change together.
const char* const kUsage =
    "Usage: qorcapture FILE.tar.gz [--root ROOT]\n"
    "Writes what the zuqor libraries read on the machine at ROOT (default /) into the\n"
    "gzip-compressed tar archive FILE (- is standard output; a file is replaced whole, a\n"
    "device, FIFO or link of yours or root's is written through): the sysfs PCI functions'\n"
    "identifier, config, bus and link files, the kernel driver's device tree, the plug-in\n"
    "registrations and model files as they stand, and the PCI plug-in's names file.\n"
    "Run as root, it captures the whole config space of every function.\n"
    "\n"
    "Exit status: 0 written, 1 nothing to capture or FILE could not be written,\n"
    "2 a bad command line.\n";

struct sArguments {
    std::string file;
    std::string root = "/";
    bool help = false;
    bool version = false;
};

// Goes through the whole command line before judging the operands, so options may stand before or
// after FILE. When --root is repeated, the last one counts.
sArguments parse(const std::vector<std::string>& arguments) {
    sArguments parsed;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is too short to be an option and becomes the FILE that means standard output.
        // After "--" everything is an operand: "-- -x.tar.gz" names the file -x.tar.gz.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            parsed.help = true;
        } else if (argument == "--version") {
            parsed.version = true;
        } else if (auto root = qorsim::optionValue(arguments, i, "--root", "a directory")) {
            parsed.root = *root;
        } else {
            throw qorsim::cUsageError("unknown option " + argument);
        }
    }
    // Help and version need no FILE, so they return before the operands are counted. An unknown
    // option has already thrown in the loop, even beside --help.
    if (parsed.help || parsed.version) return parsed;
    if (positional.size() != 1) throw qorsim::cUsageError("one archive FILE is needed");
    parsed.file = positional[0];
    return parsed;
}

int run(const sArguments& arguments) {
    if (arguments.help) {
        std::cout << kUsage;
        return 0;
    }
    if (arguments.version) {
        std::cout << "qorcapture " << ZUQOR_VERSION << "\n";
        return 0;
    }
    // The registrations stay as the machine has them; the replaying build points them at its own
    // plug-in.
    const qorsim::sMachineCapture capture = qorsim::captureMachine(arguments.root, std::nullopt);
    // Returning before anything is written leaves an existing FILE as it was.
    if (!capture.found) {
        std::cerr << "qorcapture: " << qorsim::nothingToCaptureMessage(arguments.root) << "\n";
        return 1;
    }
    qorls::writeOutput(qorsim::captureArchiveOf(capture.plan), qorls::outputFileOf(arguments.file));
    // These lines go to standard error because standard output may be carrying the archive. They
    // follow a write that did not throw, and the status stays 0.
    for (const std::string& line : qorsim::captureDiagnostics(arguments.root, capture))
        std::cerr << "qorcapture: " << line << "\n";
    return 0;
}

}  // namespace

// Parsing happens inside the try block, so a bad command line ends with 2 and a hint at --help,
// and other failures thrown as std::exception end with 1. Handlers are tried in order, so the
// usage error keeps its place before the general one.
int main(int argc, char** argv) {
    try {
        return run(parse(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const qorsim::cUsageError& error) {
        std::cerr << "qorcapture: " << error.what() << " (see qorcapture --help)\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "qorcapture: " << error.what() << "\n";
        return 1;
    }
}
