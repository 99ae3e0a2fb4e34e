// Reads the bridges of a Linux sysfs PCI tree. Only files that any user may read are opened: the
// identifier files, the first 64 bytes of config space and the link files. Nothing is written.
#ifndef ZUQOR_HOSTLIBS_ZUPCIBRD_PCISYSFSREADER_H
#define ZUQOR_HOSTLIBS_ZUPCIBRD_PCISYSFSREADER_H

#include "pciSnapshot.h"

#include <memory>

namespace zupcibrd {

// The tree below `sysfsRoot` ("/sys/" or a sandbox's "sys/"); a machine without a PCI bus gives
// an empty snapshot. Null when the device directory exists but cannot be listed.
std::unique_ptr<const cPciSnapshot> readSysfsSnapshot(const char* sysfsRoot);

// The PCIe generation of a current_link_speed or max_link_speed text such as "8.0 GT/s PCIe"; 0 when unknown.
std::uint32_t linkGenerationOf(const char* speedText);

}  // namespace zupcibrd

#endif
