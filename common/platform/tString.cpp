/*
 * Keeps text in a buffer that grows on demand. Assigning and appending reserve room first and
 * write only when that succeeded, so a shortage leaves the old text whole. The overloads differ in
 * the kind of status they report into; grow() knows neither and just answers whether the room is
 * there.
 */
#include "platform/tString.h"

#include "error/zuerrCodes.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {
namespace {

constexpr const char kSource[] = "Allocator";

bool shortage(tStatus* status, int line) {
    if (status != nullptr) {
        status->record(zuerr::kZuPemoErrMemoryFull, ZUQOR_COMPONENT, kSource, line);
    }
    return false;
}

bool shortage(zuerr::Status& status, int line) {
    status.setError(zuerr::kZuPemoErrMemoryFull,
                    {kSource, line, ZUQOR_COMPONENT, zuerr::kMemoryFullConstant});
    return false;
}

}  // namespace

tString::~tString() { delete[] mBytes; }

bool tString::grow(std::size_t length) {
    // A fresh string has no buffer, so even length 0 allocates here; after a true result mBytes
    // can be written to.
    if (length <= mCapacity && mBytes != nullptr) return true;
    // For example, a first request for 10 gives 127, a later one for 128 gives 127 + 63 = 190.
    const std::size_t capacity = std::max({length, kMinimumCapacity, mCapacity + mCapacity / 2});
    // One more byte for the NUL would wrap the size to 0.
    if (capacity == SIZE_MAX) return false;
    char* bytes = new (std::nothrow) char[capacity + 1];
    if (bytes == nullptr) return false;
    // c_str() yields "" while there is no buffer, so the same copy carries the NUL over in both
    // cases.
    std::memcpy(bytes, c_str(), mLength + 1);
    delete[] mBytes;
    mBytes = bytes;
    mCapacity = capacity;
    return true;
}

bool tString::reserve(std::size_t length, tStatus* status) {
    if (holdsError(status)) return false;
    return grow(length) || shortage(status, __LINE__);
}

bool tString::reserve(std::size_t length, zuerr::Status& status) {
    if (status.code < 0) return false;
    return grow(length) || shortage(status, __LINE__);
}

bool tString::assign(const char* text, std::size_t length, tStatus* status) {
    if (!reserve(length, status)) return false;
    std::memmove(mBytes, text, length);
    mBytes[length] = '\0';
    mLength = length;
    return true;
}

bool tString::assign(const char* text, std::size_t length, zuerr::Status& status) {
    if (!reserve(length, status)) return false;
    std::memmove(mBytes, text, length);
    mBytes[length] = '\0';
    mLength = length;
    return true;
}

bool tString::append(const char* text, std::size_t length, tStatus* status) {
    // Compared by subtraction because the sum itself could wrap; passing leaves room for the NUL
    // as well.
    if (length > SIZE_MAX - 1 - mLength) return shortage(status, __LINE__);
    if (!reserve(mLength + length, status)) return false;
    std::memmove(mBytes + mLength, text, length);
    mLength += length;
    mBytes[mLength] = '\0';
    return true;
}

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE
