/*
 * Keeps a status code together with a growable JSON text. setError, setLocation, takeFrom and
 * copyFrom call setCode first and leave the description alone when it refuses; assign alone
 * bypasses that rule. Text is written by writeText or by the in-place appends, both of which keep
 * the zero run and the sentinel intact. Buffers grow and are freed through the reallocate pointer,
 * so a status can bring its own buffer manager.
 */
#include "error/zuerrStatus.h"

#include "error/zuerrDescriptionWriter.h"

#include <cstdlib>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace zuerr {
namespace {

constexpr std::uint32_t kMinimumBuffer = 512;
const char kEmptyObject[] = "{}";

// Writes `text` into the buffer and restores the zero run and the sentinel behind it.
void writeText(char* buffer, std::uint32_t capacity, const char* text, std::size_t length) {
    // Needs length + 2 <= capacity, for the NUL and the sentinel. memmove allows text to lie
    // inside the buffer itself, as when a status is given its own description.
    std::memmove(buffer, text, length);
    std::memset(buffer + length, 0, capacity - 1 - length);
    buffer[capacity - 1] = 'J';
}

std::uint32_t bufferSizeFor(std::uint32_t size) {
    // Doubling turns 600 into 1024. A size above 2^31 would shift capacity to 0 and never end the
    // loop, so the caller's sign check has to come first.
    std::uint32_t capacity = kMinimumBuffer;
    while (capacity < size) capacity <<= 1;
    return capacity;
}

}  // namespace

bool reallocDescription(Status& status, std::uint32_t size) {
    if (size == 0) {
        std::free(status.description);
        status.description = nullptr;
        status.capacity = 0;
        return true;
    }
    if (size <= status.capacity) return true;
    if (static_cast<std::int32_t>(size) < 0) return false;

    const std::uint32_t capacity = bufferSizeFor(size);
    char* buffer = static_cast<char*>(std::malloc(capacity));
    // Returns before the old buffer is touched, so the text and its capacity stay valid.
    if (buffer == nullptr) return false;
    const char* old = status.description ? status.description : kEmptyObject;
    writeText(buffer, capacity, old, std::strlen(old));
    std::free(status.description);
    status.description = buffer;
    status.capacity = capacity;
    return true;
}

Status::~Status() {
    if (description != nullptr) reallocate(*this, 0);
}

bool Status::setCode(std::int32_t newCode) {
    // From 0 any nonzero code is taken, from 3 only a negative one, and from -5 none, so the first
    // error stays.
    if (!replacesCode(code, newCode)) return false;
    code = newCode;
    if (description != nullptr) writeText(description, capacity, kEmptyObject, 2);
    return true;
}

bool Status::copyText(const char* text) {
    if (text == nullptr) text = kEmptyObject;
    const std::size_t length = std::strlen(text);
    if (length > kMaxDescriptionText) return false;
    // The null check covers a manager that reports success without supplying a buffer.
    if (!reallocate(*this, static_cast<std::uint32_t>(length + 2)) || description == nullptr) {
        return false;
    }
    writeText(description, capacity, text, length);
    return true;
}

char* Status::setDescription(const char* text) {
    return copyText(text) ? findClosingBrace(description) : nullptr;
}

char* Status::reserveDescription(std::uint32_t n) {
    if (n > kMaxDescriptionText) return nullptr;
    if (!reallocate(*this, n + 2) || description == nullptr) return nullptr;
    return findClosingBrace(description);
}

bool Status::appendMember(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return false;
    return appendGrowing(
        [&](char* position) { return zuerr::appendMember(position, name, value); });
}

bool Status::appendIntMember(const char* name, std::int64_t value) {
    if (name == nullptr) return false;
    return appendGrowing(
        [&](char* position) { return zuerr::appendIntMember(position, name, value); });
}

bool Status::appendObjectMember(const char* name, const Status& detail) {
    if (name == nullptr) return false;
    const char* json = detail.description ? detail.description : "{}";
    return appendGrowing(
        [&](char* position) { return zuerr::appendRawMember(position, name, json); });
}

template <class tAppend>
bool Status::appendGrowing(tAppend append) {
    // Only an object's closing brace takes members; anything else would grow for nothing.
    for (char* position = reserveDescription(0); position != nullptr && *position == '}';) {
        if (append(position) != nullptr) return true;
        // reserveDescription adds 2 and the default manager rounds up: 512 gives 1020, then 1022,
        // then 1024. The 64-bit product cannot wrap, and at a capacity of 2^31 it passes the limit
        // and ends the loop.
        const std::uint64_t doubled = std::uint64_t{capacity} * 2 - 4;
        if (doubled > kMaxDescriptionText) return false;
        // Growing may move the buffer, so the brace is located anew.
        position = reserveDescription(static_cast<std::uint32_t>(doubled));
    }
    return false;
}

bool Status::writeLocation(const SourceLocation& location, bool withConstant, bool* ok) {
    // A member that does not fit is left out; the code stays recorded either way.
    bool written = copyText(nullptr);
    if (withConstant && location.errorConstant != nullptr) {
        // The append stands before && so that it runs even after an earlier member failed.
        written = appendMember("error_constant", location.errorConstant) && written;
    }
    if (location.file != nullptr) written = appendMember("file", location.file) && written;
    written = appendIntMember("line", location.line) && written;
    if (location.component != nullptr) {
        written = appendMember("component", location.component) && written;
    }
    if (ok != nullptr) *ok = written;
    return true;
}

bool Status::setError(std::int32_t newCode, const SourceLocation& location, bool* ok) {
    // The return value tells whether the code was taken, ok whether the description is complete; a
    // refused code therefore leaves ok true.
    if (ok != nullptr) *ok = true;
    if (!setCode(newCode)) return false;
    return writeLocation(location, true, ok);
}

bool Status::setLocation(std::int32_t newCode, const SourceLocation& location, bool* ok) {
    if (ok != nullptr) *ok = true;
    if (!setCode(newCode)) return false;
    return writeLocation(location, false, ok);
}

bool Status::takeFrom(Status& other, bool* ok) {
    if (ok != nullptr) *ok = true;
    if (&other == this || !setCode(other.code)) return false;
    // A buffer changes hands only between statuses with the same manager, since the new owner will
    // free it with its own. The other status keeps its code but loses its text.
    if (reallocate == other.reallocate) {
        if (description != nullptr) reallocate(*this, 0);
        description = other.description;
        capacity = other.capacity;
        other.description = nullptr;
        other.capacity = 0;
    } else if (other.description != nullptr && !copyText(other.description)) {
        if (ok != nullptr) *ok = false;
    }
    return true;
}

bool Status::copyFrom(const Status& other, bool* ok) {
    if (ok != nullptr) *ok = true;
    if (&other == this || !setCode(other.code)) return false;
    if (other.description != nullptr && !copyText(other.description)) {
        if (ok != nullptr) *ok = false;
    }
    return true;
}

bool Status::assign(const Status& other) {
    if (&other == this) return true;
    bool copied = true;
    if (other.description != nullptr) {
        copied = copyText(other.description);
    } else if (description != nullptr) {
        reallocate(*this, 0);
    }
    // Set without setCode, so that even an error can be overwritten, by 0 too.
    code = other.code;
    return copied;
}

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE
