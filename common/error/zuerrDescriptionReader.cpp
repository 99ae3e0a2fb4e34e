// Reading works on the NUL-terminated text in place: every scan looks at one byte at a time and
// stops at the first NUL, so no read goes past the terminator.
//
// Error positions: an error is reported at the first byte after which the text can no longer be
// a value, e.g. the bad escape letter, the first non-hexadecimal digit of a \u escape, the closing
// bracket behind a trailing comma, or the NUL itself for an unexpected end.
#include "error/zuerrDescriptionReader.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ZUQOR_NAMESPACE {
namespace zuerr {

namespace {

// Nesting limit of skipValue. Containers are tracked in a bit stack on the stack frame instead
// of by recursion; 512 levels is far more than any description uses and costs 64 bytes. The
// opening bracket that would exceed it is reported as ValueExpected.
constexpr int kMaxDepth = 512;
constexpr int kDepthWordBits = 64;

// Longest number text copied for the C library conversions, without the NUL.
constexpr std::size_t kMaxNumberCopy = 63;

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

const char* fail(DescriptionParseError* error, DescriptionError kind, const char* position) {
    if (error != nullptr) {
        error->kind = kind;
        error->position = position;
    }
    return nullptr;
}

// The NUL always means the text ended too early, whatever else was expected there.
const char* failAt(DescriptionParseError* error, DescriptionError kind, const char* position) {
    return fail(error, *position == '\0' ? DescriptionError::UnexpectedEnd : kind, position);
}

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

const char* skipWhitespace(const char* p) {
    while (isWhitespace(*p)) {
        ++p;
    }
    return p;
}

// Returns the decoded byte of a one-letter escape, or -1 for a letter outside the list.
int simpleEscape(char letter) {
    switch (letter) {
    case '"': return '"';
    case '/': return '/';
    case '\\': return '\\';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return -1;
    }
}

// `p` is at the opening quote; returns the position behind the closing quote.
const char* scanString(const char* p, DescriptionParseError* error) {
    const char* q = p + 1;
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(*q);
        if (c == '"') {
            return q + 1;
        }
        if (c < 0x20) {
            return failAt(error, DescriptionError::StringMalformed, q);
        }
        if (c != '\\') {
            ++q;
            continue;
        }
        const char* letter = q + 1;
        if (*letter == 'u') {
            // Checking digit by digit stops at a NUL before looking at the next byte.
            for (int i = 1; i <= 4; ++i) {
                if (hexValue(letter[i]) < 0) {
                    return failAt(error, DescriptionError::StringMalformed, letter + i);
                }
            }
            q = letter + 5;
        } else if (simpleEscape(*letter) >= 0) {
            q = letter + 1;
        } else {
            return failAt(error, DescriptionError::StringMalformed, letter);
        }
    }
}

const char* scanDigits(const char* p, DescriptionParseError* error) {
    if (!isDigit(*p)) {
        return failAt(error, DescriptionError::ValueExpected, p);
    }
    while (isDigit(*p)) {
        ++p;
    }
    return p;
}

// Optional minus, digits, optional fraction, optional exponent. Leading zeros are accepted
// because readIntValue gives them their octal meaning. A full stop or exponent letter commits
// to its part, so "1." is malformed rather than the number 1 followed by a full stop.
const char* scanNumber(const char* p, DescriptionParseError* error) {
    if (*p == '-') {
        ++p;
    }
    p = scanDigits(p, error);
    if (p != nullptr && *p == '.') {
        p = scanDigits(p + 1, error);
    }
    if (p != nullptr && (*p == 'e' || *p == 'E')) {
        ++p;
        if (*p == '+' || *p == '-') {
            ++p;
        }
        p = scanDigits(p, error);
    }
    return p;
}

const char* scanLiteral(const char* p, const char* word, DescriptionParseError* error) {
    for (; *word != '\0'; ++p, ++word) {
        if (*p != *word) {
            return failAt(error, DescriptionError::ValueExpected, p);
        }
    }
    return p;
}

// Skips a string, number or literal at `p`; containers are handled by skipValue itself.
const char* scanScalar(const char* p, DescriptionParseError* error) {
    switch (*p) {
    case '"': return scanString(p, error);
    case 't': return scanLiteral(p, "true", error);
    case 'f': return scanLiteral(p, "false", error);
    case 'n': return scanLiteral(p, "null", error);
    default:
        if (*p == '-' || isDigit(*p)) {
            return scanNumber(p, error);
        }
        return failAt(error, DescriptionError::ValueExpected, p);
    }
}

// Reads four hexadecimal digits in [p, end).
bool readHex4(const char* p, const char* end, unsigned* value) {
    if (end - p < 4) {
        return false;
    }
    unsigned result = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(p[i]);
        if (digit < 0) {
            return false;
        }
        result = (result << 4) | static_cast<unsigned>(digit);
    }
    *value = result;
    return true;
}

