// Reads the JSON text of a status description in place. Allocates nothing, never throws.
#ifndef ZUQOR_COMMON_ERROR_ZUERRDESCRIPTIONREADER_H
#define ZUQOR_COMMON_ERROR_ZUERRDESCRIPTIONREADER_H

#include "zuqorDeliverable.h"

#include <cstddef>
#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace zuerr {

enum class DescriptionError {
    None,
    ValueExpected,
    StringMalformed,  // raw control byte, unknown escape letter, short \u escape
    ColonExpected,
    CommaExpected,
    TrailingComma,  // a comma right before a closing bracket or brace
    UnexpectedEnd,
};

struct DescriptionParseError {
    DescriptionError kind = DescriptionError::None;
    const char* position = nullptr;
};

// Skips the value at `value` (leading whitespace included) and returns the position just behind
// it, or null with the error kind and position stored in `error` when one is given.
const char* skipValue(const char* value, DescriptionParseError* error = nullptr);

// Returns the position of the value of member `name` of the object at `object`, or null. Member
// names are compared after their escapes are decoded.
const char* findMember(const char* object, const char* name);

// Returns the raw contents (escapes still encoded) of the string value at `value` and stores
// their length; returns `fallback` and its length when the value is not a string.
const char* readStringValue(const char* value, const char* fallback, std::size_t* length);

// Returns the number at `value` as int32, or `fallback` when the value is not a number. Integers
// are read like "%i" (a leading 0 means octal); numbers with a fraction or an exponent are
// truncated toward zero whatever the decimal separator of the current locale.
std::int32_t readIntValue(const char* value, std::int32_t fallback);

// Decodes the raw string contents of `length` bytes into `output`, followed by a NUL. The output
// is never longer than the raw contents, so `length` + 1 bytes always suffice.
void decodeString(const char* raw, std::size_t length, char* output);

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE

#endif
