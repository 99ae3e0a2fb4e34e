/*
 * Ties a manager session to an object's life, opened in the constructor and finalized in the
 * destructor, and turns failing statuses into cManagerError.
 */
#include "cSession.h"

#include "statusTable.h"

#include <zuqor/qorManager.h>

namespace qorls {

cManagerError::cManagerError(const std::string& call, std::int32_t status)
    : std::runtime_error(call + " failed with " + formatStatus(status)), mStatus(status) {}

cSession::cSession() {
    const std::int32_t status = qorManager_initialize(kQorManInitDefault, &mHandle);
    // After a throw here the destructor does not run, so a session that never opened is not
    // finalized.
    if (status != kQorManSuccess) throw cManagerError("opening a session", status);
}

cSession::~cSession() { qorManager_finalize(mHandle); }

std::vector<std::int32_t> cSession::deviceHandles() const {
    std::size_t count = 0;
    // The call without a buffer only asks for the count.
    std::int32_t status = qorManager_getDeviceHandles(mHandle, nullptr, &count);
    std::vector<std::int32_t> handles;
    // A session is a snapshot, so the count asked for first is the one that fits.
    if (status == kQorManErrInsufficientBufferSize && count != 0) {
        handles.resize(count);
        status = qorManager_getDeviceHandles(mHandle, handles.data(), &count);
    } else if (status == kQorManErrInsufficientBufferSize) {
        // Too small a buffer with a count of 0 means no devices: an empty list, not an error.
        status = kQorManSuccess;
    }
    if (status != kQorManSuccess) throw cManagerError("listing the devices", status);
    return handles;
}

}  // namespace qorls