std::size_t encodeUtf8(unsigned codePoint, char* out) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// Decodes one byte or escape of [p, end) into `out` and advances `p`. Writes at most 4 bytes and
// never more than it consumes: a \u escape takes 6 bytes for at most 3, a pair 12 for 4. Anything
// that is not a complete escape leaves the backslash as a plain byte.
std::size_t decodeNext(const char*& p, const char* end, char* out) {
    if (*p != '\\' || end - p < 2) {
        out[0] = *p++;
        return 1;
    }
    const int simple = simpleEscape(p[1]);
    if (simple >= 0) {
        out[0] = static_cast<char>(simple);
        p += 2;
        return 1;
    }
    unsigned codePoint = 0;
    if (p[1] != 'u' || !readHex4(p + 2, end, &codePoint)) {
        out[0] = *p++;
        return 1;
    }
    p += 6;
    unsigned low = 0;
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u' &&
        readHex4(p + 2, end, &low) && low >= 0xDC00 && low <= 0xDFFF) {
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        p += 6;
    }
    return encodeUtf8(codePoint, out);
}

// Compares the raw name [raw, end) decoded with `name`, without a decoded copy.
bool nameEquals(const char* raw, const char* end, const char* name) {
    char decoded[4];
    while (raw < end) {
        const std::size_t count = decodeNext(raw, end, decoded);
        for (std::size_t i = 0; i < count; ++i, ++name) {
            if (*name == '\0' || *name != decoded[i]) {
                return false;
            }
        }
    }
    return *name == '\0';
}

