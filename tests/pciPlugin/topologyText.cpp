/*
 * Builds JSON text by plain string concatenation, from the leaves outwards: the strings that
 * endpoint and bridge return become the children of an enclosing bridge, and machine wraps the
 * outermost ones together with the driverDevice texts. No state is kept between calls. Strings go
 * in unescaped, so slots, ids and names must hold no quotes or backslashes.
 */
#include "topologyText.h"

namespace pciPluginTest {
namespace {

// An empty list gives an empty text, so the callers' brackets close to a valid "[]".
std::string join(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k) text += (k == 0 ? "" : ", ") + items[k];
    return text;
}

// "VVVV:DDDD" or "VVVV:DDDD:SSSS:ssss" (subsystem ids 0 when not given).
std::string idPart(const std::string& ids, std::size_t part) {
    // Each part takes four digits and a colon: for "1e5a:0500" (length 9), part 1 starts at 5 and
    // gives "0500", while part 2 would start at 10 and gives "0000".
    return ids.size() > part * 5 ? ids.substr(part * 5, 4) : "0000";
}

std::string idMembers(const std::string& ids) {
    return R"("vendor": "0x)" + idPart(ids, 0) + R"(", "device": "0x)" + idPart(ids, 1) +
           R"(", "subsystemVendor": "0x)" + idPart(ids, 2) + R"(", "subsystem": "0x)" +
           idPart(ids, 3) + "\"";
}

int hexValue(const std::string& digits) { return std::stoi(digits, nullptr, 16); }

}  // namespace

std::string endpoint(const std::string& slot, const std::string& ids) {
    return R"({"slot": ")" + slot + "\", " + idMembers(ids) + "}";
}

std::string bridge(const std::string& slot, const std::string& ids,
                   const std::vector<std::string>& children, int width) {
    std::string link;
    // Width 0 leaves both link members out, unlike the sLink overload, which writes a width of 0.
    if (width > 0)
        link = R"(, "linkWidth": )" + std::to_string(width) + R"(, "linkSpeed": "8.0 GT/s PCIe")";
    return R"({"slot": ")" + slot + "\", " + idMembers(ids) + link + R"(, "children": [)" +
           join(children) + "]}";
}

std::string bridge(const std::string& slot, const std::string& ids,
                   const std::vector<std::string>& children, const sLink& link) {
    std::string members =
        R"(, "linkWidth": )" + std::to_string(link.width) + R"(, "linkSpeed": "8.0 GT/s PCIe")";
    if (link.maxWidth > 0)
        members += R"(, "maxLinkWidth": )" + std::to_string(link.maxWidth) +
                   R"(, "maxLinkSpeed": "16.0 GT/s PCIe")";
    return R"({"slot": ")" + slot + "\", " + idMembers(ids) + members + R"(, "children": [)" +
           join(children) + "]}";
}

// Ids are written here as decimal numbers, since JSON has no hex literals: "1e5a" becomes 7770.
std::string driverDevice(const std::string& name, int bus, int device, int function,
                         const std::string& ids) {
    return R"({"name": ")" + name + R"(", "busProperties": {"busType": {"hex": "70636920"}, )" +
           R"("pciBusNumber": )" + std::to_string(bus) + R"(, "pciDeviceNumber": )" +
           std::to_string(device) + R"(, "pciFunctionNumber": )" + std::to_string(function) +
           R"(, "pciVendorID": )" + std::to_string(hexValue(idPart(ids, 0))) +
           R"(, "pciDeviceID": )" + std::to_string(hexValue(idPart(ids, 1))) +
           R"(, "pciSubsystemVendorID": )" + std::to_string(hexValue(idPart(ids, 2))) +
           R"(, "pciSubsystemID": )" + std::to_string(hexValue(idPart(ids, 3))) + "}}";
}

std::string machine(const std::vector<std::string>& functions,
                    const std::vector<std::string>& devices) {
    std::string text = R"({"pci": [)" + join(functions) + "]";
    // Without devices the whole member is left out, not written as an empty list.
    if (!devices.empty()) text += R"(, "devices": [)" + join(devices) + "]";
    return text + "}";
}

std::string lookAlikeSwitchBridges() {
    return bridge("00.0", "1e5a:0400",
                  {bridge("00.0", "1e5a:0400", {}), bridge("01.0", "1e5a:0400", {})});
}

}  // namespace pciPluginTest
