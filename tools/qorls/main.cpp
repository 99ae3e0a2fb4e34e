// qorls: lists the PCI Express bus-extension devices of this machine, and how they are chained,
// through the public interface of the device manager.
#include "cSelection.h"
#include "cSession.h"
#include "cSnapshot.h"
#include "commandLine.h"
#include "flavor.h"
#include "humanText.h"
#include "outputFile.h"
#ifdef ZUQOR_QORLS_SANDBOX
#include "sandboxRoot.h"
#endif
#include "searchedPlaces.h"
#include "views.h"
#include "watch.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string currentDirectory() {
    char path[PATH_MAX];
    // getcwd() fails when, for example, the directory was removed or its path does not fit; "."
    // still names the working directory then.
    return getcwd(path, sizeof path) ? path : ".";
}

// Box drawing needs a terminal that shows it: one whose locale's characters are UTF-8.
bool boxDrawingShows(const qorls::sOptions& options) {
    // An output file or a pipe gets no box drawing, whatever the locale is.
    if (options.ascii || options.outputFile || !isatty(STDOUT_FILENO)) return false;
    // nl_langinfo() answers for the locale that main() set with setlocale(); without that call the
    // program would stay in the "C" locale and this test would fail on a UTF-8 terminal.
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// The devices that the output shows: for the tree, the tops that it draws from; for the graph,
// every device below a selected one too.
std::vector<std::size_t> shownDevices(const qorls::cDeviceForest& forest,
                                      const std::vector<std::size_t>& selected,
                                      qorls::eOutput output) {
    if (output == qorls::eOutput::tree) return qorls::topsOf(forest, selected);
    // The formats other than tree and dot get the selection unchanged and in its own order.
    if (output != qorls::eOutput::dot) return selected;
    std::vector<std::size_t> shown;
    for (const std::size_t top : qorls::topsOf(forest, selected)) {
        const std::vector<std::size_t> below = forest.subtree(top);
        shown.insert(shown.end(), below.begin(), below.end());
    }
    return shown;
}

// The whole output is collected in a string before a byte is written, so an exception while a view
// runs leaves standard output and the output file untouched.
std::string render(const qorls::cDeviceForest& forest, const std::vector<std::size_t>& shown,
                   const qorls::sOptions& options) {
    qorls::sViewOptions view;
    view.verbosity = options.verbosity;
    view.boxDrawing = boxDrawingShows(options);
    view.headings = options.headings;
    view.compactJson = options.compactJson;
    std::ostringstream out;
    switch (options.output) {
    case qorls::eOutput::tree:
        // Only the tree says this in the output itself; for the other formats the hint that
        // listOnce() writes to standard error has to do. The test is on the forest, not on
        // `shown`: a selection that matches nothing on a machine with devices does not print it.
        if (forest.devices().empty()) out << "No device found.\n";
        qorls::writeTree(out, forest, shown, view);
        break;
    case qorls::eOutput::list: qorls::writeList(out, forest, shown, view); break;
    case qorls::eOutput::records: qorls::writeRecords(out, forest, shown, view); break;
    case qorls::eOutput::json: qorls::writeJson(out, forest, shown, view); break;
    case qorls::eOutput::dot: qorls::writeDot(out, forest, shown, view); break;
    case qorls::eOutput::openMetrics: qorls::writeOpenMetrics(out, forest, shown, view); break;
    }
    return out.str();
}

// Warnings, the hint and misses go to standard error, so that standard output carries nothing but
// the chosen format.
int listOnce(const qorls::sOptions& options, const qorls::cSelection& selection) {
    const qorls::sSnapshot snapshot = qorls::takeSnapshot();
    for (const std::string& warning : snapshot.warnings)
        std::cerr << "qorls: warning: " << qorls::humanText(warning) << '\n';
    const qorls::cDeviceForest& forest = snapshot.forest;
    // Finding no device is not a failure by itself: the hint is written, the output still follows,
    // and the status depends on the misses alone.
    if (forest.devices().empty()) {
        const std::string workingDirectory = currentDirectory();
        qorls::writeNoDeviceHint(std::cerr, qorls::searchedPlaces(workingDirectory),
                                 workingDirectory, qorls::qorcheckCommand());
    }
    const qorls::cSelection::sResult selected = selection.select(forest);
    qorls::writeOutput(
        render(forest, shownDevices(forest, selected.devices, options.output), options),
        options.outputFile);
    // Misses are reported after the output and do not hold it back. If one of two selected devices
    // is found, that one is written, the other is named here and the status is 1. When writing the
    // output throws, the misses are not reported.
    for (const std::string& miss : selected.misses)
        std::cerr << "qorls: " << qorls::humanText(miss) << '\n';
    return selected.misses.empty() ? 0 : 1;
}

int run(qorls::sOptions options, char** argv) {
    // Help and version return before a selection is built or a device is read, and help wins when
    // both are given.
    if (options.help) {
        qorls::writeOutput(qorls::usageText(qorls::kSandbox), options.outputFile);
        return 0;
    }
    if (options.version) {
        qorls::writeOutput("qorls " ZUQOR_VERSION "\n", options.outputFile);
        return 0;
    }
    const qorls::cSelection selection(options.selection);
#ifdef ZUQOR_QORLS_SANDBOX
    // A returned status ends the run with that value; without one the run goes on below.
    if (const std::optional<int> status = qorls::enterSandboxRoot(options, argv)) return *status;
#else
    (void)argv;
    // This build refuses the option instead of ignoring it, since otherwise the caller would take
    // the real machine's devices for those of the given root.
    if (options.root)
        throw qorls::cUsageError("--root is for the sandbox qorls; this one reads the machine");
#endif
    if (options.watchSeconds) return qorls::runWatch(options, selection);
    return listOnce(options, selection);
}

}  // namespace

int main(int argc, char** argv) {
    // Only the character set, to know whether the terminal shows box drawing.
    std::setlocale(LC_CTYPE, "");
    // Parsing happens inside the try block, so that a bad command line ends with a message and
    // status 2 while other exceptions, such as a cOutputError, give 1. Handlers are tried in
    // order, so the one for cUsageError has to stand before the general one.
    try {
        return run(qorls::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc)), argv);
    } catch (const qorls::cUsageError& error) {
        // The message may quote what the caller typed, so it is escaped like other text for
        // people.
        std::cerr << "qorls: " << qorls::humanText(error.what()) << " (see qorls --help)\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "qorls: " << qorls::humanText(error.what()) << '\n';
        return 1;
    }
}
