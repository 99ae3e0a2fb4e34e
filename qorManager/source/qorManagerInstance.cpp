#include "qorManagerInstance.h"

#include "cReadSection.h"
#include "cRecursiveMutex.h"
#include "error/zuerrRaise.h"

#include <zuqor/qorManager.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ZUQOR_NAMESPACE {
namespace {

// Created when the library is loaded. The status keeps a failure to create the mutex for the
// life of the library.
struct sInstanceState {
    nZUPEMO000::tStatus status;
    cRecursiveMutex mutex;
    std::int32_t referenceCount = 0;

    sInstanceState() { mutex.create(&status); }
};

sInstanceState gState;

// The manager itself is deliberately never destroyed at exit: plug-in libraries may already have
// been torn down by then. The pointer lives in static storage that no destructor touches, so
// unloading the library without a manager leaves nothing behind.
union uManagerSlot {
    std::shared_ptr<cQorManager> manager;
    constexpr uManagerSlot() : manager() {}
    ~uManagerSlot() {}
};
uManagerSlot gManagerSlot;
std::shared_ptr<cQorManager>& gManager = gManagerSlot.manager;
// The same manager for the queries, which take no lock; set and cleared under the global mutex.
std::atomic<const cQorManager*> gReadable{nullptr};

// A query may hold the last reference when the last session closes, so the manager can die on
// the query's thread after the global mutex was given up. A new manager must not be made before
// the old one is gone: both would drive the same plug-in libraries.
std::mutex gRetireMutex;
std::condition_variable gRetired;
bool gRetiring = false;

void deleteManager(cQorManager* manager) {
    delete manager;
    std::lock_guard<std::mutex> lock(gRetireMutex);
    gRetiring = false;
    gRetired.notify_all();
}

void waitUntilRetired() {
    std::unique_lock<std::mutex> lock(gRetireMutex);
    gRetired.wait(lock, [] { return !gRetiring; });
}

}  // namespace

std::int32_t acquireManager(std::uint32_t options) {
    if (gState.status.isError()) ZUERR_RAISE(kQorManErrSoftwareFault);
    std::lock_guard<cRecursiveMutex> lock(gState.mutex);
    if (gState.referenceCount == 0) {
        waitUntilRetired();
        gManager = std::shared_ptr<cQorManager>(new cQorManager(), deleteManager);
        gReadable.store(gManager.get(), std::memory_order_seq_cst);
    }
    ++gState.referenceCount;
    return (options & kQorManInitDefault) ? kQorManSuccess : kQorManWarnInitOptions;
}

void releaseManager() {
    std::lock_guard<cRecursiveMutex> lock(gState.mutex);
    if (gState.referenceCount == 0 || --gState.referenceCount != 0) return;
    {
        std::lock_guard<std::mutex> retireLock(gRetireMutex);
        gRetiring = true;
    }
    // No query may still be inside the manager when it goes.
    gReadable.store(nullptr, std::memory_order_seq_cst);
    nReadSection::waitForReaders();
    gManager.reset();
}

std::shared_ptr<cQorManager> getManager() {
    std::shared_ptr<cQorManager> manager;
    {
        std::lock_guard<cRecursiveMutex> lock(gState.mutex);
        manager = gManager;
    }
    if (!manager) ZUERR_RAISE(kQorManErrSoftwareFault);
    return manager;
}

const cQorManager* readableManager() { return gReadable.load(std::memory_order_seq_cst); }

}  // namespace ZUQOR_NAMESPACE
