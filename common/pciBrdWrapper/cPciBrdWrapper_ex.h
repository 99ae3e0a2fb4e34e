// The PCI bridge library behind iPciBrdWrapper_ex: binds the library when constructed and owns
// one session at a time.
#ifndef ZUQOR_COMMON_PCIBRDWRAPPER_CPCIBRDWRAPPER_EX_H
#define ZUQOR_COMMON_PCIBRDWRAPPER_CPCIBRDWRAPPER_EX_H

#include "error/zuerrStatus.h"
#include "pciBrdWrapper/cPciBrdDynLib.h"
#include "pciBrdWrapper/iPciBrdWrapper_ex.h"

namespace ZUQOR_NAMESPACE {
namespace nZuPciBrdWrapper_15_0 {

class cPciBrdWrapper_ex : public iPciBrdWrapper_ex {
public:
    // Closed after construction. A library that cannot be bound is thrown as zuerr::Exception
    // (-52005 from the loader, or -313008). Without `libraryPath`, the flavor's own bridge
    // library (cPciBrdDynLib); tests name another library with the same functions.
    explicit cPciBrdWrapper_ex(const char* libraryPath = nullptr);
    cPciBrdWrapper_ex(const cPciBrdWrapper_ex&) = delete;
    cPciBrdWrapper_ex& operator=(const cPciBrdWrapper_ex&) = delete;
    // Closes an open session, then the library.
    ~cPciBrdWrapper_ex() override;

    std::int32_t OpenSession(std::uint32_t options) override;
    void CloseSession() override;
    // Reports what this object has recorded; the library is not asked.
    bool IsSessionOpen() const override { return mSessionOpen; }

    std::int32_t FindBridgesByPciIds(const std::uint16_t* vendorId, const std::uint16_t* deviceId,
                                     const std::uint16_t* subsystemVendorId,
                                     const std::uint16_t* subsystemId,
                                     std::vector<std::uint32_t>& bridges) override;
    std::int32_t FindBridgeByAddress(std::uint8_t bus, std::uint8_t device, std::uint8_t function,
                                     std::uint32_t& bridge) override;
    // Throws for a path that cannot be turned into text as well as for a library error.
    std::int32_t FindBridgeBySlotPath(const cSlotPath& path, std::uint32_t& bridge) override;
    std::int32_t FindParentBridgeForBus(std::uint8_t bus, std::uint32_t& bridge) override;
    std::int32_t GetBridgeParent(std::uint32_t bridge, std::uint32_t& parent) override;
    std::int32_t GetBridgeChildren(std::uint32_t bridge,
                                   std::vector<std::uint32_t>& bridges) override;
    // An earlier list can survive a successful call, so a vector reused for several buses has to
    // be cleared in between.
    std::int32_t GetBusChildren(std::uint8_t bus, std::vector<std::uint32_t>& bridges) override;
    std::int32_t GetRootBuses(std::vector<std::uint8_t>& buses) override;
    std::int32_t GetBridgeAddress(std::uint32_t bridge, std::uint8_t* bus, std::uint8_t* device,
                                  std::uint8_t* function) override;
    // Can throw even after the library has succeeded, when the fetched text does not parse as a
    // slot path.
    std::int32_t GetBridgeSlotPath(std::uint32_t bridge, cSlotPath& path) override;
    std::int32_t GetBridgeIds(std::uint32_t bridge, std::uint16_t* vendorId,
                              std::uint16_t* deviceId, std::uint16_t* subsystemVendorId,
                              std::uint16_t* subsystemId) override;
    std::int32_t SetAttributeU32(std::uint32_t bridge, std::uint32_t attribute,
                                 std::uint32_t value) override;
    std::int32_t GetAttributeU32(std::uint32_t bridge, std::uint32_t attribute,
                                 std::uint32_t* value) override;
    // Opened bridges are not recorded here: the destructor closes the session but calls
    // CloseBridge for none of them.
    std::int32_t OpenBridge(std::uint32_t bridge) override;
    void CloseBridge(std::uint32_t bridge) override;
    std::int32_t EepromUpdate(std::uint32_t bridge, std::uint16_t vendorId, std::uint16_t deviceId,
                              std::uint32_t offset, std::uint32_t length, std::uint32_t flags,
                              const void* data) override;

private:
    // Binds with `binding`, an empty status, and throws its failure.
    cPciBrdWrapper_ex(const char* libraryPath, zuerr::Status&& binding);

    // Changed only by OpenSession and CloseSession, and the first argument of every library call
    // except the one that opens a session.
    std::uint32_t mSession = kNoSession;
    bool mSessionOpen = false;
    // Held by value, so a fully constructed wrapper has a bound library: a failed binding throws
    // from the constructor.
    cPciBrdDynLib mLibrary;
};

}  // namespace nZuPciBrdWrapper_15_0
}  // namespace ZUQOR_NAMESPACE

#endif
