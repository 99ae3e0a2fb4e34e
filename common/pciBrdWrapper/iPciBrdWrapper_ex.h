// The object face of the PCI bridge library: one session, library failures thrown as
// zuerr::Exception, lists and texts fetched whole, slot paths as cSlotPath.
#ifndef ZUQOR_COMMON_PCIBRDWRAPPER_IPCIBRDWRAPPER_EX_H
#define ZUQOR_COMMON_PCIBRDWRAPPER_IPCIBRDWRAPPER_EX_H

#include "slotpath/cSlotPath.h"

#include <cstdint>
#include <vector>

namespace ZUQOR_NAMESPACE {
namespace nZuPciBrdWrapper_15_0 {

// A bridge handle that names no bridge, and the session value while none is open.
constexpr std::uint32_t kNoBridge = 0xFFFFFFFFu;
constexpr std::uint32_t kNoSession = 0xFFFFFFFFu;

// Every operation that calls the library throws a negative result it does not handle itself and
// returns the library's (non-negative) result otherwise. The list operations replace their vector
// only when the library has something to fetch; a first answer of success leaves it as it was.
class iPciBrdWrapper_ex {
public:
    virtual ~iPciBrdWrapper_ex() = default;

    // Closes an open session first.
    virtual std::int32_t OpenSession(std::uint32_t options) = 0;
    // Also without an open session: the library then sees the session kNoSession.
    virtual void CloseSession() = 0;
    virtual bool IsSessionOpen() const = 0;

    virtual std::int32_t FindBridgesByPciIds(const std::uint16_t* vendorId,
                                             const std::uint16_t* deviceId,
                                             const std::uint16_t* subsystemVendorId,
                                             const std::uint16_t* subsystemId,
                                             std::vector<std::uint32_t>& bridges) = 0;
    // The four lookups answer a missing bridge with kNoBridge and the library's not-found result,
    // without throwing.
    virtual std::int32_t FindBridgeByAddress(std::uint8_t bus, std::uint8_t device,
                                             std::uint8_t function, std::uint32_t& bridge) = 0;
    virtual std::int32_t FindBridgeBySlotPath(const cSlotPath& path, std::uint32_t& bridge) = 0;
    virtual std::int32_t FindParentBridgeForBus(std::uint8_t bus, std::uint32_t& bridge) = 0;
    virtual std::int32_t GetBridgeParent(std::uint32_t bridge, std::uint32_t& parent) = 0;

    virtual std::int32_t GetBridgeChildren(std::uint32_t bridge,
                                           std::vector<std::uint32_t>& bridges) = 0;
    virtual std::int32_t GetBusChildren(std::uint8_t bus, std::vector<std::uint32_t>& bridges) = 0;
    virtual std::int32_t GetRootBuses(std::vector<std::uint8_t>& buses) = 0;
    // Any of the three outputs may be null and is then not written.
    virtual std::int32_t GetBridgeAddress(std::uint32_t bridge, std::uint8_t* bus,
                                          std::uint8_t* device, std::uint8_t* function) = 0;
    // `path` is left as it was when the library has no text to fetch.
    virtual std::int32_t GetBridgeSlotPath(std::uint32_t bridge, cSlotPath& path) = 0;
    virtual std::int32_t GetBridgeIds(std::uint32_t bridge, std::uint16_t* vendorId,
                                      std::uint16_t* deviceId, std::uint16_t* subsystemVendorId,
                                      std::uint16_t* subsystemId) = 0;
    virtual std::int32_t SetAttributeU32(std::uint32_t bridge, std::uint32_t attribute,
                                         std::uint32_t value) = 0;
    virtual std::int32_t GetAttributeU32(std::uint32_t bridge, std::uint32_t attribute,
                                         std::uint32_t* value) = 0;
    virtual std::int32_t OpenBridge(std::uint32_t bridge) = 0;
    // Never throws.
    virtual void CloseBridge(std::uint32_t bridge) = 0;
    virtual std::int32_t EepromUpdate(std::uint32_t bridge, std::uint16_t vendorId,
                                      std::uint16_t deviceId, std::uint32_t offset,
                                      std::uint32_t length, std::uint32_t flags,
                                      const void* data) = 0;

protected:
    iPciBrdWrapper_ex() = default;
    iPciBrdWrapper_ex(const iPciBrdWrapper_ex&) = default;
    iPciBrdWrapper_ex& operator=(const iPciBrdWrapper_ex&) = default;
};

}  // namespace nZuPciBrdWrapper_15_0
}  // namespace ZUQOR_NAMESPACE

#endif
