// The installed flavor reads this machine's /sys and sees the bridges that lspci sees. A machine
// without bridges (or without a PCI bus) gives two empty sets.
#include "bridgePaths.h"

#include <gtest/gtest.h>

namespace {

TEST(LspciFidelity, ThisMachineDrawsTheSameBridgeTree) {
    std::string unexpected;
    const std::set<std::string> drawn = bridgePathsFromLspci("/sys/bus/pci", unexpected);
    EXPECT_EQ(unexpected, "");
    EXPECT_EQ(bridgePathsFromLibrary(), drawn);
}

}  // namespace
