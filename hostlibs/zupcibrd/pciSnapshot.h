// One session's picture of the PCI bus: every bridge of domain 0 with what the library reports
// about it. The bridges and their buses are taken at once; the values that only some callers ask
// for are read when first asked and then kept, so that a session answers the same all its life.
#ifndef ZUQOR_HOSTLIBS_ZUPCIBRD_PCISNAPSHOT_H
#define ZUQOR_HOSTLIBS_ZUPCIBRD_PCISNAPSHOT_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zupcibrd {

// What is known of a bridge from the moment the snapshot is taken.
struct sPciBridge {
    std::uint8_t bus = 0;
    std::uint8_t device = 0;
    std::uint8_t function = 0;
    std::uint8_t secondaryBus = 0;
    // Bytes 0-3 of config space, for a vendor or device file that cannot be read.
    std::uint16_t configVendorId = 0;
    std::uint16_t configDeviceId = 0;

    // Device and function as one slot path step.
    std::uint8_t step() const { return static_cast<std::uint8_t>(device << 3 | function); }
};

// The values of a bridge that the snapshot reads when first asked.
enum class eBridgeValue : std::uint8_t {
    kVendorId,
    kDeviceId,
    kSubsystemVendorId,
    kSubsystemId,
    kLinkWidth,       // lanes, 0 when unknown
    kLinkGeneration,  // 1 for 2.5 GT/s ... 6 for 64 GT/s, 0 when unknown
    // What the port can do at most, whatever its link does now; 0 when unknown.
    kMaxLinkWidth,
    kMaxLinkGeneration,
    kCount
};

// Where those values come from (the sysfs files, in the library).
class iBridgeFiles {
public:
    virtual ~iBridgeFiles() = default;
    virtual std::uint32_t read(const sPciBridge& bridge, eBridgeValue value) const = 0;
};

// A bridge handle is the bridge's index in ascending (bus, device, function) order.
constexpr std::uint32_t kNoBridge = 0xFFFFFFFFu;

class cPciSnapshot {
public:
    // `bridges` in any order; `buses` holds the bus of every function seen, bridge or not;
    // `files` answers the values read when first asked.
    cPciSnapshot(std::vector<sPciBridge> bridges, std::vector<std::uint8_t> buses,
                 std::unique_ptr<const iBridgeFiles> files);

    std::uint32_t bridgeCount() const { return static_cast<std::uint32_t>(mBridges.size()); }
    bool isBridge(std::uint32_t handle) const { return handle < mBridges.size(); }
    const sPciBridge& bridge(std::uint32_t handle) const { return mBridges[handle]; }
    // The value as first read, on whichever thread asked first; the same ever after.
    std::uint32_t value(std::uint32_t handle, eBridgeValue which) const;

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
    std::unique_ptr<const iBridgeFiles> mFiles;
    // One slot per bridge and value: bit 32 set once the value (bits 0-31) is known. A value is
    // read under the mutex, so each file is read at most once; a known one is read without it.
    std::unique_ptr<std::atomic<std::uint64_t>[]> mValues;
    mutable std::mutex mReading;
};

}  // namespace zupcibrd

#endif
