/*
 * Checks and converts single JSON values, throwing cDescriptionError with the place at the first
 * thing that does not fit. Callers build that place as they descend, with memberPlace for keys and
 * elementPlace for indexes, and hand it to the checks and readers. The functions share no state;
 * hexDigitValue serves both the "0x" numbers and the raw hex bytes.
 */
#include "jsonValues.h"

#include "cDescriptionError.h"

#include <cstdio>
#include <cstring>

namespace qorsim {
namespace {

std::string hexText(std::uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// With an empty `where` a plain key stands alone, so a top-level member reads "pci" and not
// ".pci".
std::string memberPlace(const std::string& where, const std::string& key) {
    // Keys that are not plain words, such as file names, are quoted: state["a.ini"].
    bool word = !key.empty();
    // The ranges are compared directly, so the locale has no say; an empty key is quoted too.
    for (char c : key)
        word = word && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_');
    if (!word) return where + "[\"" + key + "\"]";
    return where.empty() ? key : where + "." + key;
}

std::string elementPlace(const std::string& where, std::size_t index) {
    return where + "[" + std::to_string(index) + "]";
}

void requireObject(const tJson& value, const std::string& where) {
    if (!value.is_object()) throw cDescriptionError(where, "must be an object");
}

void requireArray(const tJson& value, const std::string& where) {
    if (!value.is_array()) throw cDescriptionError(where, "must be an array");
}

// Walks the members in their given order and throws at the first unlisted one; a listed key that
// is absent is no error here.
void checkKeys(const tJson& object, const std::string& where,
               std::initializer_list<const char*> allowed) {
    for (const auto& member : object.items()) {
        bool known = false;
        for (const char* key : allowed) known = known || member.key() == key;
        if (!known) throw cDescriptionError(where, "unknown key \"" + member.key() + "\"");
    }
}

// Takes an unsigned JSON integer as it is and decodes a text digit by digit: "0x1a" gives 1 * 16 +
// 10 = 26.
std::uint32_t readNumber(const tJson& value, const std::string& where, std::uint32_t limit) {
    std::uint64_t number = 0;
    // is_number_integer is also true for unsigned values, so this test has to come first; the JSON
    // parser stores plain non-negative integers as unsigned.
    if (value.is_number_unsigned()) {
        number = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        throw cDescriptionError(where, value.dump() + " is negative");
    } else if (value.is_number_float()) {
        throw cDescriptionError(where, value.dump() + " is not a whole number");
    } else if (value.is_string()) {
        const std::string text = value.get<std::string>();
        // More than two characters are needed, which refuses a bare "0x".
        const bool prefixed =
            text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        if (!prefixed)
            throw cDescriptionError(where, "\"" + text + "\" is not a number like \"0x1a\"");
        for (std::size_t i = 2; i < text.size(); ++i) {
            const int digit = hexDigitValue(text[i]);
            if (digit < 0)
                throw cDescriptionError(where, "\"" + text + "\" is not a number like \"0x1a\"");
            number = number * 16 + static_cast<unsigned>(digit);
            // Stopping here keeps a long text from overflowing: before each step `number` is
            // within a 32-bit limit, so 64 bits hold the next value. The range check below then
            // throws.
            if (number > limit) break;
        }
    } else {
        throw cDescriptionError(where, "must be a number or a text like \"0x1a\"");
    }
    if (number > limit)
        throw cDescriptionError(where, value.dump() + " is out of range (at most " +
                                           hexText(limit) + " = " + std::to_string(limit) + ")");
    return static_cast<std::uint32_t>(number);
}

bool readFlag(const tJson& value, const std::string& where) {
    if (!value.is_boolean()) throw cDescriptionError(where, "must be true or false");
    return value.get<bool>();
}

std::string readLine(const tJson& value, const std::string& where) {
    if (!value.is_string()) throw cDescriptionError(where, "must be a text");
    const std::string text = value.get<std::string>();
    // The explicit length 3 keeps the NUL in the search set; a plain C string would end before it.
    if (text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
        throw cDescriptionError(where, "must be one line of text");
    return text;
}

void checkPlainName(const std::string& name, const std::string& where) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        throw cDescriptionError(where, "\"" + name +
                                           "\" is not a plain file name (no \"/\", not \".\" or "
                                           "\"..\")");
}

bool isHexForm(const tJson& value) { return value.is_object() && value.contains("hex"); }

// encodeProperty calls this after isHexForm, so at("hex") finds its key; checkKeys refuses further
// members beside it.
std::string readHexBytes(const tJson& value, const std::string& where) {
    requireObject(value, where);
    checkKeys(value, where, {"hex"});
    const std::string place = memberPlace(where, "hex");
    if (!value.at("hex").is_string())
        throw cDescriptionError(place, "must be a text of hex digits");
    const std::string digits = value.at("hex").get<std::string>();
    if (digits.size() % 2 != 0)
        throw cDescriptionError(place, "\"" + digits + "\" has an odd number of hex digits");
    // "0a0b" gives the two bytes 10 and 11, and an empty text gives none. The even length checked
    // above makes digits[i + 1] exist.
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hexDigitValue(digits[i]);
        const int low = hexDigitValue(digits[i + 1]);
        if (high < 0 || low < 0)
            throw cDescriptionError(place,
                                    "\"" + digits + "\" holds a character that is no hex digit");
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

}  // namespace qorsim
