/*
 * Turns a description's JSON value into INI text. A string passes through unchanged; an object is
 * walked section by section, and a name or value that would break the line format raises
 * cDescriptionError with its place.
 */
#include "iniText.h"

#include "cDescriptionError.h"

namespace qorsim {
namespace {

std::string entryValue(const tJson& value, const std::string& where) {
    // Numbers are written as JSON prints them, so 8 gives "8"; true, false, null and nested values
    // fall through to the error.
    if (value.is_number_integer() || value.is_number_float()) return value.dump();
    if (value.is_string()) return readLine(value, where);
    throw cDescriptionError(where, "must be a text or a number");
}

}  // namespace

std::string renderIni(const tJson& value, const std::string& where) {
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_object())
        throw cDescriptionError(where, "must be the file's text or an object of sections");
    std::string text;
    for (const auto& section : value.items()) {
        const std::string sectionPlace = memberPlace(where, section.key());
        // A "]" would close the header early, and a line end would split it.
        if (section.key().empty() || section.key().find_first_of("]\n\r") != std::string::npos)
            throw cDescriptionError(sectionPlace, "is not a usable section name");
        requireObject(section.value(), sectionPlace);
        text += "[" + section.key() + "]\n";
        for (const auto& entry : section.value().items()) {
            const std::string entryPlace = memberPlace(sectionPlace, entry.key());
            // An "=" inside a key would move the split between key and value.
            if (entry.key().empty() || entry.key().find_first_of("=\n\r") != std::string::npos)
                throw cDescriptionError(entryPlace, "is not a usable key name");
            text += entry.key() + "=" + entryValue(entry.value(), entryPlace) + "\n";
        }
    }
    return text;
}

}  // namespace qorsim
