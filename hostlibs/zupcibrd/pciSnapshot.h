// One session's picture of the PCI bus: every bridge of domain 0 with what the library reports
// about it, taken once and never changed, so that a session answers the same all its life.
#ifndef ZUQOR_HOSTLIBS_ZUPCIBRD_PCISNAPSHOT_H
#define ZUQOR_HOSTLIBS_ZUPCIBRD_PCISNAPSHOT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zupcibrd {

struct sPciBridge {
    std::uint8_t bus = 0;
    std::uint8_t device = 0;
    std::uint8_t function = 0;
    std::uint8_t secondaryBus = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::uint16_t subsystemVendorId = 0;
    std::uint16_t subsystemId = 0;
    std::uint32_t linkWidth = 0;       // lanes, 0 when unknown
    std::uint32_t linkGeneration = 0;  // 1 for 2.5 GT/s ... 6 for 64 GT/s, 0 when unknown
    // What the port can do at most, whatever its link does now; 0 when unknown.
    std::uint32_t maxLinkWidth = 0;
    std::uint32_t maxLinkGeneration = 0;

    // Device and function as one slot path step.
    std::uint8_t step() const { return static_cast<std::uint8_t>(device << 3 | function); }
};

// A bridge handle is the bridge's index in ascending (bus, device, function) order.
constexpr std::uint32_t kNoBridge = 0xFFFFFFFFu;

class cPciSnapshot {
public:
    // `bridges` in any order; `buses` holds the bus of every function seen, bridge or not.
    cPciSnapshot(std::vector<sPciBridge> bridges, std::vector<std::uint8_t> buses);

    std::uint32_t bridgeCount() const { return static_cast<std::uint32_t>(mBridges.size()); }
    bool isBridge(std::uint32_t handle) const { return handle < mBridges.size(); }
    const sPciBridge& bridge(std::uint32_t handle) const { return mBridges[handle]; }

    std::uint32_t findByAddress(std::uint8_t bus, std::uint8_t device, std::uint8_t function) const;
    // The bridge whose secondary side is `bus`, or kNoBridge. Only a bridge whose secondary bus
    // lies above its own leads anywhere; the first in handle order wins when several claim a bus.
    std::uint32_t parentOfBus(std::uint8_t bus) const { return mParentOfBus[bus]; }
    std::uint32_t parentOf(std::uint32_t handle) const;
    // The bridges whose parent is `handle`, in handle order.
    std::vector<std::uint32_t> childrenOf(std::uint32_t handle) const;
    // Bridges on `bus`, in handle order.
    std::vector<std::uint32_t> bridgesOnBus(std::uint8_t bus) const;
    // Buses that no bridge leads to, ascending.
    const std::vector<std::uint8_t>& rootBuses() const { return mRootBuses; }
    std::vector<std::uint32_t> withIds(std::uint16_t vendorId, std::uint16_t deviceId,
                                       std::uint16_t subsystemVendorId,
                                       std::uint16_t subsystemId) const;

    // "MR" root bus ":" own step, then the parents' steps up to the root bus.
    std::string slotPathText(std::uint32_t handle) const;
    // The bridge that `text` names, or kNoBridge; the path must start from a root bus.
    std::uint32_t findBySlotPath(const char* text) const;

private:
    std::vector<sPciBridge> mBridges;
    std::array<std::uint32_t, 256> mParentOfBus;
    std::vector<std::uint8_t> mRootBuses;
};

}  // namespace zupcibrd

#endif
