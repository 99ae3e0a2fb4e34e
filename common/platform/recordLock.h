// Record locks on whole files, waited for a bounded time, so that no other process, stopped or
// hostile, can hold the caller for good. Used for the PCI plug-in's state files: the writers'
// lock, the readers' lock of the names file and the in-place rewrite that keeps readers out.
#ifndef ZUQOR_COMMON_PLATFORM_RECORDLOCK_H
#define ZUQOR_COMMON_PLATFORM_RECORDLOCK_H

#include "zuqorDeliverable.h"

#include <fcntl.h>

namespace ZUQOR_NAMESPACE {
namespace nRecordLock {

// The one bound of every such wait.
constexpr long kWaitMilliseconds = 5000;

// A request of `type` (F_RDLCK, F_WRLCK, F_UNLCK) for the whole file.
inline struct flock wholeFile(short type) {
    struct flock request = {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    return request;
}

// Tries `command` (F_SETLK, or F_OFD_SETLK for a lock of the open file) with a `type` lock of
// the whole file again and again, with pauses that grow to 50 ms, until it is granted or the
// wait is over. True when granted; false with errno ETIMEDOUT at the end of the wait, or with the
// errno of any other failure. Never throws.
bool lockWithinBound(int descriptor, int command, short type);

}  // namespace nRecordLock
}  // namespace ZUQOR_NAMESPACE

#endif
