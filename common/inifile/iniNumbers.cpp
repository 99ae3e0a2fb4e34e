// The INI engine's number getters: strict decimal reading of a stored value, independent of the
// process locale.
#include "inifile/iniInternal.h"

#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {
namespace {

enum class NumberText { Blank, Number, Invalid };

// Optional white space, at most one sign, one or more decimal digits, optional white space and
// nothing else; the magnitude must not exceed 4294967295. Empty or blank text is Blank.
// Hexadecimal and octal forms are refused: "0x10" by the grammar, and the octal form of C (a 0
// followed by further digits, as "010" or "00") explicitly, so that no reader could take 010 for
// 8; a lone "0" (with or without sign) is the number zero.
NumberText readDecimal(const char* text, bool* negative, std::uint32_t* magnitude) {
    const char* p = text;
    while (isBlank(*p)) ++p;
    if (*p == '\0') return NumberText::Blank;
    *negative = false;
    if (*p == '+' || *p == '-') {
        *negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') return NumberText::Invalid;
    if (p[0] == '0' && p[1] >= '0' && p[1] <= '9') return NumberText::Invalid;  // octal form
    std::uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        if (value > UINT32_MAX) return NumberText::Invalid;
    }
    while (isBlank(*p)) ++p;
    if (*p != '\0') return NumberText::Invalid;
    *magnitude = static_cast<std::uint32_t>(value);
    return NumberText::Number;
}

// 1 with sign and magnitude of the key's number; 0 when the key is missing or blank;
// `notANumber` when its value is no decimal number of 32 bits.
int readKeyNumber(tIniDoc* doc, const char* section, const char* key, int notANumber,
                  bool* negative, std::uint32_t* magnitude) {
    const char* text = nullptr;
    if (ini_getValue(doc, section, key, &text) != 1) return 0;
    switch (readDecimal(text, negative, magnitude)) {
    case NumberText::Blank: return 0;
    case NumberText::Invalid: return notANumber;
    case NumberText::Number: break;
    }
    return 1;
}

}  // namespace
}  // namespace nIniEngine

using namespace nIniEngine;

int ini_getU32(tIniDoc* doc, const char* section, const char* key, std::uint32_t* value) {
    bool negative = false;
    std::uint32_t magnitude = 0;
    const int result = readKeyNumber(doc, section, key, kIniErrNotU32, &negative, &magnitude);
    if (result != 1) return result;
    if (negative) return kIniErrNotU32;  // also "-0"
    if (value != nullptr) *value = magnitude;
    return 1;
}

int ini_getI32(tIniDoc* doc, const char* section, const char* key, std::int32_t* value) {
    bool negative = false;
    std::uint32_t magnitude = 0;
    const int result = readKeyNumber(doc, section, key, kIniErrNotI32, &negative, &magnitude);
    if (result != 1) return result;
    const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
    if (magnitude > limit) return kIniErrNotI32;
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value != nullptr) *value = static_cast<std::int32_t>(signedValue);
    return 1;
}

}  // namespace ZUQOR_NAMESPACE
