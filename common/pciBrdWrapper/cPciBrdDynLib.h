// Loads the PCI bridge library at run time, binds its 18 functions by name and forwards to them.
// A function that is not bound answers kZuPciBrdErrNotBound; the two void ones then do nothing.
#ifndef ZUQOR_COMMON_PCIBRDWRAPPER_CPCIBRDDYNLIB_H
#define ZUQOR_COMMON_PCIBRDWRAPPER_CPCIBRDDYNLIB_H

#include "error/zuerrStatus.h"
#include "pciBrdWrapper/zuPciBrd.h"

#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace nZuPciBrdWrapper_15_0 {

// The library that both deliverables bind.
constexpr const char kPciBridgeLibrary[] = "libzupcibrd.so.1";

class cPciBrdDynLib {
public:
    // Loads the library and binds every function, unless `status` already holds an error. A
    // failure leaves -52005 from the loader in `status`, or -313008 when a function's address is
    // null. Without `libraryPath`, the flavor's own kPciBridgeLibrary (zudynlib_loadCompanion:
    // the sandbox flavor's lies beside it); tests name another library with the same functions.
    explicit cPciBrdDynLib(zuerr::Status& status, const char* libraryPath = nullptr);
    cPciBrdDynLib(const cPciBrdDynLib&) = delete;
    cPciBrdDynLib& operator=(const cPciBrdDynLib&) = delete;
    virtual ~cPciBrdDynLib();

    std::int32_t OpenSession(std::uint32_t options, std::uint32_t* session) const;
    void CloseSession(std::uint32_t session) const;
    std::int32_t FindBridgesByPciIds(std::uint32_t session, const std::uint16_t* vendorId,
                                     const std::uint16_t* deviceId,
                                     const std::uint16_t* subsystemVendorId,
                                     const std::uint16_t* subsystemId, std::uint32_t* bridges,
                                     std::uint32_t* count) const;
    std::int32_t FindBridgeByAddress(std::uint32_t session, std::uint8_t bus, std::uint8_t device,
                                     std::uint8_t function, std::uint32_t* bridge) const;
    std::int32_t FindBridgeBySlotPath(std::uint32_t session, const char* slotPath,
                                      std::uint32_t* bridge) const;
    std::int32_t FindParentBridgeForBus(std::uint32_t session, std::uint8_t bus,
                                        std::uint32_t* bridge) const;
    std::int32_t GetBridgeParent(std::uint32_t session, std::uint32_t bridge,
                                 std::uint32_t* parent) const;
    std::int32_t GetBridgeChildren(std::uint32_t session, std::uint32_t bridge,
                                   std::uint32_t* bridges, std::uint32_t* count) const;
    std::int32_t GetBusChildren(std::uint32_t session, std::uint8_t bus, std::uint32_t* bridges,
                                std::uint32_t* count) const;
    std::int32_t GetRootBuses(std::uint32_t session, std::uint8_t* buses,
                              std::uint32_t* count) const;
    std::int32_t GetBridgeAddress(std::uint32_t session, std::uint32_t bridge, std::uint8_t* bus,
                                  std::uint8_t* device, std::uint8_t* function) const;
    std::int32_t GetBridgeSlotPath(std::uint32_t session, std::uint32_t bridge, char* text,
                                   std::uint32_t* size) const;
    std::int32_t GetBridgeIds(std::uint32_t session, std::uint32_t bridge, std::uint16_t* vendorId,
                              std::uint16_t* deviceId, std::uint16_t* subsystemVendorId,
                              std::uint16_t* subsystemId) const;
    std::int32_t SetAttributeU32(std::uint32_t session, std::uint32_t bridge,
                                 std::uint32_t attribute, std::uint32_t value) const;
    std::int32_t GetAttributeU32(std::uint32_t session, std::uint32_t bridge,
                                 std::uint32_t attribute, std::uint32_t* value) const;
    std::int32_t OpenBridge(std::uint32_t session, std::uint32_t bridge) const;
    void CloseBridge(std::uint32_t session, std::uint32_t bridge) const;
    std::int32_t EepromUpdate(std::uint32_t session, std::uint32_t bridge, std::uint16_t vendorId,
                              std::uint16_t deviceId, std::uint32_t offset, std::uint32_t length,
                              std::uint32_t flags, const void* data) const;

private:
    void* mLibrary = nullptr;
    // One pointer per function of the list, named m<Function>; all null until bound.
#define ZUPCIBRD_POINTER(returnType, name, parameters) decltype(&ZuPciBrd_##name) m##name = nullptr;
    ZUPCIBRD_FUNCTIONS(ZUPCIBRD_POINTER)
#undef ZUPCIBRD_POINTER
};

}  // namespace nZuPciBrdWrapper_15_0
}  // namespace ZUQOR_NAMESPACE

#endif
