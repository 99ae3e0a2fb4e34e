// Every attribute of each device, one per line.
#include "deviceAttributes.h"
#include "portLink.h"
#include "views.h"

#include <iomanip>
#include <string>

namespace qorls {
namespace {

void writeField(std::ostream& out, const std::string& label, const std::string& value) {
    // The width applies to the label alone, since setw() is reset by the next output. A label
    // longer than 25 characters is not cut but pushes its value to the right.
    out << '\t' << std::left << std::setw(26) << label + ":" << value << '\n';
}

}  // namespace

void writeVerbose(std::ostream& out, const cDeviceForest& forest,
                  const std::vector<std::size_t>& shown) {
    bool first = true;
    for (const std::size_t index : shown) {
        const sDevice& device = forest.devices()[index];
        // The empty line separates devices, so none comes before the first or after the last.
        if (!first) out << '\n';
        first = false;
        out << formatAddress(device.handle) << ' ' << orDash(device.deviceName) << '\n';
        // The tables hold a label and a pointer to a member, so their order is the order of the
        // lines.
        for (const sTextAttribute& field : kTextAttributes)
            writeField(out, field.label, orDash(device.*field.member));
        for (const sNumberAttribute& field : kNumberAttributes) {
            const std::optional<std::int32_t>& value = device.*field.member;
            std::string text = orDash(value);
            // Category 10 prints "10 (PCI)". For a number without a name categoryText() returns
            // the number again, and the comparison keeps it from being printed twice.
            if (value && field.member == &sDevice::category) {
                const std::string name = categoryText(*value);
                if (name != text) text += " (" + name + ")";
            }
            writeField(out, field.label, text);
        }
        for (const sPort& port : device.ports) {
            // All attributes of a port share one line; the first text attribute goes in without a
            // comma, and the numbers follow with one each.
            std::string text;
            for (const sPortTextAttribute& field : kPortTextAttributes)
                text += std::string(text.empty() ? "" : ", ") + field.label + " " +
                        orDash(port.*field.member);
            for (const sPortNumberAttribute& field : kPortNumberAttributes)
                text += std::string(", ") + field.label + " " + orDash(port.*field.member);
            // The raw widths are already in the line; this adds how they read together, such as
            // "(x1 of x4, degraded)".
            if (const std::optional<std::string> link = linkText(port)) text += " (" + *link + ")";
            writeField(out, "Downstream port " + std::to_string(port.index), text);
        }
    }
}

}  // namespace qorls
