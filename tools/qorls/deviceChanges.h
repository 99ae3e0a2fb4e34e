// What changed between two sessions' devices, as --watch reports it. A device is known by its
// address: one that keeps its address but changes its model is another device, removed and
// added.
#ifndef QORLS_DEVICECHANGES_H
#define QORLS_DEVICECHANGES_H

#include "cDeviceForest.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qorls {

enum class eChangeKind { added, removed, renamed, link };

struct sDeviceChange {
    eChangeKind kind = eChangeKind::added;
    // Index into the devices of the later forest; of the earlier one for `removed`.
    std::size_t device = 0;
    // `link`: index into the device's ports.
    std::size_t port = 0;
    // `renamed`: the device names; `link`: the links as linkText() words them.
    std::optional<std::string> from;
    std::optional<std::string> to;
};

// The changes from the devices `watchedBefore` of `before` to the devices `watchedAfter` of
// `after` (indexes into each forest's devices), in address order; at one address a removal
// comes before an addition, a rename before the links in port order.
std::vector<sDeviceChange> deviceChanges(const cDeviceForest& before,
                                         const std::vector<std::size_t>& watchedBefore,
                                         const cDeviceForest& after,
                                         const std::vector<std::size_t>& watchedAfter);

}  // namespace qorls

#endif
