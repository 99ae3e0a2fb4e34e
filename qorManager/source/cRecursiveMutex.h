// A POSIX mutex of the recursive type with the priority-inheritance protocol, as every mutex of
// the manager library is. Usable with std::lock_guard.
#ifndef ZUQOR_QORMANAGER_CRECURSIVEMUTEX_H
#define ZUQOR_QORMANAGER_CRECURSIVEMUTEX_H

#include "error/tStatus.h"

#include <pthread.h>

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

private:
    pthread_mutex_t mMutex;
    bool mValid = false;
};

}  // namespace ZUQOR_NAMESPACE

#endif
