// A record lock on a whole state file. The file is opened without following a symbolic link and
// without blocking on a FIFO, and must be a regular file; the lock is waited for at most
// nRecordLock::kWaitMilliseconds.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CSTATEFILELOCK_H
#define ZUQOR_QORMANAGERPCIPLUGIN_CSTATEFILELOCK_H

#include "zuqorDeliverable.h"

#include <string>

namespace ZUQOR_NAMESPACE {

class cStateFileLock {
public:
    enum class eKind {
        // A process lock on a descriptor opened read-write: the writers' lock.
        exclusive,
        // A lock of the open file, on a descriptor opened read-only, so that this process's own
        // opening and closing of the file elsewhere does not drop it: the readers' lock.
        shared,
    };

    cStateFileLock() = default;
    cStateFileLock(const cStateFileLock&) = delete;
    cStateFileLock& operator=(const cStateFileLock&) = delete;
    // Closes the descriptor, which drops a lock still held.
    ~cStateFileLock();

    // Opens the path and takes the lock. False, holding nothing, when this process may not open
    // the file so (missing, or no access). Raises -313330 for anything but a regular file and
    // -313329, naming the holder, when the wait ends; throws boost's interprocess_exception with
    // errno for any other failure. Does nothing while a lock is held.
    bool acquire(const std::string& path, eKind kind);
    bool held() const { return mHeld; }
    // Drops the lock; the descriptor stays open until the next acquire or destruction.
    void release();

private:
    int mDescriptor = -1;
    eKind mKind = eKind::exclusive;
    bool mHeld = false;
};

}  // namespace ZUQOR_NAMESPACE

#endif
