#include "cSnapshot.h"

#include "cLockWatch.h"
#include "cSession.h"
#include "deviceReader.h"
#include "stateFiles.h"

#include <utility>

namespace qorls {

sSnapshot takeSnapshot() {
    std::vector<std::string> warnings;
    std::vector<sDevice> devices;
    const std::string stateDirectory = qorls::stateDirectory();
    const pid_t holder = lockHolder(stateDirectory);
    {
        // Made before the session, so that it closes the lock file only after the session.
        cLockWatch lockWatch(stateDirectory);
        const cSession session;
        lockWatch.stop();
        devices = readDevices(session, warnings);
    }
    // The PCI plug-in leaves its devices out without a word when its state files cannot serve.
    for (std::string& problem : stateFileProblems(stateDirectory, holder))
        warnings.push_back(std::move(problem));
    return {cDeviceForest(std::move(devices)), std::move(warnings)};
}

}  // namespace qorls
