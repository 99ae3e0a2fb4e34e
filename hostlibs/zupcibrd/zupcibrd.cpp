// The 18 functions of the PCI bridge library over the Linux sysfs PCI tree. Each checks the
// session, then the bridge handle (both -313000), then its pointers (-313001), and never throws.
// In the fault-injecting flavor each first asks the fault plan (faultPlan.cpp).
#include "pciBrdWrapper/zuPciBrd.h"
#include "pciSessionTable.h"
#include "pciSysfsReader.h"

#ifdef ZUPCIBRD_FAULTS
#include "faultPlan.h"
#else
// Only the fault-injecting flavor has fault points.
#define ZUPCIBRD_FAULT_POINT(session, bridge)
// In the plain flavor the fault points expand to nothing, so their arguments are not even
// evaluated. A parameter that a function passes to a fault point and nowhere else would then draw
// an unused warning, which is why attribute in ZuPciBrd_SetAttributeU32 and both parameters of
// ZuPciBrd_CloseBridge are marked maybe_unused.
#define ZUPCIBRD_FAULT_POINT_ATTRIBUTE(session, bridge, attribute)
#define ZUPCIBRD_FAULT_POINT_VOID(session, bridge)
#endif

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// C linkage keeps the exported names unmangled, so that a C program or a lookup by name finds
// them. The visibility attribute exports them even when the library is compiled with hidden
// visibility.
#define ZUPCIBRD_EXPORT extern "C" __attribute__((visibility("default")))

namespace zupcibrd {
namespace {

// Runs a query on the session's snapshot, turning a shortage of memory into a status.
template <class tQuery>
std::int32_t onSession(std::uint32_t session, tQuery query) {
    // The try block spans the query as well as the lookup, because queries build vectors and
    // strings that may run out of memory, and no exception may cross the C interface.
    try {
        // The pointer stays in this local until the query has returned, since the query works on a
        // plain reference to the snapshot.
        const tSnapshotPointer snapshot = findSession(session);
        if (!snapshot) return kZuPciBrdErrInvalidHandle;
        return query(*snapshot);
    } catch (const std::bad_alloc&) {
        return kZuPciBrdErrTreeUnreadable;
    }
}

// The same for a query about one bridge.
template <class tQuery>
std::int32_t onBridge(std::uint32_t session, std::uint32_t handle, tQuery query) {
    // Capturing by reference is sound because onSession runs the lambda before it returns and
    // never stores it.
    return onSession(session, [&](const cPciSnapshot& snapshot) {
        // The handle is tested before bridge() looks it up and before the query sees its own
        // pointers, so a bad handle together with a null pointer reports the handle. The int32_t
        // braces give both returns one type, which a lambda with a deduced return type requires.
        if (!snapshot.isBridge(handle)) return std::int32_t{kZuPciBrdErrInvalidHandle};
        return query(snapshot, snapshot.bridge(handle));
    });
}

// The size protocol: the required count is always stored; the items only into a buffer that
// holds them all.
template <class tItem>
std::int32_t answerList(const std::vector<tItem>& items, tItem* buffer, std::uint32_t* count) {
    if (count == nullptr) return kZuPciBrdErrNullArgument;
    // count is both input and output, so the capacity has to be saved before the next line
    // overwrites it. With three items and a capacity of 2, *count becomes 3, the buffer stays
    // untouched and the status is kZuPciBrdErrBufferTooSmall; a second call with room for 3
    // succeeds.
    const std::uint32_t capacity = *count;
    *count = static_cast<std::uint32_t>(items.size());
    // Tested ahead of the buffer, so a caller that only asks for the size with a null buffer gets
    // 0 and a count of 0 when there is nothing to list, not a buffer error.
    if (items.empty()) return 0;
    // A null buffer counts as too small whatever capacity the caller claims, which makes it the
    // way to ask for the size.
    if (buffer == nullptr || capacity < items.size()) return kZuPciBrdErrBufferTooSmall;
    std::copy(items.begin(), items.end(), buffer);
    return 0;
}

// The caller must have checked bridge for null. The output is written in both cases: when nothing
// was found it holds kNoBridge beside the kZuPciBrdErrNotFound status.
std::int32_t answerHandle(std::uint32_t found, std::uint32_t* bridge) {
    *bridge = found;
    return found == kNoBridge ? std::int32_t{kZuPciBrdErrNotFound} : 0;
}

}  // namespace
}  // namespace zupcibrd

using namespace zupcibrd;

#ifndef ZUQOR_SYSFS_ROOT
#error "ZUQOR_SYSFS_ROOT must name the sysfs root of the flavor"
#endif

// The session that this thread opened just before, with no other call in between, lends its
// snapshot (pciSessionTable.h); otherwise the tree is read afresh.
ZUPCIBRD_EXPORT int32_t ZuPciBrd_OpenSession(uint32_t /*options*/, uint32_t* session) {
    // Every other exported function starts with endSharing(); only this one takes the offer
    // instead. It does so before the fault point and the null check, so an open that fails there
    // has still taken it.
    const std::uint32_t previous = takeSharedSession();
    ZUPCIBRD_FAULT_POINT(zupcibrd::kNoArgument, zupcibrd::kNoArgument);
    if (session == nullptr) return kZuPciBrdErrNullArgument;
    try {
        // When there is no session to borrow from, the lookup gives null and the next line reads
        // the tree.
        tSnapshotPointer snapshot = findSession(previous);
        if (!snapshot) snapshot = readSysfsSnapshot(ZUQOR_SYSFS_ROOT);
        // Only a null snapshot is a failure. An empty one, from a machine without a PCI bus, still
        // opens a session, and *session is left unwritten on this path.
        if (!snapshot) return kZuPciBrdErrTreeUnreadable;
        *session = openSession(std::move(snapshot));
        // Offered only after the session exists, so a failed open lends nothing. A borrowing
        // session is offered in turn: of three opens in a row on one thread, the first reads the
        // tree and the other two can use that same snapshot.
        offerForSharing(*session);
        return 0;
    } catch (const std::bad_alloc&) {
        return kZuPciBrdErrTreeUnreadable;
    }
}

