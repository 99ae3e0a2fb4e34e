// How the devices hang together: a device hangs on the downstream port whose slot path is its
// upstream port's slot path, which is how the manager itself linked them. Devices that hang on
// no port are the roots, in handle order.
#ifndef QORLS_CDEVICEFOREST_H
#define QORLS_CDEVICEFOREST_H

#include "sDevice.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace qorls {

class cDeviceForest {
public:
    explicit cDeviceForest(std::vector<sDevice> devices);

    const std::vector<sDevice>& devices() const { return mDevices; }
    const std::vector<std::size_t>& roots() const { return mRoots; }

    // The devices (indexes into devices()) on port `port` of device `parent`, in handle order.
    const std::vector<std::size_t>& childrenOn(std::size_t parent, std::size_t port) const;
    // The device upstream of `device`, if any.
    std::optional<std::size_t> parentOf(std::size_t device) const { return mParent[device]; }

    // The index of the device at `handle`.
    std::optional<std::size_t> find(std::int32_t handle) const;
    // `device` and everything below it, parents before children.
    std::vector<std::size_t> subtree(std::size_t device) const;

private:
    bool wouldCloseLoop(std::size_t device, std::size_t parent) const;

    std::vector<sDevice> mDevices;
    std::vector<std::optional<std::size_t>> mParent;
    std::vector<std::vector<std::vector<std::size_t>>> mChildren;  // [device][port]
    std::vector<std::size_t> mRoots;
};

}  // namespace qorls

#endif
