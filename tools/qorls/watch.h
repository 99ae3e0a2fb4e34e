// qorls --watch: a session at each interval, and at once when the kernel announces a PCI device
// added or removed, printing what changed between two sessions.
#ifndef QORLS_WATCH_H
#define QORLS_WATCH_H

#include "cSelection.h"
#include "commandLine.h"

namespace qorls {

// Runs until SIGINT or SIGTERM, then returns 0; returns 1 when the reader of standard output
// closed it. Throws cOutputError when writing fails and cManagerError when the first session
// cannot be opened; a later session that fails is reported on standard error and skipped.
int runWatch(const sOptions& options, const cSelection& selection);

}  // namespace qorls

#endif
