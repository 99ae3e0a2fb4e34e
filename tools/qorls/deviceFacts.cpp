/*
 * Turns a device and its ports into lists of labelled facts and words each fact for a given
 * verbosity. deviceFacts and portFacts build the lists from a forest, pairing a readable value
 * with the reported one where both exist, and factText later decides which of the two to show. A
 * missing attribute stays an empty optional until factText, which writes it as "-". An empty `key`
 * marks a fact that has only a reported value, and the functions here rely on that mark.
 */
#include "deviceFacts.h"

#include "portLink.h"

namespace qorls {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Lower-case hexadecimal with at least `digits` digits; a larger value is not cut, so 6 with two
// digits gives "06" and 0x1a3 gives "1a3".
std::string hexText(std::int32_t value, int digits) {
    std::string text;
    // Unsigned, so that the shift brings in zeros and the loop ends for a negative value too,
    // after eight digits.
    auto rest = static_cast<std::uint32_t>(value);
    // The body runs once even for zero, which gives "0" and not an empty text.
    do {
        text.insert(text.begin(), kDigits[rest & 0xFu]);
        rest >>= 4;
    } while (rest != 0);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

std::optional<std::string> numberText(const std::optional<std::int32_t>& number) {
    return number ? std::optional<std::string>(std::to_string(*number)) : std::nullopt;
}

std::optional<std::string> hexOf(const std::optional<std::int32_t>& number, int digits) {
    return number ? std::optional<std::string>(hexText(*number, digits)) : std::nullopt;
}

std::optional<std::string> speedOf(const std::optional<double>& speed) {
    return speed ? std::optional<std::string>(speedText(*speed)) : std::nullopt;
}

// No words give an empty optional, so that a port without devices shows as missing and not as a
// blank.
std::optional<std::string> joined(const std::vector<std::string>& words) {
    if (words.empty()) return std::nullopt;
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// A fact without a reported value to set beside it, so factText words it alike at verbosity 1 and
// 2.
sFact meaning(const char* key, const char* label, std::optional<std::string> value) {
    return {key, label, std::move(value), "", std::nullopt};
}

// The manager's key goes into `rawKey` and `key` stays empty, which is how factText recognises
// such a fact and hides it below verbosity 2.
sFact rawOnly(const char* key, const char* label, std::optional<std::string> raw) {
    return {"", label, std::nullopt, key, std::move(raw)};
}

}  // namespace

std::string busText(std::int32_t bus) { return hexText(bus, 2); }

std::optional<std::string> categoryLabel(const sDevice& device) {
    if (!device.category) return std::nullopt;
    const std::string name = categoryText(*device.category);
    // A text equal to the decimal number means that the category has no name; the word in front
    // keeps a bare number from standing alone.
    return name == std::to_string(*device.category) ? "category " + name : name;
}

std::string portTitle(const sPort& port) {
    std::string title = "port " + (port.name ? *port.name : "#" + std::to_string(port.index));
    if (port.secondaryBus) title += " (bus " + busText(*port.secondaryBus) + ")";
    return title;
}

std::vector<std::string> portDevices(const cDeviceForest& forest, std::size_t index,
                                     std::size_t port) {
    std::vector<std::string> addresses;
    // `port` is the position in the device's port list, not the port's own index.
    for (const std::size_t child : forest.childrenOn(index, port))
        addresses.push_back(formatAddress(forest.devices()[child].handle));
    return addresses;
}

std::optional<std::string> factText(const sFact& fact, int verbosity) {
    const bool rawOnly = fact.key.empty();
    if (verbosity < 2) {
        if (rawOnly) return std::nullopt;
        return fact.value.value_or("-");
    }
    // The reported value is only added where it reads differently: bus 6 gives "06 (6)", function
    // 0 just "0".
    if (fact.value && fact.raw && *fact.raw != *fact.value)
        return *fact.value + " (" + *fact.raw + ")";
    if (fact.value) return fact.value;
    if (rawOnly) return fact.raw.value_or("-");
    // The meaning is missing but the manager did report something, so the value is kept behind the
    // dash, as in "- (12)".
    return fact.raw ? "- (" + *fact.raw + ")" : "-";
}

std::vector<sFact> deviceFacts(const cDeviceForest& forest, std::size_t index) {
    const sDevice& device = forest.devices()[index];
    const std::optional<std::size_t> parent = forest.parentOf(index);
    // Stays empty for a device without a parent in the forest, so "Hangs on device" shows as
    // missing.
    std::optional<std::string> parentAddress;
    if (parent) parentAddress = formatAddress(forest.devices()[*parent].handle);
    return {
        {"Address", "Address", formatAddress(device.handle), "Handle",
         std::to_string(device.handle)},
        meaning("Name", "Name", device.deviceName),
        meaning("Model", "Model", device.modelName),
        {"Category", "Category", categoryLabel(device), "CategoryNumber",
         numberText(device.category)},
        meaning("Terminal", "Terminal device", device.terminalDeviceName),
        meaning("TerminalPort", "Terminal port", device.terminalPortName),
        meaning("ChainName", "Name in upstream chain", device.upstreamDeviceName),
        meaning("Parent", "Hangs on device", parentAddress),
        {"ParentPort", "Hangs on port", device.upstreamPortName, "ParentPortSlotPath",
         device.upstreamPortSlotPath},
        meaning("Depth", "Depth in chain", numberText(device.depth)),
        meaning("LanesPerLabel", "Lanes per connector label", numberText(device.linkWidthPerLabel)),
        {"PciBus", "PCI bus", hexOf(device.pciBusNumber, 2), "PciBusNumber",
         numberText(device.pciBusNumber)},
        {"PciDevice", "PCI device", hexOf(device.pciDeviceNumber, 2), "PciDeviceNumber",
         numberText(device.pciDeviceNumber)},
        {"PciFunction", "PCI function", hexOf(device.pciFunctionNumber, 1), "PciFunctionNumber",
         numberText(device.pciFunctionNumber)},
        rawOnly("DeviceValue09", "Device value 09", numberText(device.value09)),
        rawOnly("DeviceValue0A", "Device value 0A", numberText(device.value0A)),
        meaning("Ports", "Downstream ports", numberText(device.portCount)),
    };
}

// `port` must be a valid position in the device's ports; it is not checked. The keys are built
// without the port number first and get it at the end.
std::vector<sFact> portFacts(const cDeviceForest& forest, std::size_t index, std::size_t port) {
    const sPort& each = forest.devices()[index].ports[port];
    std::vector<sFact> facts = {
        meaning("Label", "Label", each.name),
        {"Bus", "Bus behind it", hexOf(each.secondaryBus, 2), "SecondaryBus",
         numberText(each.secondaryBus)},
        meaning("Link", "Link", linkText(each)),
        meaning("LinkState", "Link state", linkStateName(linkState(each))),
        meaning("Width", "Lanes", numberText(each.linkWidth)),
        meaning("MaxWidth", "Most lanes", numberText(each.maxLinkWidth)),
        {"Speed", "Speed in GT/s", speedOf(linkSpeed(each)), "LinkParam",
         numberText(each.linkParam)},
        {"MaxSpeed", "Fastest speed in GT/s", speedOf(maxLinkSpeed(each)), "MaxLinkGeneration",
         numberText(each.maxLinkGeneration)},
        meaning("Devices", "Devices on it", joined(portDevices(forest, index, port))),
        rawOnly("SlotPath", "Slot path", each.slotPath),
    };
    // The number in the keys is the port's index, not its position: index 2 gives "Port2Bus" and
    // "Port2SecondaryBus".
    const std::string prefix = "Port" + std::to_string(each.index);
    for (sFact& fact : facts) {
        // Empty keys stay empty. With a prefix, a fact such as the slot path would no longer count
        // as raw only and factText would show it at verbosity 1.
        if (!fact.key.empty()) fact.key.insert(0, prefix);
        if (!fact.rawKey.empty()) fact.rawKey.insert(0, prefix);
    }
    return facts;
}

}  // namespace qorls
