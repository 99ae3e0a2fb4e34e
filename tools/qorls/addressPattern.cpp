/*
 * Reads a PCI address pattern into four optional numbers and compares them with a device's packed
 * handle. Parsing splits the text at the colons and the dot and checks each part's length and
 * range; a part left unset matches anything later on.
 */
#include "addressPattern.h"

#include <vector>

namespace qorls {
namespace {

// One part: empty or "*" is any value; otherwise one to `digits` hexadecimal digits up to `most`.
bool parsePart(const std::string& text, std::size_t digits, std::uint32_t most,
               std::optional<std::uint32_t>& part) {
    if (text.empty() || text == "*") return true;
    // Also keeps `value` from overflowing, as no part is allowed more than 8 digits.
    if (text.size() > digits) return false;
    std::uint32_t value = 0;
    for (const char digit : text) {
        // The index in the digit string is the digit's value: "B" becomes "b", found at 11.
        const std::string::size_type at =
            std::string("0123456789abcdef")
                .find(static_cast<char>(digit >= 'A' && digit <= 'F' ? digit - 'A' + 'a' : digit));
        if (at == std::string::npos) return false;
        value = value * 16 + static_cast<std::uint32_t>(at);
    }
    // Device "20" has two digits but is 32, above 1f, and is refused.
    if (value > most) return false;
    part = value;
    return true;
}

}  // namespace

bool sAddressPattern::matches(std::int32_t handle) const {
    const auto byte = [handle](int shift) {
        return static_cast<std::uint32_t>(handle >> shift) & 0xFFu;
    };
    // The handle carries no domain, so a pattern that names one matches only if it is 0.
    return (!domain || *domain == 0) && (!bus || *bus == byte(16)) &&
           (!device || *device == byte(8)) && (!function || *function == byte(0));
}

std::optional<sAddressPattern> parseAddressPattern(const std::string& text) {
    // Starts with one empty part, so back() is valid and empty text matches every device.
    std::vector<std::string> colonParts{""};
    for (const char character : text) {
        if (character == ':')
            colonParts.emplace_back();
        else
            colonParts.back() += character;
    }
    if (colonParts.size() > 3) return std::nullopt;
    const std::string& slot = colonParts.back();
    const std::string::size_type dot = slot.find('.');
    sAddressPattern pattern;
    // Parts are counted from the right: "03:00.0" is bus 3, device 0, function 0.
    const bool valid =
        (colonParts.size() < 3 || parsePart(colonParts[0], 8, 0xFFFFFFFFu, pattern.domain)) &&
        (colonParts.size() < 2 ||
         parsePart(colonParts[colonParts.size() - 2], 2, 0xFFu, pattern.bus)) &&
        parsePart(slot.substr(0, dot), 2, 0x1Fu, pattern.device) &&
        (dot == std::string::npos || parsePart(slot.substr(dot + 1), 1, 7u, pattern.function));
    if (!valid) return std::nullopt;
    return pattern;
}

}  // namespace qorls
