// One session's devices, read whole, with what went wrong on the way.
#ifndef QORLS_CSNAPSHOT_H
#define QORLS_CSNAPSHOT_H

#include "cDeviceForest.h"

#include <string>
#include <vector>

namespace qorls {

struct sSnapshot {
    cDeviceForest forest;
    std::vector<std::string> warnings;  // each a sentence, for "qorls: warning: ..."
};

// Opens a session, reads every device and closes it again. While another process holds the
// PCI plug-in's lock for long, says so on standard error. Throws cManagerError.
sSnapshot takeSnapshot();

}  // namespace qorls

#endif
