// The binary config space header of a PCI function, as its sysfs "config" file shows it.
#ifndef QORSIM_CONFIGSPACE_H
#define QORSIM_CONFIGSPACE_H

#include "sTopology.h"

#include <string>

namespace qorsim {

// What an unprivileged reader gets: the 64 bytes of the standard header.
constexpr std::size_t kConfigHeaderBytes = 64;

// The given config bytes of `function`, or else its header (its buses numbered already);
// `multiFunction` sets bit 7 of the header type, which function 0 of a device with several
// functions carries.
std::string configSpace(const sPciFunction& function, bool multiFunction);

}  // namespace qorsim

#endif
