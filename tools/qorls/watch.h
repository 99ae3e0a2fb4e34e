// qorls --watch: a session at each interval, and at once when the kernel announces a PCI device
// added or removed, printing what changed between two sessions.
#ifndef QORLS_WATCH_H
#define QORLS_WATCH_H

#include "cSelection.h"
#include "commandLine.h"

namespace qorls {

// Runs until SIGINT or SIGTERM, then returns 0; returns 1 when writing the output fails. Throws
// cManagerError when a session cannot be opened.
int runWatch(const sOptions& options, const cSelection& selection);

}  // namespace qorls

#endif
