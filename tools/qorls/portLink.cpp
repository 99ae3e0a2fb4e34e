#include "portLink.h"

namespace qorls {

std::optional<std::string> linkText(const sPort& port) {
    const std::optional<std::int32_t>& width = port.linkWidth;
    const std::optional<std::int32_t>& maximum = port.maxLinkWidth;
    // A width of 0 is a link that is down, as the kernel reports it.
    const bool trained = width && *width > 0;
    if (!trained && maximum) return std::string("no link");
    if (!width) return std::nullopt;
    const std::string negotiated = "x" + std::to_string(*width);
    if (maximum && *width < *maximum)
        return negotiated + " of x" + std::to_string(*maximum) + ", degraded";
    return negotiated;
}

}  // namespace qorls
