// A PCI address as lspci's -s takes it: [[[[domain]:]bus]:][device][.[function]], hexadecimal,
// each part left out or "*" matching any value.
#ifndef QORLS_ADDRESSPATTERN_H
#define QORLS_ADDRESSPATTERN_H

#include <cstdint>
#include <optional>
#include <string>

namespace qorls {

struct sAddressPattern {
    std::optional<std::uint32_t> domain;
    std::optional<std::uint32_t> bus;
    std::optional<std::uint32_t> device;
    std::optional<std::uint32_t> function;

    // Whether the device at `handle` (bus << 16 | device << 8 | function) of domain 0 matches.
    bool matches(std::int32_t handle) const;
};

// Nothing when `text` is no such address, or a part is out of range (bus ff, device 1f,
// function 7).
std::optional<sAddressPattern> parseAddressPattern(const std::string& text);

}  // namespace qorls

#endif
