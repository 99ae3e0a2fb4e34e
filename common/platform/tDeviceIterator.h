// Walks the device directories that the platform's kernel driver publishes and reads their
// device and bus properties by name. Reports through the status record and never throws.
#ifndef ZUQOR_COMMON_PLATFORM_TDEVICEITERATOR_H
#define ZUQOR_COMMON_PLATFORM_TDEVICEITERATOR_H

#include "error/tStatus.h"

#include <glob.h>

#include <cstddef>

#ifndef ZUQOR_DEVICE_TREE_ROOT
#error "ZUQOR_DEVICE_TREE_ROOT must name the directory of the driver's device tree"
#endif

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {

// The driver's device tree of this flavor, with its trailing slash.
constexpr const char kDeviceTreeRoot[] = ZUQOR_DEVICE_TREE_ROOT;

class tDeviceIterator {
public:
    // Largest property value that is read; the rest of a longer file is never seen.
    static constexpr std::size_t kMaxPropertySize = 4096;

    // Positioned at the first device directory below `root` (the flavor's tree unless a test
    // names another one with the same layout).
    explicit tDeviceIterator(tStatus* status, const char* root = kDeviceTreeRoot);
    tDeviceIterator(const tDeviceIterator&) = delete;
    tDeviceIterator& operator=(const tDeviceIterator&) = delete;
    ~tDeviceIterator();

    bool isEnd() const;
    tDeviceIterator& advance();
    // The directory under the cursor; only while not at the end.
    const char* currentPath() const { return *mCursor; }

    // Copies the whole value (up to kMaxPropertySize bytes) into `buffer` and stores its length
    // through `length` when given. A value larger than `size`, or no buffer, records -52019 and
    // copies nothing, but the length is stored all the same.
    void readDeviceProperty(const char* name, void* buffer, std::size_t size, std::size_t* length,
                            tStatus* status) const;
    void readBusProperty(const char* name, void* buffer, std::size_t size, std::size_t* length,
                         tStatus* status) const;

private:
    void readProperty(const char* kind, const char* name, void* buffer, std::size_t size,
                      std::size_t* length, tStatus* status) const;

    glob_t mMatches{};
    bool mHaveMatches = false;
    char** mCursor = nullptr;  // null when nothing matched
};

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE

#endif
