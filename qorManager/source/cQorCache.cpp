/*
 * Flattens the address-ordered map into parallel arrays of handles and devices with a start offset
 * per bus, which lookups then binary search.
 */
#include "cQorCache.h"

#include "error/zuerrRaise.h"

#include <zuqor/qorManager.h>

#include <algorithm>

namespace ZUQOR_NAMESPACE {

cQorCache::cQorCache(const tDevices& devices) {
    mHandles.reserve(devices.size());
    mDevices.reserve(devices.size());
    for (const auto& entry : devices) {
        mHandles.push_back(entry.first.toHandle());
        mDevices.push_back(entry.second);
    }
    std::size_t index = 0;
    // One pass, as index never moves back: handles on buses 0, 0 and 3 give starts 0, 2, 2, 2,
    // then 3 for every later slot.
    for (std::size_t bus = 0; bus < mBusStart.size(); ++bus) {
        while (index < mHandles.size() &&
               sQorDeviceAddress::fromHandle(mHandles[index]).bus < bus) {
            ++index;
        }
        mBusStart[bus] = static_cast<std::uint32_t>(index);
    }
}

std::vector<sQorDeviceAddress> cQorCache::listAddresses() const {
    std::vector<sQorDeviceAddress> addresses;
    addresses.reserve(mHandles.size());
    for (const std::int32_t handle : mHandles) {
        addresses.push_back(sQorDeviceAddress::fromHandle(handle));
    }
    return addresses;
}

const iQorDevice* cQorCache::lookUp(const sQorDeviceAddress& address) const {
    const std::int32_t handle = address.toHandle();
    // Bus 255 ends at slot 256, the extra last one. In a default-built cache all slots are 0, so
    // the range is empty.
    const auto end = mHandles.begin() + mBusStart[address.bus + 1u];
    const auto found = std::lower_bound(mHandles.begin() + mBusStart[address.bus], end, handle);
    // The end test comes first because end may lie past the last handle.
    if (found == end || *found != handle) return nullptr;
    return mDevices[static_cast<std::size_t>(found - mHandles.begin())].get();
}

const iQorDevice& cQorCache::findDevice(const sQorDeviceAddress& address) const {
    const iQorDevice* device = lookUp(address);
    if (device == nullptr) ZUERR_RAISE(kQorManErrInvalidParam);
    return *device;
}

}  // namespace ZUQOR_NAMESPACE
