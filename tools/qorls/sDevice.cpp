#include "sDevice.h"

namespace qorls {

// "%02x:%02x.%x" without formatted output, which costs more than the rest of a list line.
std::string formatAddress(std::int32_t handle) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto byte = [handle](int shift) {
        return static_cast<unsigned>(handle >> shift) & 0xFFu;
    };
    const unsigned function = byte(0);
    std::string text = {kDigits[byte(16) >> 4], kDigits[byte(16) & 0xFu], ':',
                        kDigits[byte(8) >> 4],  kDigits[byte(8) & 0xFu],  '.'};
    if (function > 0xFu) text += kDigits[function >> 4];
    text += kDigits[function & 0xFu];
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
    default: return std::to_string(category);
    }
}

}  // namespace qorls
