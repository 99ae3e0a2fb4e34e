// qorls: lists the PCI Express bus-extension devices of this machine, and how they are chained,
// through the public interface of the device manager.
#include "cDeviceForest.h"
#include "cLockWatch.h"
#include "cSession.h"
#include "commandLine.h"
#include "deviceReader.h"
#include "searchedPlaces.h"
#include "stateFiles.h"
#include "views.h"

#include <unistd.h>

#include <climits>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string currentDirectory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? path : ".";
}

// The devices that the output shows; for the tree, the tops that it draws from.
std::vector<std::size_t> shownDevices(const qorls::cDeviceForest& forest,
                                      const qorls::sOptions& options) {
    if (options.selected) {
        const std::optional<std::size_t> device = forest.find(*options.selected);
        if (!device) return {};
        if (options.output == qorls::eOutput::dot) return forest.subtree(*device);
        return {*device};
    }
    if (options.output == qorls::eOutput::tree) return forest.roots();
    std::vector<std::size_t> all(forest.devices().size());
    for (std::size_t device = 0; device < all.size(); ++device) all[device] = device;
    return all;
}

int run(const qorls::sOptions& options) {
    std::vector<std::string> warnings;
    std::vector<qorls::sDevice> devices;
    const std::string stateDirectory = qorls::stateDirectory();
    const pid_t lockHolder = qorls::lockHolder(stateDirectory);
    {
        // Made before the session, so that it closes the lock file only after the session.
        qorls::cLockWatch lockWatch(stateDirectory);
        const qorls::cSession session;
        lockWatch.stop();
        devices = qorls::readDevices(session, warnings);
    }
    // The PCI plug-in leaves its devices out without a word when its state files cannot serve.
    for (std::string& problem : qorls::stateFileProblems(stateDirectory, lockHolder)) {
        warnings.push_back(std::move(problem));
    }
    for (const std::string& warning : warnings) std::cerr << "qorls: warning: " << warning << '\n';
    if (devices.empty()) {
        const std::string workingDirectory = currentDirectory();
        qorls::writeNoDeviceHint(std::cerr, qorls::searchedPlaces(workingDirectory),
                                 workingDirectory, qorls::qorcheckCommand());
    }

    const qorls::cDeviceForest forest(std::move(devices));
    const std::vector<std::size_t> shown = shownDevices(forest, options);
    switch (options.output) {
    case qorls::eOutput::tree:
        if (forest.devices().empty()) std::cout << "No device found.\n";
        qorls::writeTree(std::cout, forest, shown, options.ascii || !isatty(STDOUT_FILENO));
        break;
    case qorls::eOutput::list: qorls::writeList(std::cout, forest, shown); break;
    case qorls::eOutput::verbose: qorls::writeVerbose(std::cout, forest, shown); break;
    case qorls::eOutput::json: qorls::writeJson(std::cout, forest, shown); break;
    case qorls::eOutput::dot: qorls::writeDot(std::cout, forest, shown); break;
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "qorls: writing the output failed\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const qorls::sOptions options =
            qorls::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << qorls::kUsage;
            return 0;
        }
        if (options.version) {
            std::cout << "qorls " ZUQOR_VERSION "\n";
            return 0;
        }
        return run(options);
    } catch (const qorls::cUsageError& error) {
        std::cerr << "qorls: " << error.what() << " (see qorls --help)\n";
        return 2;
    } catch (const qorls::cManagerError& error) {
        std::cerr << "qorls: " << error.what() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "qorls: " << error.what() << '\n';
        return 1;
    }
}
