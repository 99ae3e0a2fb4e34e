// The sysfs PCI tree of a sandbox: nested function directories under sys/devices/ and their
// links in sys/bus/pci/devices/, as the kernel lays them out, or plain function directories in
// sys/bus/pci/devices/ (the same files, no links to follow).
#ifndef QORSIM_SYSFSLAYOUT_H
#define QORSIM_SYSFSLAYOUT_H

#include "sSandboxPlan.h"
#include "sTopology.h"

#include <vector>

namespace qorsim {

enum class eSysfsLayout { kNested, kPlain };

// Adds the tree of `roots` (buses numbered already) to `plan`. Each function's "files" overrides
// are applied last; removing a file that the function does not have is a cDescriptionError.
void planSysfs(const std::vector<sPciFunction>& roots, sSandboxPlan& plan,
               eSysfsLayout layout = eSysfsLayout::kNested);

}  // namespace qorsim

#endif
