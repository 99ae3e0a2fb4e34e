#include "qorManagerInstance.h"

#include "cRecursiveMutex.h"
#include "error/zuerrCodes.h"
#include "error/zuerrRaise.h"
#include "tPublished.h"

#include <zuqor/qorManager.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace ZUQOR_NAMESPACE {
namespace {

// Created when the library is loaded. The status keeps a failure to set up the global mutex or
// the fork handlers, or to make a mutex anew in a forked child, for the life of the library.
struct sInstanceState {
    nZUPEMO000::tStatus status;
    cRecursiveMutex mutex;
    // One per open session and one per opening under way.
    std::int32_t referenceCount = 0;
    // Calls between beginUse() and endUse().
    std::int32_t users = 0;
    // False once the library's static objects go: a fork then leaves them alone.
    std::atomic<bool> loaded{false};

    sInstanceState();
    ~sInstanceState() { loaded.store(false); }
};

sInstanceState gState;

// The manager itself is deliberately never destroyed at exit: plug-in libraries may already have
// been torn down by then. A plain pointer, which no destructor touches; set and cleared under
// the global mutex.
cQorManager* gManager = nullptr;
// The same manager for the queries, which take no lock; published and withdrawn under the global
// mutex. Like gManager, nothing is destroyed with it.
nReadSection::tPublished<cQorManager> gReadable;

// Under the global mutex. It is destroyed there too, so that no new manager can drive the same
// plug-in libraries before the old one has let go of them.
void retireIfUnused() {
    if (gManager == nullptr || gState.referenceCount != 0 || gState.users != 0) return;
    // No longer the current manager while it goes: a fork from inside its destruction (a plug-in
    // that forks in its finalize) must not lock its mutexes.
    cQorManager* manager = std::exchange(gManager, nullptr);
    // No query may still be inside the manager when it goes.
    gReadable.withdraw();
    delete manager;
}

// A fork copies the process with the forking thread alone. That thread holds the global mutex and
// then the manager's mutexes across the fork, so that the child finds no session half opened or
// closed and no plug-in inside a call (queries take no lock, and leave nothing half done). The
// forking thread may already hold some of them (a plug-in that forks): they are recursive.
void prepareFork() {
    if (!gState.loaded.load()) return;
    gState.mutex.lock();
    if (gManager != nullptr) gManager->lockForFork();
}

void parentAfterFork() {
    if (!gState.loaded.load()) return;
    if (gManager != nullptr) gManager->unlockAfterFork();
    gState.mutex.unlock();
}

// The mutexes are made anew: one held across a fork names a thread of the parent. What the
// parent's other threads held is forgotten: their read sections, their uses, and the references
// of their openings; those of the sessions stay. The forking thread was in no use (closing a
// session calls no plug-in) and in an opening only when it forked inside the build.
void childAfterFork() {
    if (!gState.loaded.load()) return;
    nReadSection::forgetOtherThreads();
    gState.mutex.reviveInChild(&gState.status);
    gState.users = 0;
    gState.referenceCount = gManager != nullptr ? gManager->reviveInChild(&gState.status) : 0;
    gState.mutex.unlock();
}

sInstanceState::sInstanceState() {
    mutex.create(&status);
    // The loader removes a library's handlers when it unloads the library.
    if (pthread_atfork(prepareFork, parentAfterFork, childAfterFork) != 0) {
        status.record(zuerr::kZuPemoErrMutex, ZUQOR_COMPONENT, zuerr::kMutexErrorSource,
                      zuerr::kMutexErrorLine);
    }
    loaded.store(true);
}

}  // namespace

cQorManager& acquireManager(std::uint32_t options, std::int32_t& status) {
    std::lock_guard<cRecursiveMutex> lock(gState.mutex);
    if (gState.status.isError()) ZUERR_RAISE(kQorManErrSoftwareFault);
    // A child of a fork may keep a manager that no reference holds any more: it goes on.
    if (gManager == nullptr) {
        gManager = new cQorManager();
        gReadable.publish(gManager);
    }
    ++gState.referenceCount;
    status = (options & kQorManInitDefault) ? kQorManSuccess : kQorManWarnInitOptions;
    return *gManager;
}

void releaseManager() {
    std::lock_guard<cRecursiveMutex> lock(gState.mutex);
    if (gState.referenceCount == 0) return;
    --gState.referenceCount;
    retireIfUnused();
}

cQorManager* beginUse() {
    std::lock_guard<cRecursiveMutex> lock(gState.mutex);
    if (gManager != nullptr) ++gState.users;
    return gManager;
}

void endUse(bool closed) {
    std::lock_guard<cRecursiveMutex> lock(gState.mutex);
    if (gState.users > 0) --gState.users;
    if (closed && gState.referenceCount > 0) --gState.referenceCount;
    retireIfUnused();
}

const cQorManager* readableManager(const nReadSection::cReadSection& section) {
    return gReadable.read(section);
}

}  // namespace ZUQOR_NAMESPACE
