/*
 * Turns the dump into functions in one pass over its lines, holding the function being read as
 * state between them. A header line closes the function before it and opens the next, a hex line
 * appends sixteen bytes to the open one, and lines of any other shape drop out. The end of the
 * text closes the last function. The total size can be judged only at closing, because a function
 * may rightly stop at any of three sizes.
 */
#include "lspciDump.h"

#include "cDescriptionError.h"
#include "visibleText.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>

namespace qorsim {
namespace {

constexpr std::size_t kBytesPerLine = 16;
constexpr std::size_t kLargestConfigSpace = 4096;

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Needs a character that isHex() accepts: 'B' is lowered to 'b' and gives 11, but any other letter
// would give a meaningless number.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// The number of the `count` hex digits at text[at]; -1 when one of them is no hex digit.
long hexNumber(const std::string& text, std::size_t at, std::size_t count) {
    // Lets callers ask for digits past the end of a short line and get -1, which no real value can
    // be.
    if (at + count > text.size()) return -1;
    long value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isHex(text[i])) return -1;
        value = value * 16 + hexValue(text[i]);
    }
    return value;
}

// The offset that the `digits` hex digits at the start of `line` give; nullopt for one past the
// largest config space, however many digits it has (so it never overflows).
std::optional<std::size_t> configOffset(const std::string& line, std::size_t digits) {
    std::size_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        value = value * 16 + static_cast<std::size_t>(hexValue(line[i]));
        // Tested after every digit, so the value is below 4096 whenever it is multiplied by 16.
        // "1000" is refused at its fourth digit, while "0000ff0" gives 4080 in spite of its
        // length.
        if (value >= kLargestConfigSpace) return std::nullopt;
    }
    return value;
}

// A piece of a line as a message quotes it: at most 16 characters, so that a line of any length
// stays short.
std::string abbreviated(const std::string& text) {
    constexpr std::size_t kMostShown = 16;
    if (text.size() <= kMostShown) return visibleText(text);
    return visibleText(text.substr(0, kMostShown)) + "...";
}

std::size_t leadingHexDigits(const std::string& line) {
    std::size_t count = 0;
    while (count < line.size() && isHex(line[count])) ++count;
    return count;
}

std::string addressText(unsigned domain, unsigned bus, unsigned device, unsigned function) {
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", domain, bus, device, function);
    return text;
}

// At least two digits, as the dump writes offsets: 0 gives "00", 64 gives "40" and 256 gives
// "100".
std::string hexText(std::size_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02zx", value);
    return text;
}

class cDumpParser {
public:
    // Good for one text per parser, since the line count and the seen addresses are never reset
    // and the list is moved out at the end.
    std::vector<sDumpedFunction> parse(const std::string& text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            // Accepts a dump with CR LF line ends, whose '\r' would otherwise become part of the
            // last byte's token.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ++lineNumber_;
            readLine(line);
            // For a last line without '\n' this is one past the size, which ends the loop as well.
            start = end + 1;
        }
        // No header follows the last function to close it.
        finishFunction();
        if (functions_.empty())
            throw cDescriptionError(place(lineNumber_ == 0 ? 1 : lineNumber_),
                                    "the dump holds no function with its config space");
        return std::move(functions_);
    }

