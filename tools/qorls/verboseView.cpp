// The list from -v on: one block per device, every fact on a line of its own and each port on
// one line; -vv adds the raw values beside the meanings and every fact of each port below it.
// Labels and values are escaped (humanText.h); only the indents are tabs.
#include "deviceFacts.h"
#include "humanText.h"
#include "portLink.h"
#include "views.h"

#include <string>

namespace qorls {
namespace {

// The value starts in the column after the label's, which is 28 characters wide, or one space
// after a longer label (a port's, by its label).
void writeField(std::ostream& out, const char* indent, const std::string& label,
                const std::string& value) {
    constexpr std::size_t kLabelWidth = 28;
    const std::string shown = humanText(label) + ":";
    const std::size_t width = displayWidth(shown);
    out << indent << shown << std::string(width < kLabelWidth ? kLabelWidth - width : 1, ' ')
        << humanText(value) << '\n';
}

// "x4, 8 GT/s; 06:00.1": the link and the devices that hang on the port.
std::string portSummary(const cDeviceForest& forest, std::size_t index, std::size_t port) {
    std::string text = linkText(forest.devices()[index].ports[port]).value_or("-");
    const std::vector<std::string> devices = portDevices(forest, index, port);
    for (std::size_t each = 0; each < devices.size(); ++each)
        text += (each == 0 ? "; " : " ") + devices[each];
    return text;
}

}  // namespace

void writeVerbose(std::ostream& out, const cDeviceForest& forest,
                  const std::vector<std::size_t>& shown, int verbosity) {
    bool first = true;
    for (const std::size_t index : shown) {
        const sDevice& device = forest.devices()[index];
        if (!first) out << '\n';
        first = false;
        out << formatAddress(device.handle) << ' ' << humanText(orDash(device.deviceName)) << '\n';
        for (const sFact& fact : deviceFacts(forest, index))
            if (const std::optional<std::string> text = factText(fact, verbosity))
                writeField(out, "\t", fact.label, *text);
        for (std::size_t port = 0; port < device.ports.size(); ++port) {
            std::string title = portTitle(device.ports[port]);
            title[0] = 'P';
            writeField(out, "\t", title, portSummary(forest, index, port));
            if (verbosity < 2) continue;
            for (const sFact& fact : portFacts(forest, index, port))
                if (const std::optional<std::string> text = factText(fact, verbosity))
                    writeField(out, "\t\t", fact.label, *text);
        }
    }
}

}  // namespace qorls
