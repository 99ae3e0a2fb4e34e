// One JSON document with every device and every attribute; the keys are documented in
// tools/qorls/README.md and stay stable.
#include "deviceAttributes.h"
#include "views.h"

#include <nlohmann/json.hpp>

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

tJson deviceObject(const cDeviceForest& forest, std::size_t index) {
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

}  // namespace

void writeJson(std::ostream& out, const cDeviceForest& forest,
               const std::vector<std::size_t>& shown, const sViewOptions& options) {
    tJson devices = tJson::array();
    for (const std::size_t index : shown) devices.push_back(deviceObject(forest, index));
    const tJson document = {{"formatVersion", 1}, {"devices", devices}};
    // Texts come from plug-ins: bytes that are not UTF-8 are replaced, not refused.
    out << document.dump(options.compactJson ? -1 : 2, ' ', false, tJson::error_handler_t::replace)
        << '\n';
}

}  // namespace qorls
