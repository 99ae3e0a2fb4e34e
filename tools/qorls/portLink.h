// How a port's link reads for someone looking for a cabling fault: its negotiated width beside
// the most the port can train.
#ifndef QORLS_PORTLINK_H
#define QORLS_PORTLINK_H

#include "sDevice.h"

#include <optional>
#include <string>

namespace qorls {

// "x4" when the link trained at its maximum or no maximum is known, "x1 of x4, degraded" below
// its maximum, "no link" for a port with a maximum but no negotiated width; nothing when neither
// width is known.
std::optional<std::string> linkText(const sPort& port);

}  // namespace qorls

#endif
