/*
 * Turns a port's reported numbers into a link state and a short text. linkState() compares the
 * negotiated width and speed with the maximums; linkText() starts from that state and asks the
 * same narrower() and slower() again, so an "of" part appears just where that value fell short. A
 * missing number never makes a link degraded.
 */
#include "portLink.h"

#include <cmath>

namespace qorls {
namespace {

// A width of 0 is a link that is down, as the kernel reports it.
bool trained(const sPort& port) { return port.linkWidth && *port.linkWidth > 0; }

bool slower(const sPort& port) {
    const std::optional<double> speed = linkSpeed(port);
    const std::optional<double> maximum = maxLinkSpeed(port);
    return speed && maximum && *speed < *maximum;
}

bool narrower(const sPort& port) {
    return trained(port) && port.maxLinkWidth && *port.linkWidth < *port.maxLinkWidth;
}

}  // namespace

eLinkState linkState(const sPort& port) {
    if (!trained(port)) {
        // A maximum width without a negotiated one reads as down, and so does a reported 0 without
        // a maximum. A port that reports neither is unknown.
        const bool down = port.maxLinkWidth || (port.linkWidth && *port.linkWidth == 0);
        return down ? eLinkState::down : eLinkState::unknown;
    }
    return narrower(port) || slower(port) ? eLinkState::degraded : eLinkState::up;
}

std::optional<std::string> linkStateName(eLinkState state) {
    switch (state) {
    case eLinkState::up: return std::string("up");
    case eLinkState::down: return std::string("down");
    case eLinkState::degraded: return std::string("degraded");
    case eLinkState::unknown: break;
    }
    return std::nullopt;
}

std::optional<double> generationSpeed(const std::optional<std::int32_t>& generation) {
    static constexpr double kSpeeds[] = {2.5, 5, 8, 16, 32, 64};
    // Keeps the index inside the table: generation 3 reads kSpeeds[2], 8 GT/s, while 0 or 7 gives
    // nothing.
    if (!generation || *generation < 1 || *generation > 6) return std::nullopt;
    return kSpeeds[*generation - 1];
}

std::optional<double> linkSpeed(const sPort& port) {
    if (!trained(port) || !maxLinkSpeed(port)) return std::nullopt;
    return generationSpeed(port.linkParam);
}

std::optional<double> maxLinkSpeed(const sPort& port) {
    return generationSpeed(port.maxLinkGeneration);
}

// One decimal at most, which every generation's speed needs, and a point whatever the locale.
std::string speedText(double speed) {
    // Rounded to tenths before it is split: 2.5 becomes 25 and then "2" and ".5", 8 becomes 80 and
    // stays "8".
    const long tenths = std::lround(speed * 10);
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

std::optional<std::string> linkText(const sPort& port) {
    const eLinkState state = linkState(port);
    if (state == eLinkState::unknown) return std::nullopt;
    if (state == eLinkState::down) return std::string("no link");
    std::string text = "x" + std::to_string(*port.linkWidth);
    if (narrower(port)) text += " of x" + std::to_string(*port.maxLinkWidth);
    if (const std::optional<double> speed = linkSpeed(port)) {
        text += ", " + speedText(*speed);
        // slower() holds only when both speeds are known, so the maximum has a value here.
        if (slower(port)) text += " of " + speedText(*maxLinkSpeed(port));
        text += " GT/s";
    }
    if (state == eLinkState::degraded) text += ", degraded";
    return text;
}

}  // namespace qorls
