/*
 * Parses a JSON description and turns it into a topology, checking it on the way. Each reader
 * carries the place of its value within the document, so that an error can name the spot, and the
 * first error ends the reading with an exception. PCI functions are read recursively through their
 * children, while devices, registrations and state files are flat lists. Bus numbers are only
 * taken over where given; nothing here assigns the others. Rules that span two sections are
 * checked once both have been read.
 */
#include "topologyReader.h"

#include "cDescriptionError.h"
#include "iniText.h"
#include "propertyValue.h"
#include "sandboxDirectories.h"

#include <set>

namespace qorsim {

namespace {

constexpr std::uint32_t kDefaultBridgeClass = 0x060400;
constexpr std::uint32_t kDefaultFunctionClass = 0xff0000;
// A chain of bridges needs one bus for each, so a deeper nesting can never be numbered.
constexpr unsigned kDeepestNesting = kHighestBus;

// "DD.F" as sysfs names functions: device 00-1f, function 0-7.
void readSlot(const tJson& value, const std::string& where, sPciFunction& function) {
    if (!value.is_string()) throw cDescriptionError(where, "must be a text \"DD.F\"");
    const std::string text = value.get<std::string>();
    // The size is tested first, so the indexing that follows stays within the text.
    const bool shaped = text.size() == 4 && hexDigitValue(text[0]) >= 0 &&
                        hexDigitValue(text[1]) >= 0 && text[2] == '.' && text[3] >= '0' &&
                        text[3] <= '7';
    // "1f.7" gives 1 * 16 + 15 = 31, the highest device; "20.0" has the right shape but gives 32
    // and is refused below.
    const int device = shaped ? hexDigitValue(text[0]) * 16 + hexDigitValue(text[1]) : 0;
    if (!shaped || device > 0x1f)
        throw cDescriptionError(
            where, "\"" + text + "\" is not \"DD.F\" with device 00-1f and function 0-7");
    function.device = static_cast<unsigned>(device);
    function.function = static_cast<unsigned>(text[3] - '0');
}

// Each member names a file: a text or a hex form becomes its new content, while null leaves the
// content unset, which later removes the file.
std::vector<sFileOverride> readOverrides(const tJson& value, const std::string& where) {
    requireObject(value, where);
    std::vector<sFileOverride> overrides;
    for (const auto& member : value.items()) {
        const std::string place = memberPlace(where, member.key());
        // The key becomes a file name inside the function's directory, so it is checked before it
        // is used.
        checkPlainName(member.key(), place);
        sFileOverride override{member.key(), std::nullopt};
        if (member.value().is_string())
            override.content = member.value().get<std::string>();
        else if (isHexForm(member.value()))
            override.content = readHexBytes(member.value(), place);
        else if (!member.value().is_null())
            throw cDescriptionError(place, "must be a text, {\"hex\": \"...\"} or null");
        overrides.push_back(override);
    }
    return overrides;
}

// `depth` is 0 for a function at the top level of "pci" and grows by one for each bridge above it.
// A child is read completely, with its own children, before the next one.
sPciFunction readFunction(const tJson& value, const std::string& where, unsigned depth) {
    requireObject(value, where);
    const bool root = depth == 0;
    // Needs its own test, because "bus" is among the keys accepted below for functions of any
    // depth.
    if (!root && value.contains("bus"))
        throw cDescriptionError(where,
                                "\"bus\" is given only at the top level; a function behind "
                                "a bridge sits on the bridge's secondary bus");
    checkKeys(value, where,
              {"bus", "slot", "vendor", "device", "subsystemVendor", "subsystem", "class",
               "children", "secondaryBus", "linkWidth", "linkSpeed", "maxLinkWidth", "maxLinkSpeed",
               "files"});
    for (const char* required : {"slot", "vendor", "device"})
        if (!value.contains(required))
            throw cDescriptionError(where, std::string("\"") + required + "\" is missing");

    sPciFunction function;
    // Kept in the function so that later steps, such as applying its file overrides, can still
    // name its place in an error.
    function.where = where;
    const auto field = [&](const char* key) { return memberPlace(where, key); };
    readSlot(value.at("slot"), field("slot"), function);
    // A top-level function without "bus" keeps the default of its type.
    if (root && value.contains("bus"))
        function.bus = readNumber(value.at("bus"), field("bus"), kHighestBus);
    // The limit 0xffff matches the 16-bit field, so the cast drops nothing.
    function.vendorId =
        static_cast<std::uint16_t>(readNumber(value.at("vendor"), field("vendor"), 0xffff));
    function.deviceId =
        static_cast<std::uint16_t>(readNumber(value.at("device"), field("device"), 0xffff));
    if (value.contains("subsystemVendor"))
        function.subsystemVendorId = static_cast<std::uint16_t>(
            readNumber(value.at("subsystemVendor"), field("subsystemVendor"), 0xffff));
    if (value.contains("subsystem"))
        function.subsystemId = static_cast<std::uint16_t>(
            readNumber(value.at("subsystem"), field("subsystem"), 0xffff));

    // The presence of "children" alone decides, so an empty array makes a bridge with nothing
    // behind it. An explicit "class" changes the class code but not this flag: a bridge class
    // without "children" still gives a function that is treated as no bridge.
    function.bridge = value.contains("children");
    function.classCode = function.bridge ? kDefaultBridgeClass : kDefaultFunctionClass;
    if (value.contains("class"))
        function.classCode = readNumber(value.at("class"), field("class"), 0xffffff);

    if (value.contains("secondaryBus")) {
        if (!function.bridge)
            throw cDescriptionError(where,
                                    "\"secondaryBus\" needs \"children\": only a bridge "
                                    "has a secondary bus");
        // Stored apart from the final bus number, so that a number given by the user can be told
        // from one left open.
        function.explicitSecondaryBus =
            readNumber(value.at("secondaryBus"), field("secondaryBus"), kHighestBus);
    }
    if (function.bridge) {
        const tJson& children = value.at("children");
        requireArray(children, field("children"));
        // Tested before the loop, so the recursion ends at the limit however deep the document
        // nests. A bridge at the limit may still have an empty "children".
        if (!children.empty() && depth + 1 > kDeepestNesting)
            throw cDescriptionError(where,
                                    "bridges nest deeper than the 256 buses of a domain "
                                    "can number");
        for (std::size_t i = 0; i < children.size(); ++i)
            function.children.push_back(
                readFunction(children[i], elementPlace(field("children"), i), depth + 1));
    }
    // Link values are optional for bridges and other functions alike; one that is missing stays
    // unset and so gets no sysfs file.
    if (value.contains("linkWidth"))
        function.linkWidth = readNumber(value.at("linkWidth"), field("linkWidth"), UINT32_MAX);
    if (value.contains("linkSpeed"))
        function.linkSpeed = readLine(value.at("linkSpeed"), field("linkSpeed"));
    if (value.contains("maxLinkWidth"))
        function.maxLinkWidth =
            readNumber(value.at("maxLinkWidth"), field("maxLinkWidth"), UINT32_MAX);
    if (value.contains("maxLinkSpeed"))
        function.maxLinkSpeed = readLine(value.at("maxLinkSpeed"), field("maxLinkSpeed"));
    if (value.contains("files")) function.files = readOverrides(value.at("files"), field("files"));
    return function;
}

// The values are encoded here already, so a property that cannot be encoded is reported with its
// place in the description.
std::vector<sNamedFile> readProperties(const tJson& value, const std::string& where) {
    requireObject(value, where);
    std::vector<sNamedFile> properties;
    for (const auto& member : value.items()) {
        const std::string place = memberPlace(where, member.key());
        checkPlainName(member.key(), place);
        properties.push_back({member.key(), encodeProperty(member.value(), place)});
    }
    return properties;
}

// Entries keep the order of the array. Both property sections may be missing, which leaves their
// lists empty.
std::vector<sDriverDevice> readDevices(const tJson& value, const std::string& where) {
    requireArray(value, where);
    std::vector<sDriverDevice> devices;
    std::set<std::string> names;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string place = elementPlace(where, i);
        const tJson& entry = value[i];
        requireObject(entry, place);
        checkKeys(entry, place, {"name", "deviceProperties", "busProperties"});
        if (!entry.contains("name")) throw cDescriptionError(place, "\"name\" is missing");
        sDriverDevice device;
        device.name = readLine(entry.at("name"), memberPlace(place, "name"));
        checkPlainName(device.name, memberPlace(place, "name"));
        // The insertion reports whether the name was new; a second device of the same name is
        // refused instead of being merged with the first.
        if (!names.insert(device.name).second)
            throw cDescriptionError(place, "a device named \"" + device.name + "\" is given twice");
        if (entry.contains("deviceProperties"))
            device.deviceProperties = readProperties(entry.at("deviceProperties"),
                                                     memberPlace(place, "deviceProperties"));
        if (entry.contains("busProperties"))
            device.busProperties =
                readProperties(entry.at("busProperties"), memberPlace(place, "busProperties"));
        devices.push_back(device);
    }
    return devices;
}

// Shared by "registrations", "hardwareRegistration" and "state": each key is a file name and each
// value is rendered to the text of that file.
std::vector<sNamedFile> readIniFiles(const tJson& value, const std::string& where) {
    requireObject(value, where);
    std::vector<sNamedFile> files;
    for (const auto& member : value.items()) {
        const std::string place = memberPlace(where, member.key());
        checkPlainName(member.key(), place);
        files.push_back({member.key(), renderIni(member.value(), place)});
    }
    return files;
}

}  // namespace

