// Reads one string member out of a status description in tests.
#ifndef ZUQOR_TESTS_SUPPORT_DESCRIPTIONMEMBER_H
#define ZUQOR_TESTS_SUPPORT_DESCRIPTIONMEMBER_H

#include "error/zuerrDescriptionReader.h"

#include <string>

namespace zuqorTest {

// The decoded string at `path` ("a" or "a/b" for a member of a nested object), or "<absent>".
inline std::string member(const char* description, const std::string& path) {
    namespace zuerr = ZUQOR_NAMESPACE::zuerr;
    const char* value = description;
    std::size_t start = 0;
    for (std::size_t slash; value != nullptr; start = slash + 1) {
        slash = path.find('/', start);
        value = zuerr::findMember(value, path.substr(start, slash - start).c_str());
        if (slash == std::string::npos) break;
    }
    if (value == nullptr) return "<absent>";
    std::size_t length = 0;
    const char* raw = zuerr::readStringValue(value, "<not a string>", &length);
    std::string decoded(length + 1, '\0');
    zuerr::decodeString(raw, length, &decoded[0]);
    return decoded.c_str();
}

}  // namespace zuqorTest

#endif
