#include "cQorCache.h"

#include "error/zuerrRaise.h"

#include <zuqor/qorManager.h>

namespace ZUQOR_NAMESPACE {

std::vector<sQorDeviceAddress> cQorCache::listAddresses() const {
    std::vector<sQorDeviceAddress> addresses;
    addresses.reserve(mDevices.size());
    for (const auto& entry : mDevices) addresses.push_back(entry.first);
    return addresses;
}

bool cQorCache::holdsDevice(const sQorDeviceAddress& address) const {
    return mDevices.count(address) != 0;
}

const iQorDevice& cQorCache::findDevice(const sQorDeviceAddress& address) const {
    const auto found = mDevices.find(address);
    if (found == mDevices.end()) ZUERR_RAISE(kQorManErrInvalidParam);
    return *found->second;
}

}  // namespace ZUQOR_NAMESPACE
