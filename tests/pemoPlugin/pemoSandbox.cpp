/*
 * Turns device descriptions into one JSON topology, has a sandbox built from it and asks the
 * plug-in about the result. Property values are already JSON fragments, made by jsonText, jsonHex
 * and jsonNumber, and topologyOf pastes them in unchanged, so a bare text there would spoil the
 * document. The fixture stores the working directory in SetUp, moves into the sandbox in
 * enumerateTopology and returns in TearDown. A derived SetUp must therefore call the base one
 * before it enumerates.
 */
#include "pemoSandbox.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <stdexcept>

namespace zuqorTest {

// Escapes quotes and backslashes only, so a"b becomes "a\"b". Control characters pass through as
// they are, which JSON strings don't allow; keep them out of names and values.
std::string jsonText(const std::string& text) {
    std::string json = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') json += '\\';
        json += c;
    }
    return json + "\"";
}

std::string jsonHex(const std::string& bytes) {
    std::string digits;
    char pair[3];
    // The unsigned type matters: a negative char would print as ffffff.. and the three-byte buffer
    // would keep just "ff". The text "pci " gives {"hex": "70636920"}.
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        digits += pair;
    }
    return "{\"hex\": \"" + digits + "\"}";
}

std::string jsonNumber(std::int64_t number) { return std::to_string(number); }

sDriverDevice completeDevice(const std::string& name, int bus, int ports) {
    sDriverDevice device;
    device.name = name;
    device.deviceProperties = {
        {"modelName", jsonText("Model " + name)},
        {"qorDeviceCategory", jsonNumber(2)},
        {"qorTerminalDeviceName", jsonText("Terminal " + name)},
        {"qorUpstreamMap", jsonText("00.0")},
    };
    // Ports count from 0: two ports give qorDsPortMap0 = "m0" and qorDsPortMap1 = "m1", and zero
    // ports add nothing.
    for (int port = 0; port < ports; ++port) {
        const std::string number = std::to_string(port);
        device.deviceProperties.push_back({"qorDsPortMap" + number, jsonText("m" + number)});
        device.deviceProperties.push_back(
            {"qorDsPortVisibleName" + number, jsonText("n" + number)});
    }
    device.busProperties = {
        {"busType", jsonHex("pci ")},
        {"pciBusNumber", jsonNumber(bus)},
        {"pciDeviceNumber", jsonNumber(0)},
        {"pciFunctionNumber", jsonNumber(0)},
    };
    return device;
}

tProperties without(tProperties properties, const std::string& name) {
    for (auto entry = properties.begin(); entry != properties.end(); ++entry) {
        if (entry->first == name) {
            // Returning at once is required, because erase invalidates the loop's iterator. The
            // list is a copy, so the caller's own stays as it was.
            properties.erase(entry);
            return properties;
        }
    }
    ADD_FAILURE() << "no property " << name << " to remove";
    return properties;
}

tProperties with(tProperties properties, const std::string& name, const std::string& json) {
    for (auto& entry : properties) {
        if (entry.first == name) {
            // Replacing in place keeps the property's position in the list.
            entry.second = json;
            return properties;
        }
    }
    properties.push_back({name, json});
    return properties;
}

namespace {

std::string objectOf(const tProperties& properties) {
    std::string json = "{";
    for (const auto& entry : properties) {
        // A size above 1 means something follows the opening brace, so the first entry gets no
        // comma and an empty list yields {}.
        if (json.size() > 1) json += ", ";
        json += jsonText(entry.first) + ": " + entry.second;
    }
    return json + "}";
}

}  // namespace

std::string topologyOf(const std::vector<sDriverDevice>& devices) {
    std::string json = "{\"devices\": [";
    for (const sDriverDevice& device : devices) {
        // Compares addresses, not contents, so devices with equal names are still separated.
        if (&device != &devices.front()) json += ",\n";
        json += "{\"name\": " + jsonText(device.name) +
                ", \"deviceProperties\": " + objectOf(device.deviceProperties) +
                ", \"busProperties\": " + objectOf(device.busProperties) + "}";
    }
    return json + "]}";
}

std::string outOfRangeText(std::size_t size, std::size_t index) {
    try {
        // Provokes the real exception, so tests don't hard-code the library's wording. The index
        // must be at least the size for anything to be thrown.
        std::vector<int>(size).at(index);
    } catch (const std::out_of_range& error) {
        return error.what();
    }
    return "<nothing thrown>";
}

void PemoPluginSandbox::SetUp() {
    char directory[PATH_MAX];
    ASSERT_NE(getcwd(directory, sizeof directory), nullptr);
    mPreviousDirectory = directory;
}

void PemoPluginSandbox::TearDown() {
    // Leave the sandbox before it is removed.
    if (chdir(mPreviousDirectory.c_str()) != 0) ADD_FAILURE() << "cannot leave the sandbox";
}

void PemoPluginSandbox::enumerateTopology(const std::string& topology) {
    mSandbox = std::make_unique<cQorsimSandbox>(topology);
    // Must precede initialize, since the device tree is looked up below the working directory.
    ASSERT_EQ(chdir(mSandbox->root().c_str()), 0);
    mPlugin.finalize();
    mPlugin.initialize();
}

std::uint32_t PemoPluginSandbox::deviceCount() {
    // An unlikely start value reveals a query that returns without writing its output.
    std::uint32_t count = 12345;
    mPlugin.getDeviceCount(count);
    return count;
}

std::int32_t PemoPluginSandbox::number(std::uint32_t device, std::uint32_t attribute) {
    std::int32_t value = 12345;
    mPlugin.getDeviceAttributeI32(device, attribute, value);
    return value;
}

std::string PemoPluginSandbox::text(std::uint32_t device, std::uint32_t attribute) {
    std::string value = "<unset>";
    mPlugin.getDeviceAttributeUTF8(device, attribute, value);
    return value;
}

std::vector<std::string> PemoPluginSandbox::modelNames() {
    std::vector<std::string> names;
    for (std::uint32_t device = 0; device < deviceCount(); ++device)
        names.push_back(text(device, kQorPluginAttrModelName));
    return names;
}

}  // namespace zuqorTest
