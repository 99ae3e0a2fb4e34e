// The description reader over arbitrary text: it must stay inside the text, and what it decodes
// must fit in the room it promises.
#include "error/zuerrDescriptionReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zuerr = ZUQOR_NAMESPACE::zuerr;

namespace {

// abort() also works in builds with NDEBUG, where assert() would vanish, and libFuzzer reports it
// as a crash.
void check(bool condition) {
    if (!condition) std::abort();
}

void readString(const char* value, const char* end) {
    std::size_t length = 0;
    const char* raw = zuerr::readStringValue(value, "", &length);
    // The fallback "" lies outside the text, so an empty result must return before the range
    // check.
    if (raw == nullptr || raw[0] == '\0') return;
    check(raw >= value && raw + length <= end);
    // Filled with 'x', so a NUL found afterwards was written by decodeString, within length + 1
    // bytes.
    std::vector<char> decoded(length + 1, 'x');
    zuerr::decodeString(raw, length, decoded.data());
    check(std::memchr(decoded.data(), '\0', decoded.size()) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* begin = text.c_str();
    // The text ends at its first NUL: five input bytes with a NUL at index 2 give `end` = begin +
    // 2.
    const char* end = begin + std::strlen(begin);

    zuerr::DescriptionParseError error;
    const char* behind = zuerr::skipValue(begin, &error);
    if (behind != nullptr) {
        check(behind >= begin && behind <= end);
    } else {
        check(error.kind != zuerr::DescriptionError::None);
        check(error.position >= begin && error.position <= end);
    }

    for (const char* name : {"file", "line", "component", "error_constant", "Message", ""}) {
        const char* value = zuerr::findMember(begin, name);
        if (value == nullptr) continue;
        check(value >= begin && value <= end);
        readString(value, end);
        zuerr::readIntValue(value, -1);
    }
    // The readers also start on the raw input, which need not be the value of a member.
    readString(begin, end);
    zuerr::readIntValue(begin, 0);
    return 0;
}
