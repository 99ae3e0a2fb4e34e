// The devices of one session, keyed by PCI address. Built once, then only read, so queries on
// an open session need no lock.
#ifndef ZUQOR_QORMANAGER_CQORCACHE_H
#define ZUQOR_QORMANAGER_CQORCACHE_H

#include "error/zuerrException.h"
#include "error/zuerrRaise.h"
#include "iEnumerationObserver.h"
#include "iQorDevice.h"
#include "qorNoValue.h"
#include "sQorDeviceAddress.h"

#include <zuqor/qorManager.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

class cQorCache {
public:
    using tDevices = std::map<sQorDeviceAddress, std::shared_ptr<const iQorDevice>>;

    cQorCache() = default;
    explicit cQorCache(const tDevices& devices);

    // Ascending (bus, device, function).
    std::vector<sQorDeviceAddress> listAddresses() const;
    bool holdsDevice(const sQorDeviceAddress& address) const { return lookUp(address) != nullptr; }
    // Raises -388802 for an address without a device.
    const iQorDevice& findDevice(const sQorDeviceAddress& address) const;
    // The device at `address`, or null.
    const iQorDevice* lookUp(const sQorDeviceAddress& address) const;

private:
    // Handles in ascending order (the order of the addresses) and the device of each, side by
    // side; the devices of bus b are those from mBusStart[b] up to mBusStart[b + 1], so that a
    // lookup searches only among the functions of one bus.
    std::vector<std::int32_t> mHandles;
    std::vector<std::shared_ptr<const iQorDevice>> mDevices;
    std::array<std::uint32_t, 257> mBusStart{};
};

// A cache built from a fresh enumeration of the plug-in manager. Devices that fail to build, or
// whose terminal name another device also carries, are left out; the others are linked to their
// parents.
template <class tPluginManager, class tDevice>
class cQorCacheTemplated : public cQorCache {
public:
    // Raises -388802 for a null plug-in manager; failures of the enumeration propagate.
    explicit cQorCacheTemplated(tPluginManager* pluginManager)
        : cQorCache(buildDevices(pluginManager)) {}

private:
    using tConcreteDevices = std::map<sQorDeviceAddress, std::shared_ptr<tDevice>>;

    static tDevices buildDevices(tPluginManager* pluginManager);
    static void addDevice(tPluginManager* pluginManager, const sQorDeviceAddress& address,
                          std::map<std::string, sQorDeviceAddress>& terminalNames,
                          tConcreteDevices& devices);
    static void linkParents(const tConcreteDevices& devices);
    static bool isAncestorOrSelf(const tDevice& ancestor, const tDevice& device);
};

template <class tPluginManager, class tDevice>
typename cQorCache::tDevices cQorCacheTemplated<tPluginManager, tDevice>::buildDevices(
    tPluginManager* pluginManager) {
    if (pluginManager == nullptr) ZUERR_RAISE(kQorManErrInvalidParam);
    pluginManager->refresh();
    tConcreteDevices devices;
    {
        // Terminal name -> address of the first device that carried it. Names compare byte-wise.
        std::map<std::string, sQorDeviceAddress> terminalNames;
        for (const sQorDeviceAddress& address : pluginManager->listDeviceAddresses()) {
            try {
                addDevice(pluginManager, address, terminalNames, devices);
            } catch (...) {
                // A device that cannot be read is simply not part of the session.
            }
        }
    }
    linkParents(devices);
    return tDevices(devices.begin(), devices.end());
}

template <class tPluginManager, class tDevice>
void cQorCacheTemplated<tPluginManager, tDevice>::addDevice(
    tPluginManager* pluginManager, const sQorDeviceAddress& address,
    std::map<std::string, sQorDeviceAddress>& terminalNames, tConcreteDevices& devices) {
    iEnumerationObserver* const observer = enumerationObserver();
    std::shared_ptr<tDevice> device;
    std::string terminalName;
    try {
        device = std::make_shared<tDevice>(address, pluginManager);
        terminalName = device->getTerminalDeviceName();
    } catch (const zuerr::Exception& error) {
        if (observer != nullptr) observer->deviceRefused(address, error.code());
        throw;
    } catch (...) {
        if (observer != nullptr) observer->deviceRefused(address, kQorManErrSoftwareFault);
        throw;
    }
    if (!nNoValue::isNoValue(terminalName)) {
        const auto holder = terminalNames.find(terminalName);
        if (holder != terminalNames.end()) {
            // A shared terminal name identifies no device: drop the first holder and this one.
            // The name stays in the set, so every later holder is dropped as well.
            if (observer != nullptr) {
                observer->terminalNameShared(address, terminalName, holder->second);
            }
            devices.erase(holder->second);
            ZUERR_RAISE(kQorManErrSoftwareFault);
        }
        terminalNames.emplace(terminalName, address);
    }
    devices.emplace(address, std::move(device));
}

template <class tPluginManager, class tDevice>
void cQorCacheTemplated<tPluginManager, tDevice>::linkParents(const tConcreteDevices& devices) {
    for (const auto& child : devices) {
        tDevice& device = *child.second;
        if (device.getUpstreamBus() == -1) continue;
        for (const auto& candidate : devices) {
            // A link that closes a loop is refused, so that every walk up the parents ends.
            if (isAncestorOrSelf(device, *candidate.second)) continue;
            if (device.linkToParent(*candidate.second)) break;
        }
    }
}

template <class tPluginManager, class tDevice>
bool cQorCacheTemplated<tPluginManager, tDevice>::isAncestorOrSelf(const tDevice& ancestor,
                                                                   const tDevice& device) {
    for (const tDevice* step = &device; step != nullptr; step = step->getParent()) {
        if (step == &ancestor) return true;
    }
    return false;
}

}  // namespace ZUQOR_NAMESPACE

#endif
