/*
 * Fills the platform layer's status record. Both ways in go through one precedence check, and a
 * code that loses it leaves the record as it was. Text is cut to the fixed fields and terminated
 * there.
 */
#include "error/tStatus.h"

#include "error/zuerrStatus.h"

#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {
namespace {

constexpr std::size_t kFileHead = 49;
constexpr std::size_t kFileTail = 49;

void copyBounded(char* target, const char* source, std::size_t maxLength) {
    const std::size_t length = source ? strnlen(source, maxLength) : 0;
    std::memcpy(target, source ? source : "", length);
    target[length] = '\0';
}

void copyFileName(char* target, const char* source) {
    const std::size_t length = source ? std::strlen(source) : 0;
    if (length <= tStatus::kFileLength) {
        copyBounded(target, source, tStatus::kFileLength);
        return;
    }
    // 49 + 2 + 49 fills kFileLength exactly, with the NUL at index 100. A name of 101 characters
    // loses those at indexes 49 to 51.
    std::memcpy(target, source, kFileHead);
    std::memcpy(target + kFileHead, "..", 2);
    std::memcpy(target + kFileHead + 2, source + length - kFileTail, kFileTail);
    target[kFileHead + 2 + kFileTail] = '\0';
}

}  // namespace

bool tStatus::record(std::int64_t newCode, const char* componentName, const char* fileName,
                     std::int64_t lineNumber) {
    if (!zuerr::replacesCode(code, newCode)) return false;
    code = newCode;
    // A smaller record may end before these fields, so only its code is written.
    if (isFullSize()) {
        copyBounded(component, componentName, kComponentLength);
        copyFileName(file, fileName);
        line = lineNumber;
        reserved[0] = '\0';
    }
    return true;
}

bool tStatus::copyFrom(const tStatus& source) {
    if (&source == this) return false;
    const bool full = source.isFullSize();
    if (!record(source.code, full ? source.component : "", full ? source.file : "",
                full ? source.line : 0)) {
        return false;
    }
    // Must follow record(), which empties reserved.
    if (full && isFullSize()) copyBounded(reserved, source.reserved, 10);
    return true;
}

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE
