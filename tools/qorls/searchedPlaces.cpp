/*
 * Names the directories for the hint that a listing without devices prints. searchedPlaces() joins
 * built-in directories and two compile-time roots with fixed tails, and passes each through
 * reached(), which puts it below the working directory in the sandbox flavor. writeNoDeviceHint()
 * prints them in the order of that list and ends with the command it is handed, which
 * qorcheckCommand() can supply. Whether a place exists is not checked.
 */
#include "searchedPlaces.h"

#include "flavor.h"
#include "humanText.h"

#include "standardDirectoryDefaults.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#ifndef ZUQOR_DEVICE_TREE_ROOT
#error "ZUQOR_DEVICE_TREE_ROOT must name the directory of the driver's device tree"
#endif
#ifndef ZUQOR_SYSFS_ROOT
#error "ZUQOR_SYSFS_ROOT must name the sysfs root of the flavor"
#endif

namespace qorls {
namespace {

// A built-in standard directory, no trailing slash.
std::string standardDirectory(const char* name) {
    for (const auto& entry : zuqorStandardDirectories::kDefaults) {
        if (std::strcmp(entry.name, name) == 0) return entry.value;
    }
    // For a name that is not in the table the caller's tail is all that remains of the path.
    return "";
}

// `path` as this flavor's libraries reach it: in the sandbox an absolute one lies below the
// working directory and a relative one is taken from it.
std::string reached(const std::string& workingDirectory, const std::string& path) {
    if (!kSandbox) return path;
    // With "/work" as working directory, both "/sys/" and "sys/" become "/work/sys/".
    const std::string below = path.rfind('/', 0) == 0 ? path : "/" + path;
    return workingDirectory + below;
}

}  // namespace

std::vector<sSearchedPlace> searchedPlaces(const std::string& workingDirectory) {
    const auto place = [&](const char* what, const std::string& path) {
        return sSearchedPlace{what, reached(workingDirectory, path)};
    };
    return {
        place("plug-in registrations",
              standardDirectory("multiarchlibdir") + "/zuqormanager/registration/"),
        place("model files", standardDirectory("libdir") + "/zuqormanager/hardwareregistration/"),
        place("PCI tree (sysfs)", std::string(ZUQOR_SYSFS_ROOT) + "bus/pci/devices/"),
        place("kernel driver's devices", ZUQOR_DEVICE_TREE_ROOT),
        place("state files", standardDirectory("sharedstatedir") + "/zuqormanager/"),
    };
}

void writeNoDeviceHint(std::ostream& out, const std::vector<sSearchedPlace>& places,
                       const std::string& workingDirectory, const std::string& qorcheck) {
    if (kSandbox) {
        out << "qorls: no device found in the sandbox " << humanText(workingDirectory)
            << " (this qorls takes its working directory for the root of the file system);"
               " the device manager looked at\n";
    } else {
        out << "qorls: no device found; the device manager looked at\n";
    }
    // The longest label sets the column: "kernel driver's devices" has 23 characters, so "model
    // files" with 11 is followed by 14 spaces and each path starts two past the longest label.
    std::size_t width = 0;
    for (const sSearchedPlace& place : places) width = std::max(width, place.what.size());
    for (const sSearchedPlace& place : places) {
        out << "qorls:   " << place.what << std::string(width - place.what.size() + 2, ' ')
            << humanText(place.path) << '\n';
    }
    out << "qorls: to learn why a device is missing, run " << humanText(qorcheck)
        << (kSandbox ? " in this directory (the sandbox build's qorcheck)" : "") << '\n';
}

std::string qorcheckCommand() {
    char self[PATH_MAX];
    // readlink() writes no terminating zero, so the string below is built from the returned
    // length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string beside(self, static_cast<std::size_t>(length));
        // Keeps the directory with its slash: "/usr/bin/qorls" leaves "/usr/bin/".
        beside.erase(beside.rfind('/') + 1);
        beside += "qorcheck";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return "qorcheck";
}

}  // namespace qorls
