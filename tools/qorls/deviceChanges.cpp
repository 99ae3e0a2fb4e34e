#include "deviceChanges.h"

#include "portLink.h"

#include <cstdint>
#include <map>

namespace qorls {
namespace {

struct sPair {
    std::optional<std::size_t> before;
    std::optional<std::size_t> after;
};

const sPort* portAt(const sDevice& device, std::int32_t index) {
    for (const sPort& port : device.ports)
        if (port.index == index) return &port;
    return nullptr;
}

// The ports of one device in both sessions, matched by their index. A port that the earlier
// session did not have comes with a link from nothing; one that the later session lacks is not
// reported, since the device stayed and nothing is known of the port's cable now.
void addLinkChanges(const sDevice& before, const sDevice& after, std::size_t device,
                    std::vector<sDeviceChange>& changes) {
    for (std::size_t port = 0; port < after.ports.size(); ++port) {
        const sPort* old = portAt(before, after.ports[port].index);
        std::optional<std::string> from = old != nullptr ? linkText(*old) : std::nullopt;
        std::optional<std::string> to = linkText(after.ports[port]);
        if (from != to)
            changes.push_back({eChangeKind::link, device, port, std::move(from), std::move(to)});
    }
}

}  // namespace

std::vector<sDeviceChange> deviceChanges(const cDeviceForest& before,
                                         const std::vector<std::size_t>& watchedBefore,
                                         const cDeviceForest& after,
                                         const std::vector<std::size_t>& watchedAfter) {
    // The handle is the address, and its order the address order.
    std::map<std::int32_t, sPair> byAddress;
    for (const std::size_t index : watchedBefore)
        byAddress[before.devices()[index].handle].before = index;
    for (const std::size_t index : watchedAfter)
        byAddress[after.devices()[index].handle].after = index;

    std::vector<sDeviceChange> changes;
    for (const auto& [handle, pair] : byAddress) {
        const sDevice* old = pair.before ? &before.devices()[*pair.before] : nullptr;
        const sDevice* now = pair.after ? &after.devices()[*pair.after] : nullptr;
        const bool same = old != nullptr && now != nullptr && old->modelName == now->modelName;
        if (old != nullptr && !same)
            changes.push_back({eChangeKind::removed, *pair.before, 0, {}, {}});
        if (now != nullptr && !same)
            changes.push_back({eChangeKind::added, *pair.after, 0, {}, {}});
        if (!same) continue;
        if (old->deviceName != now->deviceName)
            changes.push_back(
                {eChangeKind::renamed, *pair.after, 0, old->deviceName, now->deviceName});
        addLinkChanges(*old, *now, *pair.after, changes);
    }
    return changes;
}

}  // namespace qorls
