/*
 * Turns device values into the text that the outputs print, with a fallback for a value that is
 * absent or has no name.
 */
#include "sDevice.h"

#include <cstdio>

namespace qorls {

std::string formatAddress(std::int32_t handle) {
    char text[16];
    // Each mask keeps one byte of the handle: 0x030801 gives "03:08.1". The longest result,
    // "ff:ff.ff", fits the buffer.
    std::snprintf(text, sizeof text, "%02x:%02x.%x", static_cast<unsigned>(handle >> 16) & 0xFFu,
                  static_cast<unsigned>(handle >> 8) & 0xFFu,
                  static_cast<unsigned>(handle) & 0xFFu);
    return text;
}

std::string orDash(const std::optional<std::string>& text) { return text ? *text : "-"; }

std::string orDash(const std::optional<std::int32_t>& number) {
    return number ? std::to_string(*number) : "-";
}

std::string categoryText(std::int32_t category) {
    // The categories of the PCI plug-in's models; other plug-ins may report any number.
    switch (category) {
    case 10: return "PCI";
    case 11: return "Expresscard";
    case 12: return "SwitchboxQor";
    // The verbose view relies on this plain number to tell that a category has no name.
    default: return std::to_string(category);
    }
}

}  // namespace qorls
