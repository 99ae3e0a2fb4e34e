// A POSIX mutex of the recursive type with the priority-inheritance protocol, as every mutex of
// the manager library is. Usable with std::lock_guard.
#ifndef ZUQOR_QORMANAGER_CRECURSIVEMUTEX_H
#define ZUQOR_QORMANAGER_CRECURSIVEMUTEX_H

#include "error/tStatus.h"

#include <pthread.h>

#include <atomic>

namespace ZUQOR_NAMESPACE {

class cRecursiveMutex {
public:
    cRecursiveMutex() = default;
    cRecursiveMutex(const cRecursiveMutex&) = delete;
    cRecursiveMutex& operator=(const cRecursiveMutex&) = delete;
    ~cRecursiveMutex();

    // Creates the mutex; a failure records -52003 into `status`.
    void create(nZUPEMO000::tStatus* status);
    bool valid() const { return mValid; }

    // Both do nothing on a mutex that could not be created.
    void lock();
    void unlock();

    // For the child of a fork, where the calling thread is the only one: a priority-inheritance
    // mutex that the parent's threads held names a thread that the child does not have, and
    // cannot be unlocked or taken there. Makes the mutex anew, held by the calling thread as
    // often as it held it before the fork. False when it cannot be made; `status` gets -52003.
    bool reviveInChild(nZUPEMO000::tStatus* status);

private:
    bool initialize();
    void recordFailure(nZUPEMO000::tStatus* status) const;

    pthread_mutex_t mMutex;
    bool mValid = false;
    // The holder and how often it holds the mutex; written only by the holder.
    std::atomic<pthread_t> mOwner{pthread_t()};
    int mDepth = 0;
};

}  // namespace ZUQOR_NAMESPACE

#endif
