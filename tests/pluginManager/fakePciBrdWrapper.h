// An in-process bridge wrapper over small tables of bridges. It answers like the real wrapper:
// lookups that find nothing give the handle -1 without raising; reading the address, the slot path
// or an attribute of an unknown handle (-1 among them) raises kZuPciBrdErrInvalidHandle.
#ifndef ZUQOR_TESTS_PLUGINMANAGER_FAKEPCIBRDWRAPPER_H
#define ZUQOR_TESTS_PLUGINMANAGER_FAKEPCIBRDWRAPPER_H

#include "callLog.h"
#include "error/tStatus.h"
#include "fakeQorPlugin.h"
#include "pciBrdWrapper/iPciBrdWrapper_ex.h"
#include "pciBrdWrapper/zuPciBrd.h"
#include "slotpath/cSlotPath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pluginManagerTest {

// Answers bridge lookups and reads from maps that a test fills beforehand, keyed by handle, bus
// number or slot path text. Calls that open, close, look up or read write their log entry through
// enter() before they can raise, so the shared log also shows failed attempts. Planted failures
// are kept apart from the bridge tables and win over them, and they throw before an output
// argument is written. The state is plain members without a lock, so a test sets it up before it
// lets several threads in.
class cFakePciBrdWrapper : public ZUQOR_NAMESPACE::nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex {
public:
    using tSlotPath = ZUQOR_NAMESPACE::cSlotPath;

    explicit cFakePciBrdWrapper(std::shared_ptr<cCallLog> log) : mLog(std::move(log)) {}
    // The entry marks when the last owner let go of the wrapper, and its place in the shared log
    // shows whether that came before or after the plug-ins' own entries.
    ~cFakePciBrdWrapper() override { mLog->add("bridges.destroyed"); }

    // secondaryBus only feeds GetAttributeU32. A bridge with secondaryBus 5 is not found by
    // FindParentBridgeForBus(5) until setParentOfBus(5, handle) is called as well.
    struct sBridge {
        // Compared as a string with what toText() yields, so it must be spelled exactly in that
        // form for a lookup to match.
        std::string slotPath;  // text form
        std::uint8_t bus = 0;  // of the bridge's own address
        std::uint8_t device = 0;
        std::uint8_t function = 0;
        std::uint32_t secondaryBus = 0;
    };
    void addBridge(std::uint32_t handle, sBridge bridge) { mBridges[handle] = std::move(bridge); }
    // The bridge whose secondary side is `bus`.
    void setParentOfBus(std::uint8_t bus, std::uint32_t handle) { mParents[bus] = handle; }
    // The path needs no bridge in the table. The code kForeignFailure makes the lookup throw
    // std::runtime_error instead of zuerr::Exception.
    void failLookup(const std::string& slotPath, std::int32_t code) {
        mLookupFailures[slotPath] = code;
    }
    // Applies to every attribute of the handle, but not to its address or slot path.
    void failAttribute(std::uint32_t handle, std::int32_t code) {
        mAttributeFailures[handle] = code;
    }
    void failOpenSession(std::int32_t code) { mOpenFailure = code; }
    // Bridges, bus parents and the open session stay, so a test can retry against the same
    // topology.
    void clearFailures() {
        mLookupFailures.clear();
        mAttributeFailures.clear();
        mOpenFailure = 0;
    }
    // The counter is borrowed and must outlive the calls. Giving the same one to the fake plug-ins
    // also counts overlaps between them and this wrapper.
    void watchOverlaps(sOverlapCounter* counter) { mOverlaps = counter; }

    std::int32_t OpenSession(std::uint32_t options) override {
        enter("OpenSession " + std::to_string(options));
        // Raised before mOpen is set, so a refused session does not read as open.
        if (mOpenFailure != 0) fail(mOpenFailure);
        mOpen = true;
        return 0;
    }
    void CloseSession() override {
        enter("CloseSession");
        mOpen = false;
    }
    bool IsSessionOpen() const override { return mOpen; }