private:
    static std::string place(unsigned line) { return "line " + std::to_string(line); }
    [[noreturn]] void fail(const std::string& what) const {
        throw cDescriptionError(place(lineNumber_), what);
    }

    void readLine(const std::string& line) {
        const std::size_t digits = leadingHexDigits(line);
        // Indented text starts with a tab or blank, so it has no leading digits and is skipped
        // here.
        if (digits == 0 || digits >= line.size() || line[digits] != ':') return;
        // "OO: xx ..." is a hex line; "BB:DD.F" and "DDDD:BB:DD.F" begin with a digit after it.
        if (digits + 1 == line.size() || line[digits + 1] == ' ') {
            readHexLine(line, digits);
        } else {
            readHeader(line, digits);
        }
    }

    void readHeader(const std::string& line, std::size_t digits) {
        std::size_t at = 0;
        long domain = 0;
        if (digits == 4) {
            domain = hexNumber(line, 0, 4);
            // Skips "DDDD:". In "0000:00:1f.3" the bus is then at 5, the device at 8 and the
            // function at 11; without a domain they are at 0, 3 and 6.
            at = 5;
        } else if (digits != 2) {
            return;
        }
        const long bus = hexNumber(line, at, 2);
        const long device = hexNumber(line, at + 3, 2);
        const long function = hexNumber(line, at + 6, 1);
        const std::size_t end = at + 7;
        // The order of the tests matters: a function digit that was read proves that the line
        // reaches at + 6, so the separators can be indexed after it.
        if (bus < 0 || device < 0 || function < 0 || line[at + 2] != ':' || line[at + 5] != '.' ||
            (end < line.size() && line[end] != ' '))
            return;  // not a function's address: text of some other kind
        // Two hex digits can say up to ff, but a PCI device number has five bits and a function
        // number three.
        if (device > 0x1f || function > 7)
            fail("\"" + line.substr(0, end) +
                 "\" is no function address (device 00-1f, function 0-7)");
        // Must come before current_ is replaced below, or the previous function would be lost.
        finishFunction();
        sDumpedFunction next;
        next.line = lineNumber_;
        next.domain = static_cast<unsigned>(domain);
        next.bus = static_cast<unsigned>(bus);
        next.device = static_cast<unsigned>(device);
        next.function = static_cast<unsigned>(function);
        const auto key = std::make_tuple(next.domain, next.bus, next.device, next.function);
        // emplace() leaves an existing entry alone, so for a repeated address `seen` still holds
        // the line of the first header.
        const auto [seen, fresh] = headerLines_.emplace(key, lineNumber_);
        if (!fresh)
            fail(addressText(next.domain, next.bus, next.device, next.function) +
                 " is in the dump twice (first on line " + std::to_string(seen->second) + ")");
        current_ = std::move(next);
        inFunction_ = true;
    }

    void readHexLine(const std::string& line, std::size_t digits) {
        if (!inFunction_) fail("a hex line before any function header");
        // The number of bytes held is also the next offset: after four hex lines it is 64, so the
        // fifth must begin with "40:".
        const std::size_t expected = current_.config.size();
        if (expected == kLargestConfigSpace)
            fail("more than " + std::to_string(kLargestConfigSpace) + " bytes of config space");
        const std::string shown = abbreviated(line.substr(0, digits));
        const std::optional<std::size_t> offset = configOffset(line, digits);
        if (!offset)
            fail("offset " + shown + " lies beyond the " + std::to_string(kLargestConfigSpace) +
                 " bytes of any config space");
        // An exact match rules out gaps, repeated lines and lines out of order at once.
        if (*offset != expected)
            fail("offset " + shown + " where " + hexText(expected) +
                 " was expected (hex lines run in order without gaps)");
        std::size_t at = digits + 1;
        std::size_t count = 0;
        std::string bytes;
        while (at < line.size()) {
            if (line[at] == ' ' || line[at] == '\t') {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
            const std::string token = line.substr(at, end - at);
            // A token of any other length, such as "8" or "8086", counts as a bad byte too.
            const long value = token.size() == 2 ? hexNumber(token, 0, 2) : -1;
            if (value < 0) fail("bad byte \"" + abbreviated(token) + "\"");
            bytes.push_back(static_cast<char>(value));
            ++count;
            at = end;
        }
        if (count != kBytesPerLine)
            fail("a hex line holds 16 bytes, this one " + std::to_string(count));
        // Appended only when the whole line has proved good, so the size stays a multiple of 16.
        current_.config += bytes;
    }

    // The function read so far goes to the list, once its config space is whole.
    void finishFunction() {
        if (!inFunction_) return;
        inFunction_ = false;
        const std::string name =
            addressText(current_.domain, current_.bus, current_.device, current_.function);
        const std::size_t size = current_.config.size();
        // Errors found at closing name the function's header line, as the current line may already
        // belong to the next function.
        if (size == 0) throw cDescriptionError(place(current_.line), name + " has no hex lines");
        if (size != 64 && size != 256 && size != kLargestConfigSpace)
            throw cDescriptionError(place(current_.line),
                                    name + " has " + std::to_string(size) +
                                        " bytes of config space, where a dump holds 64, 256 or "
                                        "4096");
        // current_ is left moved from; inFunction_ is false by now, which keeps hex lines away
        // until a header assigns a new one.
        functions_.push_back(std::move(current_));
    }

    unsigned lineNumber_ = 0;
    bool inFunction_ = false;
    sDumpedFunction current_;
    std::vector<sDumpedFunction> functions_;
    // Kept for the whole dump, so that a repeat is found even with other functions in between.
    std::map<std::tuple<unsigned, unsigned, unsigned, unsigned>, unsigned> headerLines_;
};

}  // namespace

std::vector<sDumpedFunction> parseLspciDump(const std::string& text) {
    return cDumpParser().parse(text);
}

}  // namespace qorsim
