/*
 * Expands a glob pattern once, in the constructor, and walks the resulting array of paths with a
 * single cursor. Both public property readers end in readProperty, which joins the directory under
 * the cursor, the kind and the name into a path and opens that file anew on each call. The list of
 * devices is therefore fixed at construction, while a property is read as it stands at the time of
 * the call.
 */
#include "platform/tDeviceIterator.h"

#include "error/zuerrCodes.h"

#include <cstdio>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {
namespace {

constexpr const char kPropertySource[] = "linuxDevEnumHelper";
constexpr int kOpenAttempts = 10;
constexpr std::size_t kPathSize = 4096;

void fail(tStatus* status, std::int32_t code, const char* source, int line) {
    if (status != nullptr) status->record(code, ZUQOR_COMPONENT, source, line);
}

}  // namespace

tDeviceIterator::tDeviceIterator(tStatus* status, const char* root) {
    char pattern[kPathSize];
    // The star follows the root directly, so the trailing slash matters: "/a/b/" lists what lies
    // in b, while "/a/b" would match names in /a that begin with b.
    std::snprintf(pattern, sizeof pattern, "%s*", root);
    const int result = glob(pattern, GLOB_ONLYDIR, nullptr, &mMatches);
    mHaveMatches = true;
    // No match is an ordinary empty walk: the cursor stays null, isEnd() is true at once and no
    // error is recorded.
    if (result == 0) {
        mCursor = mMatches.gl_pathv;
    } else if (result != GLOB_NOMATCH) {
        fail(status, zuerr::kZuPemoErrPlatform, "tDeviceIterator", __LINE__);
    }
}

tDeviceIterator::~tDeviceIterator() {
    if (mHaveMatches) globfree(&mMatches);
}

// There are two ends: the null cursor of an empty walk, and the null pointer that glob puts behind
// the last path.
bool tDeviceIterator::isEnd() const { return mCursor == nullptr || *mCursor == nullptr; }

tDeviceIterator& tDeviceIterator::advance() {
    if (!isEnd()) ++mCursor;
    return *this;
}

void tDeviceIterator::readDeviceProperty(const char* name, void* buffer, std::size_t size,
                                         std::size_t* length, tStatus* status) const {
    readProperty("deviceProperties", name, buffer, size, length, status);
}

void tDeviceIterator::readBusProperty(const char* name, void* buffer, std::size_t size,
                                      std::size_t* length, tStatus* status) const {
    readProperty("busProperties", name, buffer, size, length, status);
}

void tDeviceIterator::readProperty(const char* kind, const char* name, void* buffer,
                                   std::size_t size, std::size_t* length, tStatus* status) const {
    if (holdsError(status) || isEnd()) return;
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s/%s/%s", *mCursor, kind, name ? name : "");

    // The driver may be rewriting the file; a few immediate retries ride over that.
    FILE* file = nullptr;
    for (int attempt = 0; attempt < kOpenAttempts && file == nullptr; ++attempt) {
        file = std::fopen(path, "re");
    }
    if (file == nullptr) {
        fail(status, zuerr::kZuPemoErrPlatform, kPropertySource, __LINE__);
        return;
    }

    unsigned char value[kMaxPropertySize];
    const std::size_t count = std::fread(value, 1, sizeof value, file);
    if (std::ferror(file)) {
        fail(status, zuerr::kZuPemoErrReadFailed, kPropertySource, __LINE__);
    } else {
        // Stored before the size check, so that a caller can come back with a fitting buffer: 10
        // bytes read for a buffer of 8 give length 10, the error and no copy. The second call
        // needs a status without that error, or it returns at the top.
        if (length != nullptr) *length = count;
        if (buffer == nullptr || size < count) {
            fail(status, zuerr::kZuPemoErrBufferTooSmall, kPropertySource, __LINE__);
        } else {
            std::memcpy(buffer, value, count);
        }
    }
    std::fclose(file);
}

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE
