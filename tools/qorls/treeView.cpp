// The chains as a tree: a device, under it each downstream port by its label, under the port
// the devices that hang on it.
#include "portLink.h"
#include "views.h"

#include <string>

namespace qorls {
namespace {

struct sGlyphs {
    const char* branch;   // an entry with more after it
    const char* last;     // the last entry
    const char* through;  // the line continued past an entry that has more after it
    const char* blank;    // below the last entry
};

const sGlyphs kBoxDrawing = {"\u251c\u2500 ", "\u2514\u2500 ", "\u2502  ", "   "};
const sGlyphs kAscii = {"+- ", "\\- ", "|  ", "   "};

std::string deviceLine(const sDevice& device) {
    std::string details = device.category ? categoryText(*device.category) : "-";
    if (device.linkWidthPerLabel) details += ", x" + std::to_string(*device.linkWidthPerLabel);
    return formatAddress(device.handle) + " " + orDash(device.deviceName) + ": " +
           orDash(device.modelName) + " (" + details + ")";
}

std::string portLine(const sPort& port) {
    std::string line = "port " + (port.name ? *port.name : "#" + std::to_string(port.index)) +
                       ": " + orDash(port.slotPath);
    if (const std::optional<std::string> link = linkText(port)) line += " " + *link;
    return line;
}

class cTreeWriter {
public:
    cTreeWriter(std::ostream& out, const cDeviceForest& forest, const sGlyphs& glyphs)
        : mOut(out), mForest(forest), mGlyphs(glyphs) {}

    void writeDevice(std::size_t device, const std::string& indent) {
        const std::vector<sPort>& ports = mForest.devices()[device].ports;
        for (std::size_t port = 0; port < ports.size(); ++port) {
            const bool lastPort = port + 1 == ports.size();
            mOut << indent << (lastPort ? mGlyphs.last : mGlyphs.branch) << portLine(ports[port])
                 << '\n';
            const std::string portIndent = indent + (lastPort ? mGlyphs.blank : mGlyphs.through);
            const std::vector<std::size_t>& children = mForest.childrenOn(device, port);
            for (std::size_t child = 0; child < children.size(); ++child) {
                const bool lastChild = child + 1 == children.size();
                mOut << portIndent << (lastChild ? mGlyphs.last : mGlyphs.branch)
                     << deviceLine(mForest.devices()[children[child]]) << '\n';
                writeDevice(children[child],
                            portIndent + (lastChild ? mGlyphs.blank : mGlyphs.through));
            }
        }
    }

private:
    std::ostream& mOut;
    const cDeviceForest& mForest;
    const sGlyphs& mGlyphs;
};

}  // namespace

void writeTree(std::ostream& out, const cDeviceForest& forest,
               const std::vector<std::size_t>& shown, const sViewOptions& options) {
    cTreeWriter writer(out, forest, options.boxDrawing ? kBoxDrawing : kAscii);
    for (const std::size_t device : shown) {
        out << deviceLine(forest.devices()[device]) << '\n';
        writer.writeDevice(device, "");
    }
}

}  // namespace qorls
