/*
 * Builds the JSON object of one device from the forest. deviceJson() puts the address and the
 * place in the chain first, then walks the attribute tables for the device's own values and calls
 * portObject() for each port, which walks the port tables in the same way. A row added to one of
 * those tables therefore becomes a key without a change here. Values that are not known become
 * null instead of being left out, so each device has the same keys. ordered_json keeps insertion
 * order, so the order of the statements is the order of the keys.
 */
#include "jsonDevice.h"

#include "deviceAttributes.h"
#include "deviceFacts.h"
#include "portLink.h"

namespace qorls {
namespace {

using tJson = nlohmann::ordered_json;

template <typename tValue>
tJson valueOrNull(const std::optional<tValue>& value) {
    // Both branches are spelled as tJson because the conditional operator needs one common type.
    return value ? tJson(*value) : tJson(nullptr);
}

tJson portObject(const cDeviceForest& forest, std::size_t index, std::size_t port) {
    const sPort& each = forest.devices()[index].ports[port];
    tJson object = {{"index", each.index}};
    // `field.member` is a pointer to member, so one loop reads a different field of the port for
    // each row.
    for (const sPortTextAttribute& field : kPortTextAttributes)
        object[field.key] = valueOrNull(each.*field.member);
    for (const sPortNumberAttribute& field : kPortNumberAttributes)
        object[field.key] = valueOrNull(each.*field.member);
    // Version 2: what the human views show of the port.
    object["linkState"] = valueOrNull(linkStateName(linkState(each)));
    object["linkSpeed"] = valueOrNull(linkSpeed(each));
    object["maxLinkSpeed"] = valueOrNull(maxLinkSpeed(each));
    object["link"] = valueOrNull(linkText(each));
    object["devices"] = portDevices(forest, index, port);
    return object;
}

// The port of the parent that the device hangs on, by its index and label.
tJson parentPortObject(const cDeviceForest& forest, std::size_t index) {
    const std::optional<std::size_t> parent = forest.parentOf(index);
    if (!parent) return nullptr;
    const std::vector<sPort>& ports = forest.devices()[*parent].ports;
    // The search runs from the parent's side: the port whose children include this device is the
    // one it hangs on. "index" is the port's own index, not its position in the vector.
    for (std::size_t port = 0; port < ports.size(); ++port)
        for (const std::size_t child : forest.childrenOn(*parent, port))
            if (child == index)
                return {{"index", ports[port].index}, {"name", valueOrNull(ports[port].name)}};
    // Reached when the parent is known but none of its ports lists the device; "parent" is then
    // set while "parentPort" is null.
    return nullptr;
}

}  // namespace

tJson deviceJson(const cDeviceForest& forest, std::size_t index) {
    const sDevice& device = forest.devices()[index];
    const std::optional<std::size_t> parent = forest.parentOf(index);
    tJson object = {
        {"address", formatAddress(device.handle)},
        {"handle", device.handle},
        {"parent", parent ? tJson(formatAddress(forest.devices()[*parent].handle)) : tJson()},
        {"parentPort", parentPortObject(forest, index)},
    };
    for (const sTextAttribute& field : kTextAttributes)
        object[field.key] = valueOrNull(device.*field.member);
    for (const sNumberAttribute& field : kNumberAttributes)
        object[field.key] = valueOrNull(device.*field.member);
    // The name only where the system defines one; "category N" is the views' wording.
    const std::string name = device.category ? categoryText(*device.category) : "";
    // A name that is only the number's digits counts as none: category 12 with the text "12" gives
    // null.
    object["categoryName"] =
        device.category && name != std::to_string(*device.category) ? tJson(name) : tJson();
    // Starts as an array, so that a device without ports gets [] and not null.
    tJson ports = tJson::array();
    for (std::size_t port = 0; port < device.ports.size(); ++port)
        ports.push_back(portObject(forest, index, port));
    object["downstreamPorts"] = ports;
    return object;
}

}  // namespace qorls
