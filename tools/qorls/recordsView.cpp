// Records for scripts, one "Key:<TAB>value" line per fact and a blank line between devices:
// each key at most once in a record, a missing value left out. -v adds the raw values under
// keys of their own.
#include "deviceFacts.h"
#include "humanText.h"
#include "views.h"

namespace qorls {
namespace {

// A line end or tab in a plug-in's text would start a key of its own: each becomes a space.
// What else a terminal would obey is escaped as in the views for people.
std::string oneLine(std::string text) {
    for (char& character : text)
        if (character == '\n' || character == '\r' || character == '\t') character = ' ';
    return humanText(text);
}

void writeFact(std::ostream& out, const sFact& fact, int verbosity) {
    if (!fact.key.empty() && fact.value) out << fact.key << ":\t" << oneLine(*fact.value) << '\n';
    if (verbosity >= 1 && fact.raw) out << fact.rawKey << ":\t" << oneLine(*fact.raw) << '\n';
}

}  // namespace

void writeRecords(std::ostream& out, const cDeviceForest& forest,
                  const std::vector<std::size_t>& shown, const sViewOptions& options) {
    bool first = true;
    for (const std::size_t index : shown) {
        if (!first) out << '\n';
        first = false;
        for (const sFact& fact : deviceFacts(forest, index))
            writeFact(out, fact, options.verbosity);
        for (std::size_t port = 0; port < forest.devices()[index].ports.size(); ++port)
            for (const sFact& fact : portFacts(forest, index, port))
                writeFact(out, fact, options.verbosity);
    }
}

}  // namespace qorls
