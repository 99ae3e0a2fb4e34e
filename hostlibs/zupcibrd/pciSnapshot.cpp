#include "pciSnapshot.h"

#include "hexDigits.h"

#include <algorithm>
#include <tuple>

namespace zupcibrd {
namespace {

auto addressOf(const sPciBridge& bridge) {
    return std::make_tuple(bridge.bus, bridge.device, bridge.function);
}

constexpr std::size_t kValuesPerBridge = static_cast<std::size_t>(eBridgeValue::kCount);
constexpr std::uint64_t kKnown = std::uint64_t{1} << 32;

}  // namespace

cPciSnapshot::cPciSnapshot(std::vector<sPciBridge> bridges, std::vector<std::uint8_t> buses,
                           std::unique_ptr<const iBridgeFiles> files)
    : mBridges(std::move(bridges)),
      mFiles(std::move(files)),
      // Value-initialised: every slot starts unknown.
      mValues(new std::atomic<std::uint64_t>[mBridges.size() * kValuesPerBridge]()) {
    std::sort(mBridges.begin(), mBridges.end(),
              [](const sPciBridge& a, const sPciBridge& b) { return addressOf(a) < addressOf(b); });
    mParentOfBus.fill(kNoBridge);
    for (std::uint32_t handle = 0; handle < mBridges.size(); ++handle) {
        const sPciBridge& bridge = mBridges[handle];
        // Bus numbers grow away from the root; a bridge whose secondary bus is not above its own
        // bus is unconfigured or broken and leads nowhere. This also keeps parents from looping.
        if (bridge.secondaryBus <= bridge.bus) continue;
        if (mParentOfBus[bridge.secondaryBus] == kNoBridge)
            mParentOfBus[bridge.secondaryBus] = handle;
    }
    for (const sPciBridge& bridge : mBridges) buses.push_back(bridge.bus);
    std::sort(buses.begin(), buses.end());
    buses.erase(std::unique(buses.begin(), buses.end()), buses.end());
    for (std::uint8_t bus : buses)
        if (mParentOfBus[bus] == kNoBridge) mRootBuses.push_back(bus);
}

std::uint32_t cPciSnapshot::value(std::uint32_t handle, eBridgeValue which) const {
    std::atomic<std::uint64_t>& slot =
        mValues[handle * kValuesPerBridge + static_cast<std::size_t>(which)];
    std::uint64_t known = slot.load(std::memory_order_acquire);
    if (known & kKnown) return static_cast<std::uint32_t>(known);
    std::lock_guard<std::mutex> lock(mReading);
    known = slot.load(std::memory_order_relaxed);
    if (known & kKnown) return static_cast<std::uint32_t>(known);
    const std::uint32_t read = mFiles ? mFiles->read(mBridges[handle], which) : 0;
    slot.store(kKnown | read, std::memory_order_release);
    return read;
}

std::uint32_t cPciSnapshot::findByAddress(std::uint8_t bus, std::uint8_t device,
                                          std::uint8_t function) const {
    const auto wanted = std::make_tuple(bus, device, function);
    const auto found = std::lower_bound(
        mBridges.begin(), mBridges.end(), wanted,
        [](const sPciBridge& bridge, const auto& address) { return addressOf(bridge) < address; });
    // The search stops at the first address not below the wanted one, which may belong to another
    // bridge.
    if (found == mBridges.end() || addressOf(*found) != wanted) return kNoBridge;
    return static_cast<std::uint32_t>(found - mBridges.begin());
}

// The handle is not checked here: it must be one that isBridge accepts.
std::uint32_t cPciSnapshot::parentOf(std::uint32_t handle) const {
    return mParentOfBus[mBridges[handle].bus];
}

std::vector<std::uint32_t> cPciSnapshot::childrenOf(std::uint32_t handle) const {
    const std::uint8_t secondaryBus = mBridges[handle].secondaryBus;
    // Without this test an unconfigured bridge with secondary bus 0 would claim the bridges on bus
    // 0 as its children.
    if (mParentOfBus[secondaryBus] != handle) return {};
    return bridgesOnBus(secondaryBus);
}

std::vector<std::uint32_t> cPciSnapshot::bridgesOnBus(std::uint8_t bus) const {
    std::vector<std::uint32_t> handles;
    // The sort order starts with the bus, so the bridges of one bus lie side by side.
    const auto first = std::lower_bound(
        mBridges.begin(), mBridges.end(), bus,
        [](const sPciBridge& bridge, std::uint8_t wanted) { return bridge.bus < wanted; });
    for (auto it = first; it != mBridges.end() && it->bus == bus; ++it)
        handles.push_back(static_cast<std::uint32_t>(it - mBridges.begin()));
    return handles;
}

std::vector<std::uint32_t> cPciSnapshot::withIds(std::uint16_t vendorId, std::uint16_t deviceId,
                                                 std::uint16_t subsystemVendorId,
                                                 std::uint16_t subsystemId) const {
    std::vector<std::uint32_t> handles;
    // In this order, so that the subsystem files are read only where the other two match.
    for (std::uint32_t handle = 0; handle < mBridges.size(); ++handle) {
        if (value(handle, eBridgeValue::kVendorId) == vendorId &&
            value(handle, eBridgeValue::kDeviceId) == deviceId &&
            value(handle, eBridgeValue::kSubsystemVendorId) == subsystemVendorId &&
            value(handle, eBridgeValue::kSubsystemId) == subsystemId)
            handles.push_back(handle);
    }
    return handles;
}

std::string cPciSnapshot::slotPathText(std::uint32_t handle) const {
    // "MRhh:" and at most one step per bus, since parents' buses only fall towards the root.
    char text[5 + 3 * 256];
    char* end = text + 5;
    std::uint32_t top = handle;
    for (std::uint32_t current = handle; current != kNoBridge; current = parentOf(current)) {
        if (current != handle) *end++ = ',';
        end = appendHex(end, mBridges[current].step(), 2, true);
        top = current;
    }
    text[0] = 'M';
    text[1] = 'R';
    appendHex(text + 2, mBridges[top].bus, 2, true);
    text[4] = ':';
    return std::string(text, end);
}

std::uint32_t cPciSnapshot::findBySlotPath(const char* text) const {
    // "MRhh:" then one or more "hh" separated by ",", nothing else.
    if (text[0] != 'M' || text[1] != 'R') return kNoBridge;
    const int root = hexValue(text + 2, 2);
    if (root < 0 || text[4] != ':') return kNoBridge;
    std::vector<std::uint8_t> steps;
    // A text that ends early fails in hexValue at its NUL, so at[2] is read only after two real
    // digits.
    for (const char* at = text + 5;; at += 3) {
        const int step = hexValue(at, 2);
        if (step < 0) return kNoBridge;
        steps.push_back(static_cast<std::uint8_t>(step));
        if (at[2] == '\0') break;
        if (at[2] != ',') return kNoBridge;
    }
    // A bus that nothing was seen on passes this test too; findByAddress then finds no bridge
    // there.
    if (mParentOfBus[root] != kNoBridge) return kNoBridge;

    // The last step lies on the root bus; each step leads through a bridge to the next bus, and
    // only through one that is that bus's parent: so the path found is the bridge's own path.
    std::uint8_t bus = static_cast<std::uint8_t>(root);
    std::uint32_t found = kNoBridge;
    // The text runs from the bridge up to the root, so it is followed backwards: in "MR00:18,08",
    // 08 gives 00:01.0, whose secondary bus 2 and step 18 give 02:03.0.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (found != kNoBridge) {
            bus = mBridges[found].secondaryBus;
            if (mParentOfBus[bus] != found) return kNoBridge;
        }
        found = findByAddress(bus, *step >> 3, *step & 7);
        if (found == kNoBridge) return kNoBridge;
    }
    return found;
}

}  // namespace zupcibrd
