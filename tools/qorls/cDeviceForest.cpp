/*
 * Links a flat list of devices into trees by slot path and answers queries about them by index
 * into that list. The constructor does all the linking in two passes, ports first and devices
 * second, so a device may stand before its parent in the list. The query methods only read the
 * result.
 */
#include "cDeviceForest.h"

#include <map>
#include <string>
#include <utility>

namespace qorls {

// mDevices must stay the first member declared: the other two take their sizes from it after the
// move.
cDeviceForest::cDeviceForest(std::vector<sDevice> devices)
    : mDevices(std::move(devices)), mParent(mDevices.size()), mChildren(mDevices.size()) {
    // The first port of a slot path wins, as the manager links to the first matching port.
    std::map<std::string, std::pair<std::size_t, std::size_t>> portsBySlotPath;
    for (std::size_t device = 0; device < mDevices.size(); ++device) {
        mChildren[device].resize(mDevices[device].ports.size());
        for (std::size_t port = 0; port < mDevices[device].ports.size(); ++port) {
            const std::optional<std::string>& path = mDevices[device].ports[port].slotPath;
            if (path) portsBySlotPath.emplace(*path, std::make_pair(device, port));
        }
    }
    for (std::size_t device = 0; device < mDevices.size(); ++device) {
        const std::optional<std::string>& path = mDevices[device].upstreamPortSlotPath;
        const auto found = path ? portsBySlotPath.find(*path) : portsBySlotPath.end();
        if (found == portsBySlotPath.end() || wouldCloseLoop(device, found->second.first)) {
            mRoots.push_back(device);
            continue;
        }
        mParent[device] = found->second.first;
        mChildren[found->second.first][found->second.second].push_back(device);
    }
}

// Walks up from `parent` and ends because the links made so far have no loop. If 0 already hangs
// on 1 and 1 now asks for 0, the walk goes 0, 1, finds 1, and 1 becomes a root.
bool cDeviceForest::wouldCloseLoop(std::size_t device, std::size_t parent) const {
    for (std::optional<std::size_t> up = parent; up; up = mParent[*up])
        if (*up == device) return true;
    return false;
}

const std::vector<std::size_t>& cDeviceForest::childrenOn(std::size_t parent,
                                                          std::size_t port) const {
    return mChildren[parent][port];
}

std::optional<std::size_t> cDeviceForest::find(std::int32_t handle) const {
    for (std::size_t device = 0; device < mDevices.size(); ++device)
        if (mDevices[device].handle == handle) return device;
    return std::nullopt;
}

std::vector<std::size_t> cDeviceForest::subtree(std::size_t device) const {
    // The result is also the work queue, so the order is level by level. It is walked by index
    // because insert may move the elements.
    std::vector<std::size_t> result{device};
    for (std::size_t next = 0; next < result.size(); ++next)
        for (const std::vector<std::size_t>& port : mChildren[result[next]])
            result.insert(result.end(), port.begin(), port.end());
    return result;
}

}  // namespace qorls
