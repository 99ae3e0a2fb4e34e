// What the kernel's sysfs files of a PCI function say, worked out from its config space as the
// kernel does: identifiers, class, revision, a bridge's buses, and the link of a PCI Express
// function.
#ifndef QORSIM_CONFIGDECODER_H
#define QORSIM_CONFIGDECODER_H

#include "sTopology.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qorsim {

// The kernel's text for a link speed field (1 = 2.5 GT/s ... 6 = 64.0 GT/s), "Unknown" otherwise.
std::string linkSpeedText(unsigned speed);

// The offset of capability `id` in the list of standard capabilities, or nullopt when the
// function has none, the list leaves the bytes given, or it runs in a loop.
std::optional<std::size_t> findCapability(const std::string& config, std::uint8_t id);

// A function with every field that its sysfs files take from `config` (at least the 64 bytes of
// the header), and `config` as its config file. Its address is left to the caller.
sPciFunction decodeConfigSpace(const std::string& config);

}  // namespace qorsim

#endif
