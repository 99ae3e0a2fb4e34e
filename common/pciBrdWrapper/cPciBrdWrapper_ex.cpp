/*
 * Turns the handle-and-status functions of cPciBrdDynLib into calls on one object that supplies
 * its own mSession and reports failure by throwing. A result from mLibrary passes through one of
 * three helpers: checked throws negative ones, mappedNotFound lets a missing bridge through as
 * kNoBridge, and fetchSized runs the two-step size query for lists and texts. OpenSession has to
 * come first to give mSession a real value; without it the library is still called, with
 * kNoSession. Slot paths are converted to and from text on the way, and a conversion error is
 * raised through checked as well.
 */
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"

#include "error/zuerrException.h"
#include "error/zuerrRaise.h"

#include <algorithm>
#include <string>

namespace ZUQOR_NAMESPACE {
namespace nZuPciBrdWrapper_15_0 {
namespace {

// A negative result is passed on unchanged; anything else is success and returned.
std::int32_t checked(std::int32_t result) {
    // Zero and positive results both count as success, so 0 and 3 come back as they are, while
    // -313008, the answer of a function that is not bound, is thrown.
    if (result < 0) ZUERR_RAISE_OUTSIDE(result);
    return result;
}

// Feeds an error of the slot path conversions into checked, so that callers handle it like an
// error of the library.
void raiseIfError(const nZUPEMO000::tStatus& status) {
    if (status.isError()) checked(static_cast<std::int32_t>(status.code));
}

// A lookup that found nothing is no failure: the handle becomes kNoBridge and the result is kept.
std::int32_t mappedNotFound(std::int32_t result, std::uint32_t& bridge) {
    // Not found has to be tested before checked, which would throw it, as the code is negative. A
    // caller must therefore look at the result or at the handle: a call that did not throw may
    // still have found no bridge.
    if (result != kZuPciBrdErrNotFound) return checked(result);
    bridge = kNoBridge;
    return result;
}

// The library's size protocol: ask with no buffer for the count, and only when it answers that
// the buffer is too small, fetch into a zeroed buffer of that many elements, which then replaces
// `out` whole, however many of them the library filled. `query(buffer, &count)` calls the library.
template <class tElement, class tQuery>
std::int32_t fetchSized(std::vector<tElement>& out, tQuery query, bool* fetched = nullptr) {
    std::uint32_t count = 0;
    // With no buffer the library can only report a size: for three bridges it answers -313002 and
    // stores 3 in `count`.
    const std::int32_t first = query(nullptr, &count);
    if (first != kZuPciBrdErrBufferTooSmall) return checked(first);
    std::vector<tElement> buffer(count);
    // `count` now tells the library how many elements the buffer holds. If the list has grown
    // since the first query, the library answers "too small" again, and that is thrown, not
    // retried.
    const std::int32_t second = checked(query(buffer.data(), &count));
    // Reached only when the second query succeeded, so a throw leaves `out` as it was.
    out.swap(buffer);
    if (fetched != nullptr) *fetched = true;
    return second;
}

}  // namespace

// The temporary Status lives until the delegated constructor has finished, which gives mLibrary a
// place to record a binding failure before the constructor body looks at it.
cPciBrdWrapper_ex::cPciBrdWrapper_ex(const char* libraryPath)
    : cPciBrdWrapper_ex(libraryPath, zuerr::Status()) {}

cPciBrdWrapper_ex::cPciBrdWrapper_ex(const char* libraryPath, zuerr::Status&& binding)
    : mLibrary(binding, libraryPath) {
    // Thrown from the body, so that the library is closed again on the way out.
    zuerr::ThrowingStatus failure;
    failure.takeFrom(binding);
}

cPciBrdWrapper_ex::~cPciBrdWrapper_ex() {
    // The body runs before the members are destroyed, so the session is closed while the library
    // is still loaded.
    if (mSessionOpen) CloseSession();
}

std::int32_t cPciBrdWrapper_ex::OpenSession(std::uint32_t options) {
    // The old session is given up before the new one is tried, so a failed open leaves the object
    // with none.
    if (mSessionOpen) CloseSession();
    const std::int32_t result = mLibrary.OpenSession(options, &mSession);
    if (result < 0) mSession = kNoSession;  // whatever a failed open left there
    checked(result);
    // Set only after checked has let the result pass, so that the destructor does not close a
    // session that was never opened.
    mSessionOpen = true;
    return result;
}

void cPciBrdWrapper_ex::CloseSession() {
    mLibrary.CloseSession(mSession);
    mSession = kNoSession;
    mSessionOpen = false;
}

std::int32_t cPciBrdWrapper_ex::FindBridgesByPciIds(const std::uint16_t* vendorId,
                                                    const std::uint16_t* deviceId,
                                                    const std::uint16_t* subsystemVendorId,
                                                    const std::uint16_t* subsystemId,
                                                    std::vector<std::uint32_t>& bridges) {
    return fetchSized(bridges, [&](std::uint32_t* buffer, std::uint32_t* count) {
        return mLibrary.FindBridgesByPciIds(mSession, vendorId, deviceId, subsystemVendorId,
                                            subsystemId, buffer, count);
    });
}

std::int32_t cPciBrdWrapper_ex::FindBridgeByAddress(std::uint8_t bus, std::uint8_t device,
                                                    std::uint8_t function, std::uint32_t& bridge) {
    // The helper takes `bridge` by reference and touches it only after the library call has
    // returned, so the order in which the arguments are evaluated does not matter.
    return mappedNotFound(mLibrary.FindBridgeByAddress(mSession, bus, device, function, &bridge),
                          bridge);
}

std::int32_t cPciBrdWrapper_ex::FindBridgeBySlotPath(const cSlotPath& path, std::uint32_t& bridge) {
    nZUPEMO000::tStatus status;
    std::string text;
    path.toText(text, &status);
    // Thrown before the library is called, so `bridge` is untouched when the path has no text
    // form.
    raiseIfError(status);
    return mappedNotFound(mLibrary.FindBridgeBySlotPath(mSession, text.c_str(), &bridge), bridge);
}

std::int32_t cPciBrdWrapper_ex::FindParentBridgeForBus(std::uint8_t bus, std::uint32_t& bridge) {
    return mappedNotFound(mLibrary.FindParentBridgeForBus(mSession, bus, &bridge), bridge);
}

std::int32_t cPciBrdWrapper_ex::GetBridgeParent(std::uint32_t bridge, std::uint32_t& parent) {
    // When the library answers not found, `parent` becomes kNoBridge, so a walk up the tree can
    // end on that value without catching an exception.
    return mappedNotFound(mLibrary.GetBridgeParent(mSession, bridge, &parent), parent);
}

std::int32_t cPciBrdWrapper_ex::GetBridgeChildren(std::uint32_t bridge,
                                                  std::vector<std::uint32_t>& bridges) {
    return fetchSized(bridges, [&](std::uint32_t* buffer, std::uint32_t* count) {
        return mLibrary.GetBridgeChildren(mSession, bridge, buffer, count);
    });
}

std::int32_t cPciBrdWrapper_ex::GetBusChildren(std::uint8_t bus,
                                               std::vector<std::uint32_t>& bridges) {
    return fetchSized(bridges, [&](std::uint32_t* buffer, std::uint32_t* count) {
        return mLibrary.GetBusChildren(mSession, bus, buffer, count);
    });
}

std::int32_t cPciBrdWrapper_ex::GetRootBuses(std::vector<std::uint8_t>& buses) {
    return fetchSized(buses, [&](std::uint8_t* buffer, std::uint32_t* count) {
        return mLibrary.GetRootBuses(mSession, buffer, count);
    });
}

std::int32_t cPciBrdWrapper_ex::GetBridgeAddress(std::uint32_t bridge, std::uint8_t* bus,
                                                 std::uint8_t* device, std::uint8_t* function) {
    return checked(mLibrary.GetBridgeAddress(mSession, bridge, bus, device, function));
}

std::int32_t cPciBrdWrapper_ex::GetBridgeSlotPath(std::uint32_t bridge, cSlotPath& path) {
    std::vector<char> buffer;
    bool fetched = false;
    const std::int32_t result = fetchSized(
        buffer,
        [&](char* text, std::uint32_t* size) {
            return mLibrary.GetBridgeSlotPath(mSession, bridge, text, size);
        },
        &fetched);
    // The result cannot tell whether a text was fetched, since a success of either query is
    // returned the same way; hence the separate flag. Without a text the parse is skipped and
    // `path` keeps its value.
    if (!fetched) return result;
    // The text ends at its NUL, or at the end of the buffer when the library wrote none.
    const std::string text(buffer.begin(), std::find(buffer.begin(), buffer.end(), '\0'));
    nZUPEMO000::tStatus status;
    path.parse(text.c_str(), &status);
    raiseIfError(status);
    return result;
}

std::int32_t cPciBrdWrapper_ex::GetBridgeIds(std::uint32_t bridge, std::uint16_t* vendorId,
                                             std::uint16_t* deviceId,
                                             std::uint16_t* subsystemVendorId,
                                             std::uint16_t* subsystemId) {
    return checked(mLibrary.GetBridgeIds(mSession, bridge, vendorId, deviceId, subsystemVendorId,
                                         subsystemId));
}

std::int32_t cPciBrdWrapper_ex::SetAttributeU32(std::uint32_t bridge, std::uint32_t attribute,
                                                std::uint32_t value) {
    return checked(mLibrary.SetAttributeU32(mSession, bridge, attribute, value));
}

std::int32_t cPciBrdWrapper_ex::GetAttributeU32(std::uint32_t bridge, std::uint32_t attribute,
                                                std::uint32_t* value) {
    return checked(mLibrary.GetAttributeU32(mSession, bridge, attribute, value));
}

std::int32_t cPciBrdWrapper_ex::OpenBridge(std::uint32_t bridge) {
    return checked(mLibrary.OpenBridge(mSession, bridge));
}

void cPciBrdWrapper_ex::CloseBridge(std::uint32_t bridge) {
    // The library function is void, so there is no status to check and a close that failed goes
    // unnoticed.
    mLibrary.CloseBridge(mSession, bridge);
}

std::int32_t cPciBrdWrapper_ex::EepromUpdate(std::uint32_t bridge, std::uint16_t vendorId,
                                             std::uint16_t deviceId, std::uint32_t offset,
                                             std::uint32_t length, std::uint32_t flags,
                                             const void* data) {
    // `length` and `data` are passed on as given; the caller has to make sure that they belong
    // together.
    return checked(
        mLibrary.EepromUpdate(mSession, bridge, vendorId, deviceId, offset, length, flags, data));
}

}  // namespace nZuPciBrdWrapper_15_0
}  // namespace ZUQOR_NAMESPACE
