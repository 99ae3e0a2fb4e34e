#include "humanText.h"

#include "utf8Text.h"

namespace qorls {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";
constexpr char kHexDigits[] = "0123456789abcdef";

// The code point of the well-formed sequence of `length` bytes at `at`.
char32_t codePoint(const std::string& bytes, std::size_t at, std::size_t length) {
    const auto byte = [&bytes](std::size_t index) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[index]));
    };
    if (length == 1) return byte(at);
    static constexpr char32_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t value = byte(at) & kLeadBits[length];
    for (std::size_t next = 1; next < length; ++next)
        value = (value << 6) | (byte(at + next) & 0x3F);
    return value;
}

// The characters beyond ASCII that are not shown as themselves: the C1 controls, which a
// terminal may obey, and the characters that reorder or break what follows them.
bool escapedBeyondAscii(char32_t character) {
    return (character >= 0x80 && character <= 0x9F) || character == 0x061C || character == 0x200E ||
           character == 0x200F || (character >= 0x2028 && character <= 0x202E) ||
           (character >= 0x2066 && character <= 0x2069);
}

void appendHex(std::string& text, char32_t value, int digits) {
    for (int digit = digits - 1; digit >= 0; --digit)
        text += kHexDigits[(value >> (4 * digit)) & 0xF];
}

// The escape of an ASCII character, or nullptr for one that is shown as itself.
const char* asciiEscape(char character) {
    switch (character) {
    case '\\': return "\\\\";
    case '\x1B': return "\\e";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\b': return "\\b";
    case '\a': return "\\a";
    default: return nullptr;
    }
}

}  // namespace

std::string humanText(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes, at);
        if (length == 0) {
            text += kReplacement;
            ++at;
            continue;
        }
        const char32_t character = codePoint(bytes, at, length);
        if (const char* escape = length == 1 ? asciiEscape(bytes[at]) : nullptr) {
            text += escape;
        } else if (character < 0x20 || character == 0x7F) {
            text += "\\x";
            appendHex(text, character, 2);
        } else if (escapedBeyondAscii(character)) {
            text += "\\u";
            appendHex(text, character, 4);
        } else {
            text.append(bytes, at, length);
        }
        at += length;
    }
    return text;
}

std::size_t displayWidth(const std::string& text) {
    std::size_t width = 0;
    for (const char byte : text)
        if ((static_cast<unsigned char>(byte) & 0xC0u) != 0x80u) ++width;
    return width;
}

}  // namespace qorls
