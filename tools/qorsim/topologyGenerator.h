// Topology descriptions of switch box trees of any size, for benchmarks.
#ifndef QORSIM_TOPOLOGYGENERATOR_H
#define QORSIM_TOPOLOGYGENERATOR_H

#include "jsonValues.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qorsim {

struct sBridgeIds {
    std::uint16_t vendor = 0;
    std::uint16_t device = 0;
    std::uint16_t subsystemVendor = 0;
    std::uint16_t subsystem = 0;
};

struct sGeneratorOptions {
    unsigned boxes = 0;
    unsigned fanout = 2;
    unsigned rootBus = 0;
    sBridgeIds rootPortIds{0x7a7a, 0x0001, 0x0000, 0x0000};
    sBridgeIds upstreamIds{0x1e5a, 0x0100, 0x1e5a, 0x0001};
    sBridgeIds downstreamIds{0x1e5a, 0x0101, 0x1e5a, 0x0001};
    std::optional<std::uint32_t> linkWidth;  // of every bridge, when given
    std::optional<std::string> linkSpeed;
};

// The most boxes of `fanout` that fit the buses above `rootBus`; -1 when not even the root port
// gets a secondary bus.
int largestBoxCount(unsigned fanout, unsigned rootBus);

// A root port on the root bus leads to box 0; each box is an upstream bridge with `fanout`
// downstream bridges on its internal bus, and each downstream port leads to the next box, filled
// breadth first. Bus numbers are left to the build. Throws cDescriptionError when the tree needs
// more than the buses of one domain, cUsageError when the root bus leaves no bus at all.
tJson generateTopology(const sGeneratorOptions& options);

}  // namespace qorsim

#endif