std::int32_t clampToInt32(long long value) {
    if (value > kInt32Max) {
        return kInt32Max;
    }
    if (value < kInt32Min) {
        return kInt32Min;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t truncateToInt32(double value) {
    if (value >= static_cast<double>(kInt32Max)) {
        return kInt32Max;
    }
    if (value <= static_cast<double>(kInt32Min)) {
        return kInt32Min;
    }
    return static_cast<std::int32_t>(value);
}

// Integer digits in [p, end), optionally behind a minus. Redundant leading zeros are dropped
// before the bounded copy so that a long run of them cannot push the digits out of it; one zero
// stays to keep the octal meaning. Whatever is cut off after that is far out of range anyway.
std::int32_t convertInteger(const char* p, const char* end) {
    char copy[kMaxNumberCopy + 1];
    std::size_t used = 0;
    if (*p == '-') {
        copy[used++] = *p++;
    }
    if (*p == '0') {
        copy[used++] = '0';
        while (p < end && *p == '0') {
            ++p;
        }
    }
    while (p < end && used < kMaxNumberCopy) {
        copy[used++] = *p++;
    }
    copy[used] = '\0';
    return clampToInt32(std::strtoll(copy, nullptr, 0));
}

bool localeUsesDecimalComma() {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    return std::strchr(probe, ',') != nullptr;
}

// Numbers with a fraction or an exponent. strtod follows the locale's decimal separator, so the
// full stop is turned into a comma where the locale expects one.
std::int32_t convertFloating(const char* p, const char* end) {
    char copy[kMaxNumberCopy + 1];
    std::size_t used = 0;
    while (p < end && used < kMaxNumberCopy) {
        copy[used++] = *p++;
    }
    copy[used] = '\0';
    if (localeUsesDecimalComma()) {
        char* stop = std::strchr(copy, '.');
        if (stop != nullptr) {
            *stop = ',';
        }
    }
    return truncateToInt32(std::strtod(copy, nullptr));
}

}  // namespace

const char* skipValue(const char* value, DescriptionParseError* error) {
    if (error != nullptr) {
        *error = DescriptionParseError{};
    }
    if (value == nullptr) {
        return fail(error, DescriptionError::ValueExpected, nullptr);
    }
    // Bit n is set when the container at depth n is an object.
    std::uint64_t objectBits[kMaxDepth / kDepthWordBits] = {};
    int depth = 0;
    bool expectName = false;
    const char* p = value;
    for (;;) {
        p = skipWhitespace(p);
        if (expectName) {
            if (*p != '"') {
                return failAt(error, DescriptionError::ValueExpected, p);
            }
            p = scanString(p, error);
            if (p == nullptr) {
                return nullptr;
            }
            p = skipWhitespace(p);
            if (*p != ':') {
                return failAt(error, DescriptionError::ColonExpected, p);
            }
            // expectName is set afresh before it is read again.
            p = skipWhitespace(p + 1);
        }

        if (*p == '{' || *p == '[') {
            if (depth == kMaxDepth) {
                return fail(error, DescriptionError::ValueExpected, p);
            }
            const bool isObject = *p == '{';
            const std::uint64_t bit = std::uint64_t{1} << (depth % kDepthWordBits);
            std::uint64_t& word = objectBits[depth / kDepthWordBits];
            word = isObject ? (word | bit) : (word & ~bit);
            p = skipWhitespace(p + 1);
            if (*p != (isObject ? '}' : ']')) {
                ++depth;
                expectName = isObject;
                continue;
            }
            ++p;
        } else {
            p = scanScalar(p, error);
            if (p == nullptr) {
                return nullptr;
            }
        }

        // Behind a complete value: close finished containers, then go on with the next element.
        for (;;) {
            if (depth == 0) {
                return p;
            }
            const int top = depth - 1;
            const bool isObject = (objectBits[top / kDepthWordBits] >> (top % kDepthWordBits)) & 1u;
            const char close = isObject ? '}' : ']';
            p = skipWhitespace(p);
            if (*p == close) {
                ++p;
                --depth;
                continue;
            }
            if (*p != ',') {
                return failAt(error, DescriptionError::CommaExpected, p);
            }
            p = skipWhitespace(p + 1);
            if (*p == close) {
                return fail(error, DescriptionError::TrailingComma, p);
            }
            expectName = isObject;
            break;
        }
    }
}

const char* findMember(const char* object, const char* name) {
    if (object == nullptr || name == nullptr) {
        return nullptr;
    }
    const char* p = skipWhitespace(object);
    // Validating the whole object first keeps the walk below free of error checks.
    if (*p != '{' || skipValue(p) == nullptr) {
        return nullptr;
    }
    p = skipWhitespace(p + 1);
    while (*p == '"') {
        const char* nameEnd = scanString(p, nullptr);
        const bool matches = nameEquals(p + 1, nameEnd - 1, name);
        const char* member = skipWhitespace(skipWhitespace(nameEnd) + 1);
        if (matches) {
            return member;
        }
        p = skipWhitespace(skipValue(member));
        if (*p != ',') {
            break;
        }
        p = skipWhitespace(p + 1);
    }
    return nullptr;
}

const char* readStringValue(const char* value, const char* fallback, std::size_t* length) {
    if (value != nullptr) {
        const char* p = skipWhitespace(value);
        if (*p == '"') {
            const char* end = scanString(p, nullptr);
            if (end != nullptr) {
                if (length != nullptr) {
                    *length = static_cast<std::size_t>(end - p) - 2;
                }
                return p + 1;
            }
        }
    }
    if (length != nullptr) {
        *length = fallback != nullptr ? std::strlen(fallback) : 0;
    }
    return fallback;
}

std::int32_t readIntValue(const char* value, std::int32_t fallback) {
    if (value == nullptr) {
        return fallback;
    }
    const char* p = skipWhitespace(value);
    const char* end = scanNumber(p, nullptr);
    if (end == nullptr) {
        return fallback;
    }
    for (const char* q = p; q < end; ++q) {
        if (*q == '.' || *q == 'e' || *q == 'E') {
            return convertFloating(p, end);
        }
    }
    return convertInteger(p, end);
}

void decodeString(const char* raw, std::size_t length, char* output) {
    if (output == nullptr) {
        return;
    }
    if (raw != nullptr) {
        const char* end = raw + length;
        while (raw < end) {
            output += decodeNext(raw, end, output);
        }
    }
    *output = '\0';
}

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE
