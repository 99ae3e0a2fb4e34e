#include "cRecursiveMutex.h"

#include "error/zuerrCodes.h"

namespace ZUQOR_NAMESPACE {
namespace {

constexpr int kSpinAttempts = 1024;

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

cRecursiveMutex::~cRecursiveMutex() {
    if (mValid) pthread_mutex_destroy(&mMutex);
}

void cRecursiveMutex::create(nZUPEMO000::tStatus* status) {
    if (mValid || nZUPEMO000::holdsError(status)) return;
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) == 0) {
        mValid = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                 pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0 &&
                 pthread_mutex_init(&mMutex, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
    }
    if (!mValid && status != nullptr) {
        status->record(zuerr::kZuPemoErrMutex, ZUQOR_COMPONENT, zuerr::kMutexErrorSource,
                       zuerr::kMutexErrorLine);
    }
}

void cRecursiveMutex::lock() {
    if (!mValid) return;
    // A contended priority-inheritance mutex is handed to one sleeping waiter at a time through
    // the kernel, so a short critical section is first waited for by trying again a few times.
    for (int attempt = 0; attempt < kSpinAttempts; ++attempt) {
        if (pthread_mutex_trylock(&mMutex) == 0) return;
        cpuRelax();
    }
    pthread_mutex_lock(&mMutex);
}

void cRecursiveMutex::unlock() {
    if (mValid) pthread_mutex_unlock(&mMutex);
}

}  // namespace ZUQOR_NAMESPACE
