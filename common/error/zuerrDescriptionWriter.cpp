/*
 * Splices escaped members into a JSON object inside a caller's buffer, without allocating. The
 * append functions measure their value first, then hand insertMember a callback that writes
 * exactly that many bytes. insertMember opens the gap in front of the closing brace, taking the
 * room from the zero bytes behind the text, so the buffer must end in a nonzero sentinel.
 * findClosingBrace supplies the first position of a chain.
 */
#include "error/zuerrDescriptionWriter.h"

#include "error/zuerrDescriptionReader.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace zuerr {
namespace {

const char kHexDigits[] = "0123456789abcdef";

// The two-character escape of `byte`, or 0 when it has none.
char shortEscape(unsigned char byte) {
    switch (byte) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    case '"': return '"';
    case '\\': return '\\';
    default: return 0;
    }
}

bool needsUnicodeEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

char* writeEscaped(char* out, const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (char letter = shortEscape(*p)) {
            *out++ = '\\';
            *out++ = letter;
        } else if (needsUnicodeEscape(*p)) {
            *out++ = '\\';
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = kHexDigits[*p >> 4];
            *out++ = kHexDigits[*p & 0xF];
        } else {
            *out++ = static_cast<char>(*p);
        }
    }
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// True when nothing but whitespace lies between the opening brace and `position`.
bool objectIsEmpty(const char* position) {
    // The scan needs no lower bound, because the object's opening brace stops it at the latest.
    const char* p = position - 1;
    while (isBlank(*p)) --p;
    return *p == '{';
}

// Zero bytes between the text's NUL and the sentinel.
std::size_t freeRoom(const char* end) {
    // A 512-byte buffer holding {} has its NUL at index 2 and the sentinel at 511, which leaves
    // 508 bytes.
    const char* p = end + 1;
    while (*p == '\0') ++p;
    return static_cast<std::size_t>(p - (end + 1));
}

// Inserts `"name":` followed by `valueLength` bytes that `writeValue` produces.
template <class tWriteValue>
char* insertMember(char* position, const char* name, std::size_t valueLength,
                   tWriteValue writeValue) {
    if (position == nullptr || name == nullptr || *position != '}') return nullptr;
    const bool comma = !objectIsEmpty(position);
    // The 3 covers two quotes and the colon. Adding b with value 2 to {"a":1} takes 1 + 3 + 1 + 1
    // = 6 bytes, for ,"b":2 in front of the brace.
    const std::size_t room = escapedLength(name) + 3 + valueLength + (comma ? 1 : 0);
    char* end = position + std::strlen(position);
    if (freeRoom(end) < room) return nullptr;

    // Shifts the brace, any whitespace behind it and the NUL. This follows the room check, so a
    // refusal leaves the text untouched.
    std::memmove(position + room, position, static_cast<std::size_t>(end - position) + 1);
    char* out = position;
    if (comma) *out++ = ',';
    *out++ = '"';
    out = writeEscaped(out, name);
    *out++ = '"';
    *out++ = ':';
    writeValue(out);
    return position + room;
}

}  // namespace

char* appendRawMember(char* position, const char* name, const char* json) {
    if (json == nullptr) return nullptr;
    const std::size_t length = std::strlen(json);
    return insertMember(position, name, length, [&](char* out) { std::memcpy(out, json, length); });
}

std::size_t escapedLength(const char* text) {
    std::size_t length = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        length += shortEscape(*p) ? 2 : needsUnicodeEscape(*p) ? 6 : 1;
    }
    return length;
}

char* appendMember(char* position, const char* name, const char* value) {
    if (value == nullptr) return nullptr;
    return insertMember(position, name, escapedLength(value) + 2, [&](char* out) {
        *out++ = '"';
        out = writeEscaped(out, value);
        *out = '"';
    });
}

char* appendIntMember(char* position, const char* name, std::int64_t value) {
    // The longest int64 text has 20 characters with its sign, so it fits with the NUL.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%" PRId64, value);
    return appendRawMember(position, name, digits);
}

char* appendUnsignedMember(char* position, const char* name, std::uint64_t value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%" PRIu64, value);
    return appendRawMember(position, name, digits);
}

char* findClosingBrace(char* text) {
    if (text == nullptr) return nullptr;
    const char* start = text;
    while (isBlank(*start)) ++start;
    if (*start != '{' && *start != '[') return nullptr;
    const char* behind = skipValue(start);
    if (behind == nullptr) return nullptr;
    for (const char* rest = behind; *rest != '\0'; ++rest) {
        if (!isBlank(*rest)) return nullptr;
    }
    // skipValue stops one past the closing bracket. Counting from text gives a writable pointer to
    // it. For an array that is ], which insertMember refuses.
    return text + (behind - 1 - text);
}

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE
