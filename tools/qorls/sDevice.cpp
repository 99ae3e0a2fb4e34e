#include "sDevice.h"

#include <zuqor/qorManager.h>

#include <cctype>
#include <cstdlib>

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
    case kQorManCategoryPci: return "PCI";
    case kQorManCategoryExpresscard: return "Expresscard";
    case kQorManCategorySwitchboxQor: return "SwitchboxQor";
    default: return std::to_string(category);
    }
}

std::optional<std::int32_t> categoryNumber(const std::string& text) {
    std::string lower;
    for (const char character : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    for (const std::int32_t category :
         {kQorManCategoryPci, kQorManCategoryExpresscard, kQorManCategorySwitchboxQor}) {
        std::string name = categoryText(category);
        for (char& character : name)
            character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
        if (name == lower) return category;
    }
    // A number as such, or as the views write one that has no name: "category 2".
    const std::string number = lower.rfind("category ", 0) == 0 ? text.substr(9) : text;
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<std::int32_t>(std::strtol(number.c_str(), nullptr, 10));
}

}  // namespace qorls
