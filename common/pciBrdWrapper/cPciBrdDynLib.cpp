#include "pciBrdWrapper/cPciBrdDynLib.h"

#include "error/zuerrRaise.h"
#include "platform/zudynlib.h"

namespace ZUQOR_NAMESPACE {
namespace nZuPciBrdWrapper_15_0 {
namespace {

// Looks `name` up into `function`; true when the address is not null. After a failure in
// `status` the lookups do nothing.
template <class tFunction>
bool bindFunction(void* library, const char* name, tFunction& function, zuerr::Status& status) {
    // The cast takes its type from the member being filled, and nothing compares it with the real
    // symbol, so the declared signature must match the library's exactly. The member is assigned
    // even when the result is null, which is what the wrappers test later.
    function = reinterpret_cast<tFunction>(nZUPEMO000::zudynlib_symbol(library, name, status));
    return function != nullptr;
}

// Arguments are passed by value, so pointers reach the library unchanged and it writes straight
// into the caller's variables. When the function is null those variables are left untouched, and
// only the returned code tells the caller so.
template <class tFunction, class... tArguments>
std::int32_t forward(tFunction function, tArguments... arguments) {
    return function != nullptr ? function(arguments...) : kZuPciBrdErrNotBound;
}

}  // namespace

cPciBrdDynLib::cPciBrdDynLib(zuerr::Status& status, const char* libraryPath) {
    if (status.code < 0) return;
    constexpr int kFlags = nZUPEMO000::kDynamicLibraryFlags;
    mLibrary = libraryPath != nullptr
                   ? nZUPEMO000::zudynlib_load(libraryPath, kFlags, status)
                   : nZUPEMO000::zudynlib_loadCompanion(kPciBridgeLibrary, kFlags, status);
    if (status.code < 0) return;

    // Every function must be there, even those that nothing calls.
    bool allBound = true;
#define ZUPCIBRD_BIND(returnType, name, parameters) \
    allBound = bindFunction(mLibrary, "ZuPciBrd_" #name, m##name, status) && allBound;
    ZUPCIBRD_FUNCTIONS(ZUPCIBRD_BIND)
#undef ZUPCIBRD_BIND

    // A missing symbol is already described by the loader; a null address is not.
    if (status.code < 0 || allBound) return;
    status.setLocation(kZuPciBrdErrNotBound,
                       {ZUERR_SOURCE_FILE, __LINE__, ZUQOR_COMPONENT, nullptr});
}

// Sessions and bridges that are still open are not closed here, so they have to be closed through
// this object before it goes away.
cPciBrdDynLib::~cPciBrdDynLib() {
    if (mLibrary != nullptr) nZUPEMO000::zudynlib_unload(mLibrary);
}

std::int32_t cPciBrdDynLib::OpenSession(std::uint32_t options, std::uint32_t* session) const {
    return forward(mOpenSession, options, session);
}

// With no return value there is nothing to report an unbound function with, so the call is
// silently skipped. This makes it harmless in cleanup after a failed bind.
void cPciBrdDynLib::CloseSession(std::uint32_t session) const {
    if (mCloseSession != nullptr) mCloseSession(session);
}

std::int32_t cPciBrdDynLib::FindBridgesByPciIds(
    std::uint32_t session, const std::uint16_t* vendorId, const std::uint16_t* deviceId,
    const std::uint16_t* subsystemVendorId, const std::uint16_t* subsystemId,
    std::uint32_t* bridges, std::uint32_t* count) const {
    return forward(mFindBridgesByPciIds, session, vendorId, deviceId, subsystemVendorId,
                   subsystemId, bridges, count);
}

std::int32_t cPciBrdDynLib::FindBridgeByAddress(std::uint32_t session, std::uint8_t bus,
                                                std::uint8_t device, std::uint8_t function,
                                                std::uint32_t* bridge) const {
    return forward(mFindBridgeByAddress, session, bus, device, function, bridge);
}

std::int32_t cPciBrdDynLib::FindBridgeBySlotPath(std::uint32_t session, const char* slotPath,
                                                 std::uint32_t* bridge) const {
    return forward(mFindBridgeBySlotPath, session, slotPath, bridge);
}

std::int32_t cPciBrdDynLib::FindParentBridgeForBus(std::uint32_t session, std::uint8_t bus,
                                                   std::uint32_t* bridge) const {
    return forward(mFindParentBridgeForBus, session, bus, bridge);
}

std::int32_t cPciBrdDynLib::GetBridgeParent(std::uint32_t session, std::uint32_t bridge,
                                            std::uint32_t* parent) const {
    return forward(mGetBridgeParent, session, bridge, parent);
}

std::int32_t cPciBrdDynLib::GetBridgeChildren(std::uint32_t session, std::uint32_t bridge,
                                              std::uint32_t* bridges, std::uint32_t* count) const {
    return forward(mGetBridgeChildren, session, bridge, bridges, count);
}

std::int32_t cPciBrdDynLib::GetBusChildren(std::uint32_t session, std::uint8_t bus,
                                           std::uint32_t* bridges, std::uint32_t* count) const {
    return forward(mGetBusChildren, session, bus, bridges, count);
}

std::int32_t cPciBrdDynLib::GetRootBuses(std::uint32_t session, std::uint8_t* buses,
                                         std::uint32_t* count) const {
    return forward(mGetRootBuses, session, buses, count);
}

// The three parts of the address come back through separate pointers; check the result before
// reading them, since an unbound function sets none of them.
std::int32_t cPciBrdDynLib::GetBridgeAddress(std::uint32_t session, std::uint32_t bridge,
                                             std::uint8_t* bus, std::uint8_t* device,
                                             std::uint8_t* function) const {
    return forward(mGetBridgeAddress, session, bridge, bus, device, function);
}

std::int32_t cPciBrdDynLib::GetBridgeSlotPath(std::uint32_t session, std::uint32_t bridge,
                                              char* text, std::uint32_t* size) const {
    return forward(mGetBridgeSlotPath, session, bridge, text, size);
}

std::int32_t cPciBrdDynLib::GetBridgeIds(std::uint32_t session, std::uint32_t bridge,
                                         std::uint16_t* vendorId, std::uint16_t* deviceId,
                                         std::uint16_t* subsystemVendorId,
                                         std::uint16_t* subsystemId) const {
    return forward(mGetBridgeIds, session, bridge, vendorId, deviceId, subsystemVendorId,
                   subsystemId);
}

std::int32_t cPciBrdDynLib::SetAttributeU32(std::uint32_t session, std::uint32_t bridge,
                                            std::uint32_t attribute, std::uint32_t value) const {
    return forward(mSetAttributeU32, session, bridge, attribute, value);
}

std::int32_t cPciBrdDynLib::GetAttributeU32(std::uint32_t session, std::uint32_t bridge,
                                            std::uint32_t attribute, std::uint32_t* value) const {
    return forward(mGetAttributeU32, session, bridge, attribute, value);
}

std::int32_t cPciBrdDynLib::OpenBridge(std::uint32_t session, std::uint32_t bridge) const {
    return forward(mOpenBridge, session, bridge);
}

void cPciBrdDynLib::CloseBridge(std::uint32_t session, std::uint32_t bridge) const {
    if (mCloseBridge != nullptr) mCloseBridge(session, bridge);
}

// The arguments go on as given, with no check at this level: the caller has to make sure that data
// really holds length bytes and that offset is the intended one.
std::int32_t cPciBrdDynLib::EepromUpdate(std::uint32_t session, std::uint32_t bridge,
                                         std::uint16_t vendorId, std::uint16_t deviceId,
                                         std::uint32_t offset, std::uint32_t length,
                                         std::uint32_t flags, const void* data) const {
    return forward(mEepromUpdate, session, bridge, vendorId, deviceId, offset, length, flags, data);
}

}  // namespace nZuPciBrdWrapper_15_0
}  // namespace ZUQOR_NAMESPACE