// Only the syntax is checked here; what the document means is up to readTopology. A syntax error
// is turned into the same exception type as all other errors in a description.
tJson parseDescription(const std::string& text) {
    try {
        return tJson::parse(text);
    } catch (const tJson::parse_error& error) {
        // Drop the library's "[json.exception...] " prefix; the rest says line and column.
        std::string what = error.what();
        const std::size_t end = what.find("] ");
        // Cuts through the "] " that closes the prefix. A message without that prefix is passed on
        // whole.
        if (what.rfind("[json.exception", 0) == 0 && end != std::string::npos)
            what.erase(0, end + 2);
        throw cDescriptionError("", "the description is no valid JSON: " + what);
    }
}

sTopology readTopology(const tJson& document) {
    requireObject(document, "the description");
    checkKeys(document, "the description",
              {"pci", "devices", "pciPlugin", "registrations", "hardwareRegistration", "state",
               "stateDirectory"});
    sTopology topology;
    if (document.contains("pci")) {
        // The has... flags record that a section was given at all, so an empty "pci" array can be
        // told from a missing one.
        topology.hasPci = true;
        const tJson& pci = document.at("pci");
        requireArray(pci, "pci");
        for (std::size_t i = 0; i < pci.size(); ++i)
            topology.pci.push_back(readFunction(pci[i], elementPlace("pci", i), 0));
    }
    if (document.contains("devices")) {
        topology.hasDevices = true;
        topology.devices = readDevices(document.at("devices"), "devices");
    }
    // Must be read before "registrations", whose check for a clash over the plugin's own file
    // depends on it.
    if (document.contains("pciPlugin"))
        topology.pciPlugin = readFlag(document.at("pciPlugin"), "pciPlugin");
    if (document.contains("registrations")) {
        topology.hasRegistrations = true;
        topology.registrations = readIniFiles(document.at("registrations"), "registrations");
        // With "pciPlugin" on, a registration under the plugin's file name would mean two contents
        // for one file, so it is refused. With it off, the name is free to use.
        for (const sNamedFile& file : topology.registrations)
            if (topology.pciPlugin && file.name == kPciPluginRegistration)
                throw cDescriptionError(memberPlace("registrations", file.name),
                                        "\"pciPlugin\" writes this file already");
    }
    if (document.contains("hardwareRegistration")) {
        topology.hasHardwareRegistration = true;
        topology.hardwareRegistration =
            readIniFiles(document.at("hardwareRegistration"), "hardwareRegistration");
    }
    // Must be read before "state", since the check there uses it. An empty "state" object is
    // accepted even when the directory is turned off, because only actual files contradict that.
    if (document.contains("stateDirectory"))
        topology.stateDirectory = readFlag(document.at("stateDirectory"), "stateDirectory");
    if (document.contains("state")) {
        topology.state = readIniFiles(document.at("state"), "state");
        if (!topology.stateDirectory && !topology.state.empty())
            throw cDescriptionError("state", "files are given while \"stateDirectory\" is false");
    }
    return topology;
}

}  // namespace qorsim
