// Where this flavor's libraries look for devices, so that a listing without any can say where it
// looked instead of going quiet.
#ifndef ZUQOR_TOOLS_QORLS_SEARCHEDPLACES_H
#define ZUQOR_TOOLS_QORLS_SEARCHEDPLACES_H

#include <ostream>
#include <string>
#include <vector>

namespace qorls {

struct sSearchedPlace {
    std::string what;  // "plug-in registrations", ...
    std::string path;  // absolute, a directory ending with "/"
};

// One place for each kind of file that a session reads: registrations, model files, the PCI tree,
// the driver's device tree, the state directory. In the sandbox flavor they lie below
// `workingDirectory`, which stands for the root there.
std::vector<sSearchedPlace> searchedPlaces(const std::string& workingDirectory);

// The lines on standard error of a session without devices: where it looked and what tells why.
// `qorcheck` is how to start qorcheck of the same flavor.
void writeNoDeviceHint(std::ostream& out, const std::vector<sSearchedPlace>& places,
                       const std::string& workingDirectory, const std::string& qorcheck);

// The qorcheck beside this program when there is one, else "qorcheck".
std::string qorcheckCommand();

}  // namespace qorls

#endif
