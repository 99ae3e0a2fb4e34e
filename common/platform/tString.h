// The platform layer's string: bytes, capacity and length, always NUL-terminated. Growth reports a
// shortage into the status passed along instead of throwing.
#ifndef ZUQOR_COMMON_PLATFORM_TSTRING_H
#define ZUQOR_COMMON_PLATFORM_TSTRING_H

#include "error/tStatus.h"
#include "error/zuerrStatus.h"

#include <cstddef>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {

class tString {
public:
    // Smallest capacity of a grown string.
    static constexpr std::size_t kMinimumCapacity = 127;

    tString() = default;
    tString(const tString&) = delete;
    tString& operator=(const tString&) = delete;
    ~tString();

    const char* c_str() const { return mBytes ? mBytes : ""; }
    std::size_t length() const { return mLength; }
    std::size_t capacity() const { return mCapacity; }

    // Each returns false, leaving the text as it was, when the status already holds an error or
    // the memory cannot be had (-52000, source "Allocator").
    bool assign(const char* text, std::size_t length, tStatus* status);
    bool assign(const char* text, std::size_t length, zuerr::Status& status);
    bool append(const char* text, std::size_t length, tStatus* status);
    // Room for `length` bytes and the NUL: the capacity becomes the largest of `length`,
    // kMinimumCapacity and one and a half times the old capacity.
    bool reserve(std::size_t length, tStatus* status);
    bool reserve(std::size_t length, zuerr::Status& status);

private:
    bool grow(std::size_t length);

    char* mBytes = nullptr;
    std::size_t mCapacity = 0;  // bytes of text the buffer holds, not counting the NUL
    std::size_t mLength = 0;
};

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE

#endif
