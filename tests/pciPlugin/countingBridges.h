// A bridge wrapper that forwards every call to a real one and keeps count of the bridges that are
// open, so that a test sees each OpenBridge met by its CloseBridge.
#ifndef ZUQOR_TESTS_PCIPLUGIN_COUNTINGBRIDGES_H
#define ZUQOR_TESTS_PCIPLUGIN_COUNTINGBRIDGES_H

#include "pciBrdWrapper/iPciBrdWrapper_ex.h"

#include <cstdint>
#include <map>

namespace pciPluginTest {

using ZUQOR_NAMESPACE::cSlotPath;
using ZUQOR_NAMESPACE::nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex;

// The wrapped object is held by reference and not owned, so it must outlive the wrapper. Result
// codes and output parameters reach the caller as the inner object gave them; the counting is the
// sole addition. Calls made directly on the inner object are not seen here.
class cCountingBridges : public iPciBrdWrapper_ex {
public:
    explicit cCountingBridges(iPciBrdWrapper_ex& inner) : mInner(inner) {}

    // Handle to OpenBridge calls minus CloseBridge calls; all zero when every open was closed.
    const std::map<std::uint32_t, int>& openCounts() const { return mOpen; }
    // This total never goes down. A test needs it beside allClosed(), which is also true when no
    // bridge was opened in the first place.
    int opens() const { return mOpens; }
    // Looks at the handles one by one instead of adding them up, so one bridge left open at 1 and
    // another closed once too often at -1 cannot cancel out. Any value other than 0 counts, which
    // makes a surplus close a failure as well.
    bool allClosed() const {
        for (const auto& entry : mOpen)
            if (entry.second != 0) return false;
        return true;
    }

    std::int32_t OpenSession(std::uint32_t options) override { return mInner.OpenSession(options); }
    // The counts are not reset here, so a bridge that was still open when its session ended
    // remains visible to the test.
    void CloseSession() override { mInner.CloseSession(); }
    bool IsSessionOpen() const override { return mInner.IsSessionOpen(); }
    std::int32_t FindBridgesByPciIds(const std::uint16_t* v, const std::uint16_t* d,
                                     const std::uint16_t* sv, const std::uint16_t* s,
                                     std::vector<std::uint32_t>& bridges) override {
        return mInner.FindBridgesByPciIds(v, d, sv, s, bridges);
    }
    std::int32_t FindBridgeByAddress(std::uint8_t bus, std::uint8_t device, std::uint8_t function,
                                     std::uint32_t& bridge) override {
        return mInner.FindBridgeByAddress(bus, device, function, bridge);
    }
    std::int32_t FindBridgeBySlotPath(const cSlotPath& path, std::uint32_t& bridge) override {
        return mInner.FindBridgeBySlotPath(path, bridge);
    }
    std::int32_t FindParentBridgeForBus(std::uint8_t bus, std::uint32_t& bridge) override {
        return mInner.FindParentBridgeForBus(bus, bridge);
    }
    std::int32_t GetBridgeParent(std::uint32_t bridge, std::uint32_t& parent) override {
        return mInner.GetBridgeParent(bridge, parent);
    }
    std::int32_t GetBridgeChildren(std::uint32_t bridge,
                                   std::vector<std::uint32_t>& bridges) override {
        return mInner.GetBridgeChildren(bridge, bridges);
    }
    std::int32_t GetBusChildren(std::uint8_t bus, std::vector<std::uint32_t>& bridges) override {
        return mInner.GetBusChildren(bus, bridges);
    }
    std::int32_t GetRootBuses(std::vector<std::uint8_t>& buses) override {
        return mInner.GetRootBuses(buses);
    }
    std::int32_t GetBridgeAddress(std::uint32_t bridge, std::uint8_t* bus, std::uint8_t* device,
                                  std::uint8_t* function) override {
        return mInner.GetBridgeAddress(bridge, bus, device, function);
    }
    std::int32_t GetBridgeSlotPath(std::uint32_t bridge, cSlotPath& path) override {
        return mInner.GetBridgeSlotPath(bridge, path);
    }
    std::int32_t GetBridgeIds(std::uint32_t bridge, std::uint16_t* v, std::uint16_t* d,
                              std::uint16_t* sv, std::uint16_t* s) override {
        return mInner.GetBridgeIds(bridge, v, d, sv, s);
    }
    std::int32_t SetAttributeU32(std::uint32_t bridge, std::uint32_t attribute,
                                 std::uint32_t value) override {
        return mInner.SetAttributeU32(bridge, attribute, value);
    }
    std::int32_t GetAttributeU32(std::uint32_t bridge, std::uint32_t attribute,
                                 std::uint32_t* value) override {
        return mInner.GetAttributeU32(bridge, attribute, value);
    }
    std::int32_t OpenBridge(std::uint32_t bridge) override {
        const std::int32_t result = mInner.OpenBridge(bridge);
        // The map creates a missing entry with 0, so the first open of a handle makes it 1.
        // Opening the same handle twice makes it 2 and needs two closes.
        ++mOpen[bridge];
        ++mOpens;
        return result;
    }
    void CloseBridge(std::uint32_t bridge) override {
        // A close without an earlier open creates the entry at -1, which allClosed() reports. The
        // call is still forwarded, so the inner object sees the same sequence as it would without
        // the wrapper.
        --mOpen[bridge];
        mInner.CloseBridge(bridge);
    }
    std::int32_t EepromUpdate(std::uint32_t bridge, std::uint16_t vendorId, std::uint16_t deviceId,
                              std::uint32_t offset, std::uint32_t length, std::uint32_t flags,
                              const void* data) override {
        return mInner.EepromUpdate(bridge, vendorId, deviceId, offset, length, flags, data);
    }

private:
    iPciBrdWrapper_ex& mInner;
    // Counted per handle, so that a mismatch can be traced to its bridge.
    std::map<std::uint32_t, int> mOpen;
    int mOpens = 0;
};

}  // namespace pciPluginTest

#endif
