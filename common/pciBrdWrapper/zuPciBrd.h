/* The C interface of the PCI bridge library "libzupcibrd.so.1" as the system calls it. The
 * libraries bind these names at run time; our own bridge library defines them. Every function but
 * ZuPciBrd_OpenSession takes the session first; each returns a status (0 or positive success,
 * negative error) unless it is void. List and text queries follow a size protocol: a null or too
 * small buffer answers -313002 with the required count (bytes for texts and root buses) stored. */
#ifndef ZUQOR_COMMON_PCIBRDWRAPPER_ZUPCIBRD_H
#define ZUQOR_COMMON_PCIBRDWRAPPER_ZUPCIBRD_H

#include <stdint.h>

#include <zuqor/qorStatus.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes: kZuPciBrdErrInvalidHandle (-313000, a bridge handle, also -1, or session that is
 * not valid), kZuPciBrdErrNullArgument, kZuPciBrdErrBufferTooSmall (the required count has been
 * stored), kZuPciBrdErrNotFound, kZuPciBrdErrUnknownAttribute (also every request to write to
 * hardware), kZuPciBrdErrTreeUnreadable and kZuPciBrdErrNotBound (-313008, a function is missing
 * from the binding), from the list of every status code. The binding interprets -313002 and
 * -313003 and produces -313008 itself. */

/* Bridge attributes for ZuPciBrd_GetAttributeU32. */
enum {
    kZuPciBrdAttrSecondaryBus = 0x20000300,
    kZuPciBrdAttrLinkWidth = 0x20000B00,      /* current link width in lanes, 0 when unknown */
    kZuPciBrdAttrLinkGeneration = 0x20000C00, /* current link speed as PCIe generation, 0 unknown */
    /* The Link Capabilities values: what the port can do, whatever its link does now (a port with
     * nothing plugged in reads current width 0, a degraded link less than its maximum). */
    kZuPciBrdAttrMaxLinkWidth = 0x20000D00,      /* maximum link width in lanes, 0 when unknown */
    kZuPciBrdAttrMaxLinkGeneration = 0x20000E00 /* maximum link speed as generation, 0 unknown */
};

int32_t ZuPciBrd_OpenSession(uint32_t options, uint32_t* session);
void ZuPciBrd_CloseSession(uint32_t session);
int32_t ZuPciBrd_FindBridgesByPciIds(uint32_t session, const uint16_t* vendorId,
                                     const uint16_t* deviceId, const uint16_t* subsystemVendorId,
                                     const uint16_t* subsystemId, uint32_t* bridges,
                                     uint32_t* count);
int32_t ZuPciBrd_FindBridgeByAddress(uint32_t session, uint8_t bus, uint8_t device,
                                     uint8_t function, uint32_t* bridge);
int32_t ZuPciBrd_FindBridgeBySlotPath(uint32_t session, const char* slotPath, uint32_t* bridge);
int32_t ZuPciBrd_FindParentBridgeForBus(uint32_t session, uint8_t bus, uint32_t* bridge);
int32_t ZuPciBrd_GetBridgeParent(uint32_t session, uint32_t bridge, uint32_t* parent);
int32_t ZuPciBrd_GetBridgeChildren(uint32_t session, uint32_t bridge, uint32_t* bridges,
                                   uint32_t* count);
int32_t ZuPciBrd_GetBusChildren(uint32_t session, uint8_t bus, uint32_t* bridges, uint32_t* count);
int32_t ZuPciBrd_GetRootBuses(uint32_t session, uint8_t* buses, uint32_t* count);
int32_t ZuPciBrd_GetBridgeAddress(uint32_t session, uint32_t bridge, uint8_t* bus, uint8_t* device,
                                  uint8_t* function);
int32_t ZuPciBrd_GetBridgeSlotPath(uint32_t session, uint32_t bridge, char* text, uint32_t* size);
int32_t ZuPciBrd_GetBridgeIds(uint32_t session, uint32_t bridge, uint16_t* vendorId,
                              uint16_t* deviceId, uint16_t* subsystemVendorId,
                              uint16_t* subsystemId);
