// The chains as a tree: a device, under it each downstream port by its label, under the port
// the devices that hang on it. -v adds the slot paths and the terminal, -vv every fact. Each
// line's text is escaped (humanText.h); only the tree's glyphs and indents are not.
#include "deviceFacts.h"
#include "humanText.h"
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

// Every glyph in both sets is three columns wide, which keeps the levels aligned whichever entry
// is continued or closed.
const sGlyphs kBoxDrawing = {"\u251c\u2500 ", "\u2514\u2500 ", "\u2502  ", "   "};
const sGlyphs kAscii = {"+- ", "\\- ", "|  ", "   "};

std::string deviceLine(const sDevice& device, int verbosity) {
    std::string details = categoryLabel(device).value_or("-");
    if (device.linkWidthPerLabel)
        details += ", x" + std::to_string(*device.linkWidthPerLabel) + " per label";
    std::string line = formatAddress(device.handle) + " " + orDash(device.deviceName) + ": " +
                       orDash(device.modelName) + " (" + details + ")";
    if (verbosity >= 1 && device.terminalDeviceName) {
        line += "; terminal " + *device.terminalDeviceName;
        if (device.terminalPortName) line += " port " + *device.terminalPortName;
    }
    return line;
}

std::string portLine(const sPort& port, int verbosity) {
    std::string line = portTitle(port);
    if (const std::optional<std::string> link = linkText(port)) line += ": " + *link;
    if (verbosity >= 1 && port.slotPath) line += "; slot path " + *port.slotPath;
    return line;
}

class cTreeWriter {
public:
    cTreeWriter(std::ostream& out, const cDeviceForest& forest, const sGlyphs& glyphs,
                int verbosity)
        : mOut(out), mForest(forest), mGlyphs(glyphs), mVerbosity(verbosity) {}

    // The device's line is written; `indent` is what its ports' lines start with.
    void writeDevice(std::size_t device, const std::string& indent) {
        const std::vector<sPort>& ports = mForest.devices()[device].ports;
        writeFacts(deviceFacts(mForest, device), indent + (ports.empty() ? "" : mGlyphs.through));
        for (std::size_t port = 0; port < ports.size(); ++port) {
            const bool lastPort = port + 1 == ports.size();
            mOut << indent << (lastPort ? mGlyphs.last : mGlyphs.branch)
                 << humanText(portLine(ports[port], mVerbosity)) << '\n';
            const std::string portIndent = indent + (lastPort ? mGlyphs.blank : mGlyphs.through);
            const std::vector<std::size_t>& children = mForest.childrenOn(device, port);
            writeFacts(portFacts(mForest, device, port),
                       portIndent + (children.empty() ? "" : mGlyphs.through));
            for (std::size_t child = 0; child < children.size(); ++child) {
                const bool lastChild = child + 1 == children.size();
                mOut << portIndent << (lastChild ? mGlyphs.last : mGlyphs.branch)
                     << humanText(deviceLine(mForest.devices()[children[child]], mVerbosity))
                     << '\n';
                writeDevice(children[child],
                            portIndent + (lastChild ? mGlyphs.blank : mGlyphs.through));
            }
        }
    }

private:
    // Only from -vv on, each fact on a line of its own below its device or port.
    void writeFacts(const std::vector<sFact>& facts, const std::string& indent) {
        if (mVerbosity < 2) return;
        for (const sFact& fact : facts)
            if (const std::optional<std::string> text = factText(fact, mVerbosity))
                mOut << indent << "  " << fact.label << ": " << humanText(*text) << '\n';
    }

    std::ostream& mOut;
    const cDeviceForest& mForest;
    const sGlyphs& mGlyphs;
    int mVerbosity;
};

}  // namespace

void writeTree(std::ostream& out, const cDeviceForest& forest,
               const std::vector<std::size_t>& shown, const sViewOptions& options) {
    cTreeWriter writer(out, forest, options.boxDrawing ? kBoxDrawing : kAscii, options.verbosity);
    for (const std::size_t device : shown) {
        out << humanText(deviceLine(forest.devices()[device], options.verbosity)) << '\n';
        writer.writeDevice(device, "");
    }
}

}  // namespace qorls
