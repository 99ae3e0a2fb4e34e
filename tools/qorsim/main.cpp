// qorsim: builds a sandbox (a directory laid out like a machine's root) from a topology
// description, a machine's lspci dump or a capture archive, captures a machine into a sandbox,
// and generates descriptions of large switch box trees.
#include "buildCommand.h"
#include "cDescriptionError.h"
#include "cUsageError.h"
#include "captureCommand.h"
#include "generateCommand.h"
#include "importCommand.h"
#include "sandboxWriter.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Printed whole for --help; errors only point to it. The exit statuses it promises come from the
// handlers in main() and from the commands' own return values, so a change there has to be
// repeated here.
const char* const kUsage =
    "Usage:\n"
    "  qorsim build TOPOLOGY.json SANDBOX_DIR [--pci-plugin PATH] [--models DIR]\n"
    "               [--sysfs-layout nested|plain]\n"
    "      Writes the sandbox that the topology description (or - for standard input)\n"
    "      describes into SANDBOX_DIR, which is made (0755) when missing; an existing one\n"
    "      must be empty, the caller's, and writable by neither group nor others.\n"
    "      --pci-plugin names the library in the PCI plug-in's registration file; by\n"
    "      default the sandbox plug-in of qorsim's own build (../sandbox/lib/libzuqorpci.so\n"
    "      beside qorsim's directory).\n"
    "      --models copies every *.ini file of DIR into the hardware registration\n"
    "      directory, beside those that the description gives.\n"
    "      --sysfs-layout plain writes each PCI function's directory straight into\n"
    "      sys/bus/pci/devices/ instead of nesting it below sys/devices/ with a link\n"
    "      there, as the kernel does (nested, the default).\n"
    "  qorsim import DUMP SANDBOX_DIR [--models DIR] [--pci-plugin PATH]\n"
    "               [--sysfs-layout nested|plain]\n"
    "      Writes the sandbox of the machine whose lspci -x, -xxx or -xxxx output (or -\n"
    "      for standard input) DUMP is, every PCI domain of it, into SANDBOX_DIR, made\n"
    "      or taken as for build: each function's config space as dumped and the sysfs\n"
    "      files that the kernel derives from it, nested by the bridges' bus numbers, the\n"
    "      PCI plug-in's registration and the state directory. --models, --pci-plugin\n"
    "      and --sysfs-layout as for build. Lines of -vvv text between the hex lines are skipped.\n"
    "  qorsim import CAPTURE.tar.gz SANDBOX_DIR [--pci-plugin PATH]\n"
    "      Unpacks the archive that qorcapture wrote (told from a dump by its gzip header)\n"
    "      into SANDBOX_DIR, made or taken as for build. The archive's registrations are\n"
    "      kept as data only, below the registration.captured directory beside the\n"
    "      registration directory, one line on standard error each, and the sandbox\n"
    "      plug-in is the one registered (--pci-plugin as for build).\n"
    "      Entries with absolute paths or \"..\", links leading out, devices and FIFOs are\n"
    "      refused, and nothing is written.\n"
    "  qorsim capture DIR [--root ROOT] [--pci-plugin PATH]\n"
    "      Copies what the libraries read on the machine at ROOT (default /) into the\n"
    "      sandbox DIR, made or taken as for build: the sysfs PCI functions' identifier,\n"
    "      config, bus and link files, the driver's device tree, the model files and the\n"
    "      names file. The machine's registrations are kept as data, as for import, and\n"
    "      the sandbox plug-in is the one registered (--pci-plugin as for build).\n"
    "      Replay it with: cd DIR && BUILD/sandbox/bin/qorls\n"
    "  qorsim generate --boxes N [--fanout F] [--root-bus B] [options]\n"
    "      Prints a description: a root port on bus B (default 0) leads to a tree of N\n"
    "      switch boxes, each an upstream bridge with F (default 2) downstream bridges,\n"
    "      filled breadth first (F=1 gives a chain).\n"
    "      --root-port-ids, --upstream-ids, --downstream-ids VVVV:DDDD[:SSSS:ssss]\n"
    "          hexadecimal identifiers of the root port and the boxes' bridges\n"
    "      --link-width W, --link-speed TEXT   link of every bridge, such as 8 and\n"
    "          \"8.0 GT/s PCIe\"\n"
    "  qorsim --help\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be written (or capture found nothing to copy),\n"
    "2 a bad description, a malformed dump or a bad command line.\n"
    "The description format is in tools/qorsim/README.md.\n";

// Picks the command by the first argument and passes its exit status through. Failures leave as
// exceptions, which main() turns into a message and a status.
int run(const std::vector<std::string>& arguments) {
    // Help is looked for at every position and before the command is known, so "qorsim build
    // --help" prints the usage and builds nothing. It also means that a file called "-h" has to be
    // given as "./-h".
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h") {
            // Help that was asked for is the program's output and goes to standard output, whereas
            // the error messages go to standard error.
            std::cout << kUsage;
            return 0;
        }
    // Has to precede the next lines: without an argument, begin() + 1 and arguments[0] would both
    // reach past the end of the vector.
    if (arguments.empty()) throw qorsim::cUsageError("a command is needed");
    // The commands get their arguments without their own name: "import dump.txt box" hands over
    // "dump.txt" and "box".
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (arguments[0] == "build") return qorsim::runBuild(rest);
    if (arguments[0] == "import") return qorsim::runImport(rest);
    if (arguments[0] == "capture") return qorsim::runCapture(rest);
    if (arguments[0] == "generate") return qorsim::runGenerate(rest);
    // Names are compared exactly, so "Build" ends here as well.
    throw qorsim::cUsageError("unknown command \"" + arguments[0] + "\"");
}

}  // namespace

// The one place where exceptions become exit statuses. The first handler that matches wins, so
// std::exception has to stay last, or it would also take any of the more specific types that
// derive from it.
int main(int argc, char** argv) {
    try {
        // Drops argv[0], the program's name: for "qorsim build a.json box" argc is 4 and run()
        // gets three strings.
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const qorsim::cUsageError& error) {
        // Only this handler points to the help, since here the command line itself is what the
        // user has to change.
        std::cerr << "qorsim: " << error.what() << " (see qorsim --help)\n";
        return 2;
    } catch (const qorsim::cDescriptionError& error) {
        std::cerr << "qorsim: " << error.what() << "\n";
        // The same status as for a bad command line: in both cases the same call would fail again
        // until its input changes.
        return 2;
    } catch (const qorsim::cWriteError& error) {
        std::cerr << "qorsim: " << error.what() << "\n";
        // Lets a script tell a failure to write from bad input, which gives 2.
        return 1;
    } catch (const std::exception& error) {
        // Catches what the other handlers do not name, such as std::bad_alloc. Uncaught, it would
        // end the program through std::terminate() instead of with a message and a status.
        std::cerr << "qorsim: " << error.what() << "\n";
        return 1;
    }
}
