// A status code with a JSON description of where and why it was raised.
#ifndef ZUQOR_COMMON_ERROR_ZUERRSTATUS_H
#define ZUQOR_COMMON_ERROR_ZUERRSTATUS_H

#include "zuqorDeliverable.h"

#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace zuerr {

// Where an error was raised. `component` may be null.
struct SourceLocation {
    const char* file;
    std::int32_t line;
    const char* component;
    const char* errorConstant;
};

struct Status;

// Buffer manager of a description: size 0 frees, anything else grows to at least `size` bytes.
using ReallocateFunction = bool (*)(Status& status, std::uint32_t size);

// The default buffer manager. Grows to max(512, next power of two) and keeps the text.
bool reallocDescription(Status& status, std::uint32_t size);

// Longest description text a status accepts.
constexpr std::uint32_t kMaxDescriptionText = 2147483645u;

// Precedence rule of every code change: only a code on a success, or an error on a warning.
constexpr bool replacesCode(std::int64_t current, std::int64_t next) {
    return (next != 0 && current == 0) || (next < 0 && current > 0);
}

// A code and its description. The description is NUL-terminated JSON text followed by zero
// bytes up to the last byte of the buffer, the sentinel 'J'; appends use only the zero bytes.
// None of the operations throws; a want of memory leaves members out but never loses the code.
struct Status {
    std::int32_t code = 0;
    std::uint32_t capacity = 0;
    ReallocateFunction reallocate = reallocDescription;
    char* description = nullptr;

    Status() = default;
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    ~Status();

    // Applies the precedence rule; a replaced code resets an existing description to "{}".
    bool setCode(std::int32_t newCode);
    // setCode, then a fresh description with "error_constant", "file", "line", "component".
    bool setError(std::int32_t newCode, const SourceLocation& location, bool* ok = nullptr);
    // setError without the "error_constant" member.
    bool setLocation(std::int32_t newCode, const SourceLocation& location, bool* ok = nullptr);

    // Replaces the description with `text` ("{}" for null); returns the closing brace of the
    // top-level object or array, or null (also when the text is refused for its length).
    char* setDescription(const char* text);
    // Grows the buffer to at least n + 2 bytes; returns the closing brace of the top-level
    // object or array, or null.
    char* reserveDescription(std::uint32_t n);

    // Appends a member to the top-level object, doubling the buffer until it fits.
    bool appendMember(const char* name, const char* value);
    bool appendIntMember(const char* name, std::int64_t value);
    // Appends the description of `detail` as an object member: {"name":{...detail...}}.
    bool appendObjectMember(const char* name, const Status& detail);

    // Takes the other's code; when replaced, also its buffer (same buffer manager) or a copy.
    bool takeFrom(Status& other, bool* ok = nullptr);
    // Takes the other's code; when replaced, a copy of its text.
    bool copyFrom(const Status& other, bool* ok = nullptr);
    // Becomes a copy of the other, code included, without the precedence rule.
    bool assign(const Status& other);

private:
    bool copyText(const char* text);
    template <class tAppend>
    bool appendGrowing(tAppend append);
    bool writeLocation(const SourceLocation& location, bool withConstant, bool* ok);
};

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE

#endif