ZUPCIBRD_EXPORT void ZuPciBrd_CloseSession(uint32_t session) {
    // Placed before the fault point here and in the functions below, so that a call counts as
    // coming in between two opens even if the fault point ends it early.
    endSharing();
    ZUPCIBRD_FAULT_POINT_VOID(session, zupcibrd::kNoArgument);
    closeSession(session);
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_FindBridgesByPciIds(uint32_t session, const uint16_t* vendorId,
                                                     const uint16_t* deviceId,
                                                     const uint16_t* subsystemVendorId,
                                                     const uint16_t* subsystemId, uint32_t* bridges,
                                                     uint32_t* count) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, zupcibrd::kNoArgument);
    return onSession(session, [&](const cPciSnapshot& snapshot) {
        // All four identifiers are required, as each is dereferenced for the search; null does not
        // stand for "any". The count pointer is checked later, in answerList.
        if (!vendorId || !deviceId || !subsystemVendorId || !subsystemId)
            return std::int32_t{kZuPciBrdErrNullArgument};
        return answerList(snapshot.withIds(*vendorId, *deviceId, *subsystemVendorId, *subsystemId),
                          bridges, count);
    });
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_FindBridgeByAddress(uint32_t session, uint8_t bus, uint8_t device,
                                                     uint8_t function, uint32_t* bridge) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, zupcibrd::kNoArgument);
    return onSession(session, [&](const cPciSnapshot& snapshot) {
        if (bridge == nullptr) return std::int32_t{kZuPciBrdErrNullArgument};
        return answerHandle(snapshot.findByAddress(bus, device, function), bridge);
    });
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_FindBridgeBySlotPath(uint32_t session, const char* slotPath,
                                                      uint32_t* bridge) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, zupcibrd::kNoArgument);
    return onSession(session, [&](const cPciSnapshot& snapshot) {
        if (slotPath == nullptr || bridge == nullptr) return std::int32_t{kZuPciBrdErrNullArgument};
        return answerHandle(snapshot.findBySlotPath(slotPath), bridge);
    });
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_FindParentBridgeForBus(uint32_t session, uint8_t bus,
                                                        uint32_t* bridge) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, zupcibrd::kNoArgument);
    return onSession(session, [&](const cPciSnapshot& snapshot) {
        if (bridge == nullptr) return std::int32_t{kZuPciBrdErrNullArgument};
        return answerHandle(snapshot.parentOfBus(bus), bridge);
    });
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_GetBridgeParent(uint32_t session, uint32_t bridge,
                                                 uint32_t* parent) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, bridge);
    return onBridge(session, bridge, [&](const cPciSnapshot& snapshot, const sPciBridge&) {
        if (parent == nullptr) return std::int32_t{kZuPciBrdErrNullArgument};
        // A caller that walks upwards can tell the top from a mistake: a bridge without a parent
        // gives kZuPciBrdErrNotFound, an unknown handle kZuPciBrdErrInvalidHandle.
        return answerHandle(snapshot.parentOf(bridge), parent);
    });
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_GetBridgeChildren(uint32_t session, uint32_t bridge,
                                                   uint32_t* bridges, uint32_t* count) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, bridge);
    return onBridge(session, bridge, [&](const cPciSnapshot& snapshot, const sPciBridge&) {
        return answerList(snapshot.childrenOf(bridge), bridges, count);
    });
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_GetBusChildren(uint32_t session, uint8_t bus, uint32_t* bridges,
                                                uint32_t* count) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, zupcibrd::kNoArgument);
    return onSession(session, [&](const cPciSnapshot& snapshot) {
        // The bus number itself is not validated: a bus for which the snapshot lists no bridges
        // gives status 0 and a count of 0.
        return answerList(snapshot.bridgesOnBus(bus), bridges, count);
    });
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_GetRootBuses(uint32_t session, uint8_t* buses, uint32_t* count) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, zupcibrd::kNoArgument);
    return onSession(session, [&](const cPciSnapshot& snapshot) {
        return answerList(snapshot.rootBuses(), buses, count);
    });
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_GetBridgeAddress(uint32_t session, uint32_t bridge, uint8_t* bus,
                                                  uint8_t* device, uint8_t* function) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, bridge);
    return onBridge(session, bridge, [&](const cPciSnapshot&, const sPciBridge& b) {
        // Each output is optional here, so a caller may ask for just one part of the address, and
        // null pointers are no error.
        if (bus != nullptr) *bus = b.bus;
        if (device != nullptr) *device = b.device;
        if (function != nullptr) *function = b.function;
        return std::int32_t{0};
    });
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_GetBridgeSlotPath(uint32_t session, uint32_t bridge, char* text,
                                                   uint32_t* size) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, bridge);
    return onBridge(session, bridge, [&](const cPciSnapshot& snapshot, const sPciBridge&) {
        const std::string path = snapshot.slotPathText(bridge);
        // The range runs one past size() to take in the terminating NUL, so the size counts it
        // too: "MR00:00,00,08" has 13 characters and needs 14 bytes. A buffer of 13 receives
        // nothing rather than a cut text.
        return answerList(std::vector<char>(path.c_str(), path.c_str() + path.size() + 1), text,
                          size);
    });
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_GetBridgeIds(uint32_t session, uint32_t bridge, uint16_t* vendorId,
                                              uint16_t* deviceId, uint16_t* subsystemVendorId,
                                              uint16_t* subsystemId) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, bridge);
    return onBridge(session, bridge, [&](const cPciSnapshot& snapshot, const sPciBridge&) {
        // The snapshot hands out its values as wider numbers; PCI identifiers are 16 bits wide, so
        // the cast loses nothing. The lambda runs only for outputs that are not null, so
        // identifiers nobody asked for are not looked up.
        const auto id = [&](eBridgeValue which) {
            return static_cast<std::uint16_t>(snapshot.value(bridge, which));
        };
        if (vendorId != nullptr) *vendorId = id(eBridgeValue::kVendorId);
        if (deviceId != nullptr) *deviceId = id(eBridgeValue::kDeviceId);
        if (subsystemVendorId != nullptr) *subsystemVendorId = id(eBridgeValue::kSubsystemVendorId);
        if (subsystemId != nullptr) *subsystemId = id(eBridgeValue::kSubsystemId);
        return std::int32_t{0};
    });
}

