// cIniFile over arbitrary values: each input becomes the value of one key in a small file, which is
// read back through every typed getter; the results must agree with what the text says. The same
// bytes are then stored in an editable document and must come back escaped.
#include "iniStoredText.h"
#include "inifile/cIniFile.h"
#include "scratchDirectory.h"

#include <zuqor/qorStatus.h>

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {

using iniStoredText::storedForm;
using iniStoredText::trim;
using ZUQOR_NAMESPACE::cIniFile;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;

// Calls abort instead of using assert, so a failed check still stops the process when NDEBUG is
// defined.
void check(bool condition) {
    if (!condition) std::abort();
}

// The file the inputs are written to, in the scratch directory.
const char* filePath() {
    // Being static, the string is built once per process and the pointer returned below stays
    // valid between inputs.
    static const std::string path = scratchDirectory("iniFileFuzz.") + "/input.ini";
    return path.c_str();
}

// What the reader stores for a value line: trimmed, then one outer pair of quotes removed.
std::string storedValue(const std::string& trimmed) {
    // The size test keeps a lone quote, which is both front and back, as it is. Two quotes alone
    // give an empty text, and blanks inside the quotes survive.
    if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') {
        return trimmed.substr(1, trimmed.size() - 2);
    }
    return trimmed;
}

// Blank is kept apart from NotANumber because the decimal getters must report the first as a
// missing key and the second as a bad number.
enum class Decimal { Blank, Number, NotANumber };

// Blanks, at most one sign, decimal digits up to 4294967295, blanks: nothing else is a number. A
// 0 followed by further digits is the octal form and refused.
Decimal parseDecimal(const std::string& text, bool& negative, std::uint64_t& magnitude) {
    // Trimmed again because a quoted value can still have outer blanks. The two outputs mean
    // something only when Number is returned; a refusal may leave them half filled.
    const std::string trimmed = trim(text);
    if (trimmed.empty()) return Decimal::Blank;
    std::size_t position = 0;
    negative = false;
    if (trimmed[0] == '+' || trimmed[0] == '-') {
        negative = trimmed[0] == '-';
        ++position;
    }
    if (position == trimmed.size()) return Decimal::NotANumber;
    if (trimmed[position] == '0' && position + 1 < trimmed.size()) return Decimal::NotANumber;
    magnitude = 0;
    for (; position < trimmed.size(); ++position) {
        const char digit = trimmed[position];
        if (digit < '0' || digit > '9') return Decimal::NotANumber;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit - '0');
        // Testing after each digit keeps the 64-bit magnitude from overflowing, however long the
        // digit run is.
        if (magnitude > 4294967295u) return Decimal::NotANumber;
    }
    return Decimal::Number;
}

// A trailing comma opens no further piece: "a,b" and "a,b," both count 2, "," counts 1 and an
// empty value 0.
std::size_t pieceCount(const std::string& value) {
    if (value.empty()) return 0;
    std::size_t commas = 0;
    for (const char byte : value) commas += byte == ',';
    return commas + 1 - (value.back() == ',' ? 1 : 0);
}

void checkNumbers(cIniFile& ini, const std::string& value, bool present) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    const Decimal kind = present ? parseDecimal(value, negative, magnitude) : Decimal::Blank;

    tStatus u32Status;
    std::uint32_t u32 = 0;
    ini.getU32("S", "k", u32, &u32Status);
    if (kind == Decimal::Blank) {
        check(u32Status.code == kIniFileErrNoKey);
    } else if (kind == Decimal::Number && !negative) {
        check(u32Status.code == 0);
        char printed[16];
        std::snprintf(printed, sizeof printed, "%u", u32);
        check(std::strtoull(printed, nullptr, 10) == magnitude);
    } else {
        // Any minus sign ends up here, so even "-0" must be refused as unsigned, while the signed
        // getter below must accept it as 0.
        check(u32Status.code == kIniFileErrNotANumber);
    }

    tStatus i32Status;
    std::int32_t i32 = 0;
    ini.getI32("S", "k", i32, &i32Status);
    // The negative side reaches one further: -2147483648 is in range, 2147483648 is not.
    const bool inRange = negative ? magnitude <= 2147483648u : magnitude <= 2147483647u;
    if (kind == Decimal::Blank) {
        check(i32Status.code == kIniFileErrNoKey);
    } else if (kind == Decimal::Number && inRange) {
        check(i32Status.code == 0);
        // Widened to 64 bits before the sign is applied, since 2147483648 does not fit in 32
        // signed bits.
        const std::int64_t expected =
            negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        check(i32 == expected);
    } else {
        check(i32Status.code == kIniFileErrNotANumber);
    }

    tStatus hexStatus;
    std::uint32_t hex = 0;
    ini.getHexU32("S", "k", hex, &hexStatus);
    unsigned int scanned = 0;
    // Unlike the decimal getters, only an absent key counts as missing here; a quoted blank value
    // must give a bad number. The scan stops at the first non-hex character, so "1Fz" is expected
    // to read as 31.
    if (!present) {
        check(hexStatus.code == kIniFileErrNoKey);
    } else if (std::sscanf(value.c_str(), "%x", &scanned) == 1) {
        check(hexStatus.code == 0 && hex == scanned);
    } else {
        check(hexStatus.code == kIniFileErrBadNumber);
    }
}

