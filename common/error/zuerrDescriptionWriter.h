// Writes members into the JSON object of a description buffer, in place. Each append inserts the
// member before the object's closing brace and returns the new position of that brace, so
// appends chain; null means the member did not fit before the sentinel and nothing changed.
#ifndef ZUQOR_COMMON_ERROR_ZUERRDESCRIPTIONWRITER_H
#define ZUQOR_COMMON_ERROR_ZUERRDESCRIPTIONWRITER_H

#include "zuqorDeliverable.h"

#include <cstddef>
#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace zuerr {

char* appendMember(char* position, const char* name, const char* value);
char* appendIntMember(char* position, const char* name, std::int64_t value);
char* appendUnsignedMember(char* position, const char* name, std::uint64_t value);
// Appends a member whose value is the JSON text `json`, written as it is: a nested object built
// in a description of its own, for example.
char* appendRawMember(char* position, const char* name, const char* json);

// The closing brace (or bracket) of the top-level object (or array) of `text`, or null when the
// text is not one well-formed object or array.
char* findClosingBrace(char* text);

// Length of `text` once escaped for a JSON string.
std::size_t escapedLength(const char* text);

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE

#endif
