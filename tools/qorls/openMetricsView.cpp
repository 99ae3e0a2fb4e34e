// The inventory for monitoring: text that both OpenMetrics and the classic Prometheus text
// format read (the node exporter's textfile collector and `promtool check metrics` parse only
// the latter). So every family is a gauge, the info family too, and "# EOF", which OpenMetrics
// requires, is a comment to the classic parser. Each family's samples come together, in the
// order of the devices shown and of their ports; a value that is not known has no sample.
#include "portLink.h"
#include "views.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qorls {
namespace {

struct sLabel {
    const char* name;
    std::string value;
};

// Backslash, double quote and line feed are the characters both formats escape in a label
// value; the texts are valid UTF-8 already.
void appendEscaped(std::string& line, const std::string& value) {
    for (const char character : value) {
        switch (character) {
        case '\\': line += "\\\\"; break;
        case '"': line += "\\\""; break;
        case '\n': line += "\\n"; break;
        default: line += character;
        }
    }
}

void writeFamily(std::ostream& out, const char* name, const char* help) {
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << " gauge\n";
}

void writeSample(std::ostream& out, const char* name, const std::vector<sLabel>& labels,
                 std::int64_t value) {
    std::string line = name;
    if (!labels.empty()) {
        line += '{';
        for (const sLabel& label : labels) {
            if (&label != &labels.front()) line += ',';
            line += label.name;
            line += "=\"";
            appendEscaped(line, label.value);
            line += '"';
        }
        line += '}';
    }
    line += ' ';
    line += std::to_string(value);
    line += '\n';
    out << line;
}

std::string orEmpty(const std::optional<std::string>& text) { return text ? *text : ""; }

// The link as the tree reads it (portLink.h), so that both call the same links down or degraded.
std::optional<std::int32_t> linkUp(const sPort& port) {
    switch (linkState(port)) {
    case eLinkState::up:
    case eLinkState::degraded: return 1;
    case eLinkState::down: return 0;
    case eLinkState::unknown: break;
    }
    return std::nullopt;
}

// The link parameter where it is a generation that the link trained at: a port without link has
// none, whatever speed it reports, and a plug-in that reports no maximum generation may mean
// something else by it.
std::optional<std::int32_t> linkGeneration(const sPort& port) {
    if (!linkSpeed(port)) return std::nullopt;
    return port.linkParam;
}

// Unknown for a port without link or without a maximum to compare with, rather than 0.
std::optional<std::int32_t> linkDegraded(const sPort& port) {
    const eLinkState state = linkState(port);
    if (state != eLinkState::up && state != eLinkState::degraded) return std::nullopt;
    if (!port.maxLinkWidth && !linkSpeed(port)) return std::nullopt;
    return state == eLinkState::degraded ? 1 : 0;
}

struct sPortFamily {
    const char* name;
    const char* help;
    std::optional<std::int32_t> (*value)(const sPort&);
};

const sPortFamily kPortFamilies[] = {
    {"zuqor_port_link_up", "1 when the downstream port's link is up, 0 when it is down.", linkUp},
    {"zuqor_port_link_width_lanes", "The lanes that the downstream port's link trained.",
     [](const sPort& port) { return port.linkWidth; }},
    {"zuqor_port_link_max_width_lanes", "The most lanes that the downstream port can train.",
     [](const sPort& port) { return port.maxLinkWidth; }},
    {"zuqor_port_link_generation",
     "The PCI Express generation (1 for 2.5 GT/s up to 6 for 64 GT/s) that the downstream "
     "port's link trained at.",
     linkGeneration},
    {"zuqor_port_link_max_generation",
     "The fastest PCI Express generation that the downstream port can train.",
     [](const sPort& port) { return port.maxLinkGeneration; }},
    {"zuqor_port_link_degraded",
     "1 when the downstream port's link trained narrower or slower than the port can, 0 when "
     "it trained at its maximum.",
     linkDegraded},
};

std::vector<sLabel> deviceInfoLabels(const cDeviceForest& forest, std::size_t index) {
    const sDevice& device = forest.devices()[index];
    const std::optional<std::size_t> parent = forest.parentOf(index);
    // The device and port it hangs on, as the list shows them; empty for the top of a chain.
    std::string upstreamDevice;
    std::string upstreamPort;
    if (parent) {
        upstreamDevice = orEmpty(forest.devices()[*parent].deviceName);
        upstreamPort = orEmpty(device.upstreamPortName);
    }
    return {{"address", formatAddress(device.handle)},
            {"name", orEmpty(device.deviceName)},
            {"model", orEmpty(device.modelName)},
            {"category", device.category ? categoryText(*device.category) : ""},
            {"upstream_device", upstreamDevice},
            {"upstream_port", upstreamPort}};
}

// The index tells apart two ports that a plug-in gave the same label, or none.
std::vector<sLabel> portLabels(const sDevice& device, const sPort& port) {
    return {{"device", orEmpty(device.deviceName)},
            {"address", formatAddress(device.handle)},
            {"port", orEmpty(port.name)},
            {"port_index", std::to_string(port.index)}};
}

}  // namespace

void writeOpenMetrics(std::ostream& out, const cDeviceForest& forest,
                      const std::vector<std::size_t>& shown, const sViewOptions&) {
    writeFamily(out, "zuqor_devices", "The devices listed.");
    writeSample(out, "zuqor_devices", {}, static_cast<std::int64_t>(shown.size()));
    writeFamily(out, "zuqor_device_info",
                "A device with its name, model, category, PCI address and the device and port "
                "it hangs on; the value is always 1.");
    for (const std::size_t index : shown)
        writeSample(out, "zuqor_device_info", deviceInfoLabels(forest, index), 1);
    for (const sPortFamily& family : kPortFamilies) {
        writeFamily(out, family.name, family.help);
        for (const std::size_t index : shown) {
            const sDevice& device = forest.devices()[index];
            for (const sPort& port : device.ports)
                if (const std::optional<std::int32_t> value = family.value(port))
                    writeSample(out, family.name, portLabels(device, port), *value);
        }
    }
    out << "# EOF\n";
}

}  // namespace qorls
