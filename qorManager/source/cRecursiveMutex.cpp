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

bool cRecursiveMutex::initialize() {
    bool made = false;
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) == 0) {
        made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
               pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0 &&
               pthread_mutex_init(&mMutex, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
    }
    return made;
}

void cRecursiveMutex::recordFailure(nZUPEMO000::tStatus* status) const {
    if (status == nullptr) return;
    status->record(zuerr::kZuPemoErrMutex, ZUQOR_COMPONENT, zuerr::kMutexErrorSource,
                   zuerr::kMutexErrorLine);
}

void cRecursiveMutex::create(nZUPEMO000::tStatus* status) {
    if (mValid || nZUPEMO000::holdsError(status)) return;
    mValid = initialize();
    if (!mValid) recordFailure(status);
}

void cRecursiveMutex::lock() {
    if (!mValid) return;
    // A contended priority-inheritance mutex is handed to one sleeping waiter at a time through
    // the kernel, so a short critical section is first waited for by trying again a few times.
    bool taken = false;
    for (int attempt = 0; attempt < kSpinAttempts && !taken; ++attempt) {
        taken = pthread_mutex_trylock(&mMutex) == 0;
        if (!taken) cpuRelax();
    }
    if (!taken && pthread_mutex_lock(&mMutex) != 0) return;
    mOwner.store(pthread_self(), std::memory_order_relaxed);
    ++mDepth;
}

void cRecursiveMutex::unlock() {
    if (!mValid) return;
    if (mDepth > 0 && --mDepth == 0) mOwner.store(pthread_t(), std::memory_order_relaxed);
    pthread_mutex_unlock(&mMutex);
}

bool cRecursiveMutex::reviveInChild(nZUPEMO000::tStatus* status) {
    if (!mValid) return true;
    // Only this thread can have written the owner as itself, so the depth is its own.
    const bool mine = pthread_equal(mOwner.load(std::memory_order_relaxed), pthread_self()) != 0;
    const int held = mine ? mDepth : 0;
    mOwner.store(pthread_t(), std::memory_order_relaxed);
    mDepth = 0;
    // Initialised again over the old one, which cannot be destroyed while it counts as held.
    mValid = initialize();
    if (!mValid) {
        recordFailure(status);
        return false;
    }
    for (int count = 0; count < held; ++count) lock();
    return true;
}

}  // namespace ZUQOR_NAMESPACE
