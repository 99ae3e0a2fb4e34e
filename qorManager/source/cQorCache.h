// The devices of one session, keyed by PCI address. Built once, then only read, so queries on
// an open session need no lock.
#ifndef ZUQOR_QORMANAGER_CQORCACHE_H
#define ZUQOR_QORMANAGER_CQORCACHE_H

#include "iQorDevice.h"
#include "sQorDeviceAddress.h"

#include <map>
#include <memory>
#include <vector>

namespace ZUQOR_NAMESPACE {

class cQorCache {
public:
    using tDevices = std::map<sQorDeviceAddress, std::shared_ptr<const iQorDevice>>;

    cQorCache() = default;
    explicit cQorCache(tDevices devices) : mDevices(std::move(devices)) {}

    // Ascending (bus, device, function).
    std::vector<sQorDeviceAddress> listAddresses() const;
    bool holdsDevice(const sQorDeviceAddress& address) const;
    // Raises -388802 for an address without a device.
    const iQorDevice& findDevice(const sQorDeviceAddress& address) const;

private:
    tDevices mDevices;
};

}  // namespace ZUQOR_NAMESPACE

#endif