// The library only reads: a request to write to hardware names no attribute it knows.
ZUPCIBRD_EXPORT int32_t ZuPciBrd_SetAttributeU32(uint32_t session, uint32_t bridge,
                                                 [[maybe_unused]] uint32_t attribute,
                                                 uint32_t /*value*/) {
    endSharing();
    ZUPCIBRD_FAULT_POINT_ATTRIBUTE(session, bridge, attribute);
    // The handles are still checked first, so the refusal is reported only for a bridge that
    // exists.
    return onBridge(session, bridge, [](const cPciSnapshot&, const sPciBridge&) {
        return std::int32_t{kZuPciBrdErrUnknownAttribute};
    });
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_GetAttributeU32(uint32_t session, uint32_t bridge,
                                                 uint32_t attribute, uint32_t* value) {
    endSharing();
    ZUPCIBRD_FAULT_POINT_ATTRIBUTE(session, bridge, attribute);
    return onBridge(session, bridge, [&](const cPciSnapshot& snapshot, const sPciBridge& b) {
        // Comes before the switch, so a null value is reported even when the attribute is unknown
        // too.
        if (value == nullptr) return std::int32_t{kZuPciBrdErrNullArgument};
        // Fetches a link value through the snapshot, whereas the secondary bus is already in the
        // bridge record. The status is 0 whatever number comes back, so a value that could not be
        // determined shows only in the number itself.
        const auto lazy = [&](eBridgeValue which) {
            *value = snapshot.value(bridge, which);
            return std::int32_t{0};
        };
        switch (attribute) {
        case kZuPciBrdAttrSecondaryBus: *value = b.secondaryBus; return std::int32_t{0};
        case kZuPciBrdAttrLinkWidth: return lazy(eBridgeValue::kLinkWidth);
        case kZuPciBrdAttrLinkGeneration: return lazy(eBridgeValue::kLinkGeneration);
        case kZuPciBrdAttrMaxLinkWidth: return lazy(eBridgeValue::kMaxLinkWidth);
        case kZuPciBrdAttrMaxLinkGeneration: return lazy(eBridgeValue::kMaxLinkGeneration);
        // *value keeps its old content here.
        default: return std::int32_t{kZuPciBrdErrUnknownAttribute};
        }
    });
}

// Opening a bridge claims nothing: its attributes are the snapshot's, read when first asked.
ZUPCIBRD_EXPORT int32_t ZuPciBrd_OpenBridge(uint32_t session, uint32_t bridge) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, bridge);
    // Serves as a check that the bridge exists. No state is kept, and no other function here asks
    // whether a bridge was opened.
    return onBridge(session, bridge,
                    [](const cPciSnapshot&, const sPciBridge&) { return std::int32_t{0}; });
}

ZUPCIBRD_EXPORT void ZuPciBrd_CloseBridge([[maybe_unused]] uint32_t session,
                                          [[maybe_unused]] uint32_t bridge) {
    // Nothing has to be released and the handles are not checked, but the call still ends the
    // sharing offer.
    endSharing();
    ZUPCIBRD_FAULT_POINT_VOID(session, bridge);
}

ZUPCIBRD_EXPORT int32_t ZuPciBrd_EepromUpdate(uint32_t session, uint32_t bridge,
                                              uint16_t /*vendorId*/, uint16_t /*deviceId*/,
                                              uint32_t /*offset*/, uint32_t /*length*/,
                                              uint32_t /*flags*/, const void* /*data*/) {
    endSharing();
    ZUPCIBRD_FAULT_POINT(session, bridge);
    // None of the update's arguments is looked at, so a null data pointer gets this same answer.
    return onBridge(session, bridge, [](const cPciSnapshot&, const sPciBridge&) {
        return std::int32_t{kZuPciBrdErrUnknownAttribute};
    });
}
