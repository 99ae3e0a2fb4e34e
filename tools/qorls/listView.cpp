// One line per device, as a table whose columns fit their widest entry as it is written,
// escaped (humanText.h); from -v on, one block per device (verboseView.cpp).
#include "deviceFacts.h"
#include "humanText.h"
#include "views.h"

#include <array>
#include <string>

namespace qorls {
namespace {

// The heading row and rowOf() must fill these columns in the same order. A row with fewer entries
// still compiles and leaves its last cells empty.
constexpr std::size_t kColumns = 7;
using tRow = std::array<std::string, kColumns>;

// The device and port that this one hangs on, such as "QOR1 port 2".
std::string upstreamText(const cDeviceForest& forest, std::size_t index) {
    // A device at the top of a chain gets a plain "-". Otherwise each half falls back on its own,
    // and the port label comes from the device's own upstreamPortName, not from the parent's
    // ports.
    const std::optional<std::size_t> parent = forest.parentOf(index);
    if (!parent) return "-";
    const sDevice& device = forest.devices()[index];
    return orDash(forest.devices()[*parent].deviceName) + " port " +
           orDash(device.upstreamPortName);
}

tRow rowOf(const cDeviceForest& forest, std::size_t index) {
    const sDevice& device = forest.devices()[index];
    tRow row = {formatAddress(device.handle), orDash(device.deviceName),
                orDash(device.modelName),     categoryLabel(device).value_or("-"),
                orDash(device.depth),         upstreamText(forest, index),
                orDash(device.portCount)};
    // Escaping must come before the widths are measured, because it lengthens a text: a tab
    // becomes the two characters "\t".
    for (std::string& cell : row) cell = humanText(cell);
    return row;
}

}  // namespace

// Declared here by hand, so a change to its parameters in verboseView.cpp must be repeated here or
// the program no longer links.
void writeVerbose(std::ostream& out, const cDeviceForest& forest,
                  const std::vector<std::size_t>& shown, int verbosity);

void writeList(std::ostream& out, const cDeviceForest& forest,
               const std::vector<std::size_t>& shown, const sViewOptions& options) {
    if (options.verbosity > 0) {
        writeVerbose(out, forest, shown, options.verbosity);
        return;
    }
    std::vector<tRow> rows;
    rows.reserve(shown.size() + 1);
    // The headings are an ordinary row, so a column is at least as wide as its title.
    if (options.headings)
        rows.push_back({"ADDRESS", "NAME", "MODEL", "CATEGORY", "DEPTH", "UPSTREAM", "PORTS"});
    for (const std::size_t device : shown) rows.push_back(rowOf(forest, device));
    std::array<std::size_t, kColumns> widths{};
    for (const tRow& row : rows)
        for (std::size_t column = 0; column < kColumns; ++column)
            if (displayWidth(row[column]) > widths[column])
                widths[column] = displayWidth(row[column]);
    std::string line;
    for (const tRow& row : rows) {
        line.clear();
        for (std::size_t column = 0; column < kColumns; ++column) {
            line += row[column];
            // The last column gets no padding, so lines have no trailing blanks from it. In a
            // column 6 wide, "QOR1" is followed by 6 - 4 + 2 = 4 spaces. The subtraction cannot
            // wrap, since the width is the maximum over these same rows.
            if (column + 1 < kColumns)
                line.append(widths[column] - displayWidth(row[column]) + 2, ' ');
        }
        line += '\n';
        out << line;
    }
}

}  // namespace qorls