    std::int32_t FindBridgeBySlotPath(const tSlotPath& path, std::uint32_t& bridge) override {
        std::string text;
        ZUQOR_NAMESPACE::nZUPEMO000::tStatus status;
        path.toText(text, &status);
        enter("FindBridgeBySlotPath " + text);
        const auto failure = mLookupFailures.find(text);
        if (failure != mLookupFailures.end()) fail(failure->second);
        // Goes through the handles in ascending order, so of two bridges with the same slot path
        // the lower handle is returned.
        for (const auto& entry : mBridges) {
            if (entry.second.slotPath == text) {
                bridge = entry.first;
                return 0;
            }
        }
        bridge = ZUQOR_NAMESPACE::nZuPciBrdWrapper_15_0::kNoBridge;
        return kZuPciBrdErrNotFound;
    }
    std::int32_t FindParentBridgeForBus(std::uint8_t bus, std::uint32_t& bridge) override {
        enter("FindParentBridgeForBus " + std::to_string(bus));
        const auto found = mParents.find(bus);
        if (found == mParents.end()) {
            bridge = ZUQOR_NAMESPACE::nZuPciBrdWrapper_15_0::kNoBridge;
            return kZuPciBrdErrNotFound;
        }
        // The handle is passed on without a look at mBridges. A test can thus name a parent whose
        // later reads raise kZuPciBrdErrInvalidHandle.
        bridge = found->second;
        return 0;
    }
    std::int32_t GetBridgeAddress(std::uint32_t handle, std::uint8_t* bus, std::uint8_t* device,
                                  std::uint8_t* function) override {
        const sBridge& bridge = known("GetBridgeAddress", handle);
        // Each output is optional; a null pointer skips that number.
        if (bus != nullptr) *bus = bridge.bus;
        if (device != nullptr) *device = bridge.device;
        if (function != nullptr) *function = bridge.function;
        return 0;
    }
    std::int32_t GetBridgeSlotPath(std::uint32_t handle, tSlotPath& path) override {
        const sBridge& bridge = known("GetBridgeSlotPath", handle);
        ZUQOR_NAMESPACE::nZUPEMO000::tStatus status;
        path.parse(bridge.slotPath.c_str(), &status);
        if (status.isError()) fail(static_cast<std::int32_t>(status.code));
        return 0;
    }
    std::int32_t GetAttributeU32(std::uint32_t handle, std::uint32_t attribute,
                                 std::uint32_t* value) override {
        // Checked before known(), so a planted failure also works for a handle that has no bridge.
        // This branch has to log for itself, with the same text: handle 5 and attribute 0x10 give
        // "bridges.GetAttributeU32 5 0x00000010" on both ways.
        const auto failure = mAttributeFailures.find(handle);
        if (failure != mAttributeFailures.end()) {
            enter("GetAttributeU32 " + std::to_string(handle) + " " + hex(attribute));
            fail(failure->second);
        }
        const sBridge& bridge =
            known("GetAttributeU32", handle, " " + std::to_string(handle) + " " + hex(attribute));
        if (attribute != kZuPciBrdAttrSecondaryBus) fail(kZuPciBrdErrUnknownAttribute);
        *value = bridge.secondaryBus;
        return 0;
    }

    // The plug-in manager has no use for these.
    std::int32_t FindBridgesByPciIds(const std::uint16_t*, const std::uint16_t*,
                                     const std::uint16_t*, const std::uint16_t*,
                                     std::vector<std::uint32_t>&) override {
        return unexpected("FindBridgesByPciIds");
    }
    std::int32_t FindBridgeByAddress(std::uint8_t, std::uint8_t, std::uint8_t,
                                     std::uint32_t&) override {
        return unexpected("FindBridgeByAddress");
    }
    std::int32_t GetBridgeParent(std::uint32_t, std::uint32_t&) override {
        return unexpected("GetBridgeParent");
    }
    std::int32_t GetBridgeChildren(std::uint32_t, std::vector<std::uint32_t>&) override {
        return unexpected("GetBridgeChildren");
    }
    std::int32_t GetBusChildren(std::uint8_t, std::vector<std::uint32_t>&) override {
        return unexpected("GetBusChildren");
    }
    std::int32_t GetRootBuses(std::vector<std::uint8_t>&) override {
        return unexpected("GetRootBuses");
    }
    std::int32_t GetBridgeIds(std::uint32_t, std::uint16_t*, std::uint16_t*, std::uint16_t*,
                              std::uint16_t*) override {
        return unexpected("GetBridgeIds");
    }
    std::int32_t SetAttributeU32(std::uint32_t, std::uint32_t, std::uint32_t) override {
        return unexpected("SetAttributeU32");
    }
    std::int32_t OpenBridge(std::uint32_t) override { return unexpected("OpenBridge"); }
    // Returns nothing and does not raise, so the log entry is the only trace of such a call.
    void CloseBridge(std::uint32_t) override { mLog->add("bridges.unexpected CloseBridge"); }
    std::int32_t EepromUpdate(std::uint32_t, std::uint16_t, std::uint16_t, std::uint32_t,
                              std::uint32_t, std::uint32_t, const void*) override {
        return unexpected("EepromUpdate");
    }

private:
    // The guard lives until the entry is written. Overlaps are therefore counted for this stretch,
    // not for the table lookup that follows in the caller.
    void enter(const std::string& entry) {
        const cOverlapGuard guard(mOverlaps);
        mLog->add("bridges." + entry);
    }
    // The default detail is the handle alone, as in "bridges.GetBridgeAddress 5". The reference
    // points into mBridges and holds until that handle's entry is replaced.
    const sBridge& known(const char* operation, std::uint32_t handle,
                         const std::string& detail = "") {
        enter(operation + (detail.empty() ? " " + std::to_string(handle) : detail));
        const auto found = mBridges.find(handle);
        // fail() throws, so the end iterator is not dereferenced below.
        if (found == mBridges.end()) fail(kZuPciBrdErrInvalidHandle);
        return found->second;
    }
    // The fixed prefix "bridges.unexpected " lets a test search the log with containsPrefix(),
    // even if the caller swallowed the exception. The return only satisfies the signature, as
    // fail() throws.
    std::int32_t unexpected(const char* operation) {
        mLog->add(std::string("bridges.unexpected ") + operation);
        fail(kZuPciBrdErrUnknownAttribute);
        return 0;
    }

    std::shared_ptr<cCallLog> mLog;
    // Read only by IsSessionOpen(); lookups and reads answer whether or not a session is open.
    bool mOpen = false;
    std::int32_t mOpenFailure = 0;
    std::map<std::uint32_t, sBridge> mBridges;
    std::map<std::uint8_t, std::uint32_t> mParents;
    std::map<std::string, std::int32_t> mLookupFailures;
    std::map<std::uint32_t, std::int32_t> mAttributeFailures;
    sOverlapCounter* mOverlaps = nullptr;
};

}  // namespace pluginManagerTest

#endif