int32_t ZuPciBrd_SetAttributeU32(uint32_t session, uint32_t bridge, uint32_t attribute,
                                 uint32_t value);
int32_t ZuPciBrd_GetAttributeU32(uint32_t session, uint32_t bridge, uint32_t attribute,
                                 uint32_t* value);
int32_t ZuPciBrd_OpenBridge(uint32_t session, uint32_t bridge);
void ZuPciBrd_CloseBridge(uint32_t session, uint32_t bridge);
int32_t ZuPciBrd_EepromUpdate(uint32_t session, uint32_t bridge, uint16_t vendorId,
                              uint16_t deviceId, uint32_t offset, uint32_t length, uint32_t flags,
                              const void* data);

/* The 18 functions above once more as one list, in the order of the library's function table,
 * for code that binds or checks them all. Each entry is X(return type, name without the
 * "ZuPciBrd_" prefix, parameter list). */
/* clang-format off */
#define ZUPCIBRD_FUNCTIONS(X)                                                                    \
    X(int32_t, OpenSession, (uint32_t options, uint32_t* session))                               \
    X(void, CloseSession, (uint32_t session))                                                    \
    X(int32_t, FindBridgesByPciIds,                                                              \
      (uint32_t session, const uint16_t* vendorId, const uint16_t* deviceId,                     \
       const uint16_t* subsystemVendorId, const uint16_t* subsystemId, uint32_t* bridges,        \
       uint32_t* count))                                                                         \
    X(int32_t, FindBridgeByAddress,                                                              \
      (uint32_t session, uint8_t bus, uint8_t device, uint8_t function, uint32_t* bridge))       \
    X(int32_t, FindBridgeBySlotPath, (uint32_t session, const char* slotPath, uint32_t* bridge)) \
    X(int32_t, FindParentBridgeForBus, (uint32_t session, uint8_t bus, uint32_t* bridge))        \
    X(int32_t, GetBridgeParent, (uint32_t session, uint32_t bridge, uint32_t* parent))           \
    X(int32_t, GetBridgeChildren,                                                                \
      (uint32_t session, uint32_t bridge, uint32_t* bridges, uint32_t* count))                   \
    X(int32_t, GetBusChildren,                                                                   \
      (uint32_t session, uint8_t bus, uint32_t* bridges, uint32_t* count))                       \
    X(int32_t, GetRootBuses, (uint32_t session, uint8_t* buses, uint32_t* count))                \
    X(int32_t, GetBridgeAddress,                                                                 \
      (uint32_t session, uint32_t bridge, uint8_t* bus, uint8_t* device, uint8_t* function))     \
    X(int32_t, GetBridgeSlotPath, (uint32_t session, uint32_t bridge, char* text, uint32_t* size)) \
    X(int32_t, GetBridgeIds,                                                                     \
      (uint32_t session, uint32_t bridge, uint16_t* vendorId, uint16_t* deviceId,                \
       uint16_t* subsystemVendorId, uint16_t* subsystemId))                                      \
    X(int32_t, SetAttributeU32,                                                                  \
      (uint32_t session, uint32_t bridge, uint32_t attribute, uint32_t value))                   \
    X(int32_t, GetAttributeU32,                                                                  \
      (uint32_t session, uint32_t bridge, uint32_t attribute, uint32_t* value))                  \
    X(int32_t, OpenBridge, (uint32_t session, uint32_t bridge))                                  \
    X(void, CloseBridge, (uint32_t session, uint32_t bridge))                                    \
    X(int32_t, EepromUpdate,                                                                     \
      (uint32_t session, uint32_t bridge, uint16_t vendorId, uint16_t deviceId, uint32_t offset, \
       uint32_t length, uint32_t flags, const void* data))
/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif
