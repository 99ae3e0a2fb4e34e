#include "jsonDevice.h"

#include "deviceAttributes.h"

namespace qorls {
namespace {

using tJson = nlohmann::ordered_json;

template <typename tValue>
tJson valueOrNull(const std::optional<tValue>& value) {
    return value ? tJson(*value) : tJson(nullptr);
}

tJson portObject(const sPort& port) {
    tJson object = {{"index", port.index}};
    for (const sPortTextAttribute& field : kPortTextAttributes)
        object[field.key] = valueOrNull(port.*field.member);
    for (const sPortNumberAttribute& field : kPortNumberAttributes)
        object[field.key] = valueOrNull(port.*field.member);
    return object;
}

}  // namespace

tJson deviceJson(const cDeviceForest& forest, std::size_t index) {
    const sDevice& device = forest.devices()[index];
    const std::optional<std::size_t> parent = forest.parentOf(index);
    tJson object = {
        {"address", formatAddress(device.handle)},
        {"handle", device.handle},
        {"parent", parent ? tJson(formatAddress(forest.devices()[*parent].handle)) : tJson()},
    };
    for (const sTextAttribute& field : kTextAttributes)
        object[field.key] = valueOrNull(device.*field.member);
    for (const sNumberAttribute& field : kNumberAttributes)
        object[field.key] = valueOrNull(device.*field.member);
    tJson ports = tJson::array();
    for (const sPort& port : device.ports) ports.push_back(portObject(port));
    object["downstreamPorts"] = ports;
    return object;
}

}  // namespace qorls
