// How a port's link reads for someone looking for a cabling fault: its negotiated width and
// speed beside the most the port can train.
#ifndef QORLS_PORTLINK_H
#define QORLS_PORTLINK_H

#include "sDevice.h"

#include <optional>
#include <string>

namespace qorls {

enum class eLinkState {
    unknown,   // the port reports neither a negotiated nor a maximum width
    up,        // trained at its maximum, or no maximum is known
    down,      // nothing plugged in, or the link did not train
    degraded,  // trained narrower or slower than the port can
};

eLinkState linkState(const sPort& port);

// "up", "down" or "degraded"; nothing for a state that is not known.
std::optional<std::string> linkStateName(eLinkState state);

// GT/s of a PCI Express generation 1..6; nothing for another number.
std::optional<double> generationSpeed(const std::optional<std::int32_t>& generation);

// The speeds in GT/s. The link parameter is a generation only for a plug-in that also reports
// the port's maximum generation (the PCI plug-in does); others may mean something else by it.
// A port without link has no negotiated speed.
std::optional<double> linkSpeed(const sPort& port);
std::optional<double> maxLinkSpeed(const sPort& port);

// "2.5", "8", "64": a speed as the texts give it, without "GT/s", to one decimal.
std::string speedText(double speed);

// "x4, 8 GT/s" at the maximum (each part only where known), "x2 of x4, 8 GT/s, degraded" or
// "x4, 2.5 of 8 GT/s, degraded" below it, "no link" for a link that is down; nothing when the
// state is not known.
std::optional<std::string> linkText(const sPort& port);

}  // namespace qorls

#endif
