// A Graphviz graph of the chains: devices as nodes, the ports between them as edges labelled
// with the port and its link.
#include "deviceFacts.h"
#include "portLink.h"
#include "views.h"

#include <set>
#include <string>

namespace qorls {
namespace {

// A DOT string with its quotes; "\n" inside a label is a line break, so only
// backslashes, quotes and line ends of the text itself are escaped.
std::string quoted(const std::string& text) {
    std::string result = "\"";
    for (const char character : text) {
        if (character == '"' || character == '\\') result += '\\';
        if (character == '\n') {
            result += "\\n";
            continue;
        }
        result += character;
    }
    return result + '"';
}

std::string nodeLabel(const sDevice& device) {
    return orDash(device.deviceName) + "\n" + orDash(device.modelName) + "\n" +
           formatAddress(device.handle);
}

}  // namespace

void writeDot(std::ostream& out, const cDeviceForest& forest, const std::vector<std::size_t>& shown,
              const sViewOptions&) {
    const std::set<std::size_t> included(shown.begin(), shown.end());
    out << "digraph qorls {\n    node [shape=box];\n";
    for (const std::size_t index : shown) {
        const sDevice& device = forest.devices()[index];
        out << "    " << quoted(formatAddress(device.handle))
            << " [label=" << quoted(nodeLabel(device)) << "];\n";
    }
    for (const std::size_t index : shown) {
        const sDevice& device = forest.devices()[index];
        for (std::size_t port = 0; port < device.ports.size(); ++port)
            for (const std::size_t child : forest.childrenOn(index, port)) {
                if (included.count(child) == 0) continue;
                std::string label = portTitle(device.ports[port]);
                if (const std::optional<std::string> link = linkText(device.ports[port]))
                    label += "\n" + *link;
                out << "    " << quoted(formatAddress(device.handle)) << " -> "
                    << quoted(formatAddress(forest.devices()[child].handle))
                    << " [label=" << quoted(label) << "];\n";
            }
    }
    out << "}\n";
}

}  // namespace qorls