void checkLists(cIniFile& ini, const std::string& value, bool present) {
    tStatus textStatus;
    std::list<std::string> texts;
    ini.getStringList("S", "k", texts, &textStatus);
    if (!present) {
        check(textStatus.code == kIniFileErrNoKey && texts.empty());
    } else {
        check(textStatus.code == 0);
        check(texts.size() == pieceCount(value));
        std::string joined;
        for (const std::string& text : texts) {
            // Compares addresses, not texts, so the comma is left out only before the first piece
            // even when pieces are equal or empty.
            if (&text != &texts.front()) joined += ',';
            joined += text;
        }
        // Puts back the trailing comma that yields no piece: "a,b," gives a and b, which join to
        // "a,b" and need the last comma.
        if (!value.empty() && value.back() == ',') joined += ',';
        check(joined == value);
    }

    tStatus numberStatus;
    // The 7 placed beforehand must stay in front, which shows that the getter appends and does not
    // replace.
    std::list<std::int32_t> numbers{7};
    ini.getI32List("S", "k", numbers, &numberStatus);
    check(numbers.front() == 7);
    const std::size_t appended = numbers.size() - 1;
    if (!present) {
        check(numberStatus.code == kIniFileErrNoKey && appended == 0);
    } else if (numberStatus.code == 0) {
        check(appended == pieceCount(value));
    } else {
        // Numbers read before the bad piece may remain in the list, but never as many as there are
        // pieces.
        check(numberStatus.code == kIniFileErrBadNumber && appended < pieceCount(value));
    }
}

void checkEditing(const std::string& raw) {
    cIniFile ini;
    tStatus status;
    ini.open(filePath(), 0, &status);
    ini.clear(&status);
    check(status.code == 0);

    const std::string text(raw.c_str());  // a C text ends at its first NUL
    ini.setString("S", "k", text.c_str(), &status);
    check(status.code == 0);
    std::string back;
    ini.getString("S", "k", back, &status);
    // Escaping comes before trimming, so a leading tab survives as a backslash and a t while a
    // leading space is lost. An all-space text must come back empty with success, though a blank
    // value in the file is no key.
    check(status.code == 0 && back == storedForm(text));

    std::list<std::int32_t> numbers;
    // Takes whole groups of four bytes, at most eight of them: 10 bytes give two numbers and the
    // last two bytes are ignored. Under four bytes the list is empty and must still read back
    // without error.
    for (std::size_t i = 0; i + 4 <= raw.size() && numbers.size() < 8; i += 4) {
        std::int32_t number = 0;
        std::memcpy(&number, raw.data() + i, sizeof number);
        numbers.push_back(number);
    }
    ini.setI32List("S", "numbers", numbers, &status);
    std::list<std::int32_t> numbersBack;
    ini.getI32List("S", "numbers", numbersBack, &status);
    check(status.code == 0 && numbersBack == numbers);

    std::vector<std::string> sections;
    ini.getSectionNames(sections, &status);
    check(status.code == 0 && sections == std::vector<std::string>{"S"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    std::string line = raw;
    for (char& byte : line) {
        // A line break would end the value early and let the rest form lines of its own. Swapping
        // byte for byte keeps the file at one section with one key line.
        if (byte == '\r' || byte == '\n' || byte == '\0') byte = ' ';
    }

    std::FILE* stream = std::fopen(filePath(), "wb");
    check(stream != nullptr);
    const std::string content = "[S]\nk = " + line + "\n";
    check(std::fwrite(content.data(), 1, content.size(), stream) == content.size());
    // Closing flushes the buffered bytes, so it has to happen before the reader opens the same
    // path.
    check(std::fclose(stream) == 0);

    cIniFile ini;
    tStatus openStatus;
    ini.open(filePath(), cIniFile::kReadOnly, &openStatus);
    check(openStatus.code == 0);

    // A line with an empty value is no key at all.
    const std::string trimmed = trim(line);
    // Decided before the quotes come off: a value of two quotes alone is present, yet empty.
    const bool present = !trimmed.empty();
    const std::string value = storedValue(trimmed);

    tStatus stringStatus;
    std::string out;
    ini.getString("S", "k", out, &stringStatus);
    if (present) {
        check(stringStatus.code == 0 && out == value);
    } else {
        check(stringStatus.code == kIniFileErrNoKey);
    }
    checkNumbers(ini, value, present);
    checkLists(ini, value, present);

    tStatus editStatus;
    ini.setString("S", "k", "x", &editStatus);
    check(editStatus.code == kIniFileErrReadOnly);

    // Gets the raw bytes, not the cleaned line, so that line breaks and other control bytes reach
    // the escaping.
    checkEditing(raw);
    return 0;
}
