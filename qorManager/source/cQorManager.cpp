/*
 * Opens and closes sessions, each owning a device cache built from a fresh enumeration, and
 * answers queries about them. mSessions owns the caches and changes under mMutex; with every
 * change publishSessions() puts out a new sorted view of plain pointers, which readSession()
 * searches without a lock. A replaced view and the cache of a closed session go to mRetired,
 * because a query may still be reading them. The fork methods hold both mutexes across the copy of
 * the process and make them anew in the child.
 */
#include "cQorManager.h"

#include "cQorDevice.h"
#include "cQorPluginFinder.h"
#include "error/tStatusConversion.h"
#include "error/zuerrRaise.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "qorAttributeDispatch.h"

#include <zuqor/qorManager.h>

#include <algorithm>
#include <mutex>

namespace ZUQOR_NAMESPACE {

// The search starts at last + 1 and steps over open keys: with last = 5 and sessions 6 and 7 open
// it returns 8. After 4294967295 comes 0, so 0 can become a key once the counter has wrapped. The
// loop needs at least one free key to end.
std::uint32_t chooseSessionKey(std::uint32_t last, const tSessions& sessions) {
    std::uint32_t key = last + 1;
    while (sessions.count(key) != 0) ++key;
    return key;
}

cQorManager::cQorManager() {
    nZUPEMO000::tStatus status;
    // Checked before anything is loaded, so a mutex that cannot be made costs no library or
    // plug-in.
    mMutex.create(&status);
    zuerr::throwIfError(status);
    auto finder = std::make_shared<cQorPluginFinder>();
    // Binding loads the library and all its functions; without them there is no manager.
    auto bridges = std::make_shared<nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex>();
    mPluginManager = std::make_shared<cQorPluginManager>(std::move(finder), std::move(bridges));
}

cQorManager::~cQorManager() {
    // Unpublished first; a query that still reads the view, or what went before it, ends before
    // they go.
    delete mView.withdraw();
    mRetired.clear();
}

std::uint32_t cQorManager::createSession() {
    using tCache = cQorCacheTemplated<cQorPluginManager, cQorDeviceTemplated<cQorPluginManager>>;
    std::shared_ptr<const cQorCache> cache;
    {
        // Held for the whole build, so that one build's reads are not answered from another's
        // enumeration; the session table stays free meanwhile.
        std::lock_guard<cQorPluginManager> building(*mPluginManager);
        mBuilding = true;
        try {
            cache = std::make_shared<const tCache>(mPluginManager.get());
        } catch (...) {
            // Cleared on both ways out: left set, it would make a later reviveInChild() count an
            // opening that has already ended.
            mBuilding = false;
            throw;
        }
        mBuilding = false;
    }
    // The plug-in manager's mutex is released by now. lockForFork() takes mMutex first and that
    // one second, so taking mMutex inside the build could deadlock with a fork on another thread.
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    // The key is chosen once the cache is built, so a failure leaves the counter as it was.
    const std::uint32_t key = chooseSessionKey(mLastSessionKey, mSessions);
    const auto entry = mSessions.emplace(key, std::move(cache)).first;
    std::unique_ptr<const tSessionView> replaced;
    try {
        replaced = publishSessions(nullptr);
    } catch (...) {
        // Only the new view's allocation can fail; the session is not opened then.
        mSessions.erase(entry);
        throw;
    }
    // Null only for the first view; then there is nothing to keep, only what ended to free.
    if (replaced != nullptr) {
        // No cache leaves the table here, so only the old view has to outlive its readers.
        mRetired.retire({std::move(replaced), nullptr});
    } else {
        mRetired.collect();
    }
    mLastSessionKey = key;
    return key;
}

bool cQorManager::destroySession(std::uint32_t key) {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    const auto found = mSessions.find(key);
    if (found == mSessions.end()) return false;
    // Queries stop finding the session; the cache goes once those still reading it are done.
    std::unique_ptr<const tSessionView> replaced = publishSessions(found->second.get());
    // The table is untouched until the new view is out, so a failed allocation leaves the session
    // open. The reference is moved out before erase(), which would otherwise drop it while queries
    // still hold the plain pointer.
    std::shared_ptr<const cQorCache> cache = std::move(found->second);
    mSessions.erase(found);
    mRetired.retire({std::move(replaced), std::move(cache)});
    return true;
}

std::unique_ptr<const cQorManager::tSessionView> cQorManager::publishSessions(
    const cQorCache* leaving) {
    auto view = std::make_unique<tSessionView>();
    view->reserve(mSessions.size());
    // The map yields its keys in ascending order, which the binary search in readSession() depends
    // on. Closing the last session gives an empty view, not a null one.
    for (const auto& session : mSessions) {
        if (session.second.get() != leaving)
            view->emplace_back(session.first, session.second.get());
    }
    // Ownership crosses over here: mView takes the new view and the caller gets the old one, null
    // on the first call.
    return std::unique_ptr<const tSessionView>(mView.publish(view.release()));
}

void cQorManager::lockForFork() {
    mMutex.lock();
    mPluginManager->lock();
}

void cQorManager::unlockAfterFork() {
    mPluginManager->unlock();
    mMutex.unlock();
}

std::int32_t cQorManager::reviveInChild(nZUPEMO000::tStatus* status) {
    mMutex.reviveInChild(status);
    mPluginManager->reviveInChild(status);
    // Counted while both mutexes are still held. Two open sessions and a fork from inside a build
    // give 2 + 1 = 3.
    const std::int32_t references =
        static_cast<std::int32_t>(mSessions.size()) + (mBuilding ? 1 : 0);
    unlockAfterFork();
    return references;
}

const cQorCache* cQorManager::readSession(const nReadSection::cReadSection& section,
                                          std::uint32_t key) const {
    const tSessionView* view = mView.read(section);
    // Null until the first session has been published.
    if (view == nullptr) return nullptr;
    // Stops at the first key that is not below the wanted one. With keys 1 and 4, a search for 3
    // lands on 4, and the comparison below turns that into null.
    const auto found = std::lower_bound(view->begin(), view->end(), key,
                                        [](const tSessionView::value_type& entry,
                                           std::uint32_t wanted) { return entry.first < wanted; });
    return found != view->end() && found->first == key ? found->second : nullptr;
}

// Unlike readSession(), this locks the table and copies the shared pointer, so the result outlives
// the session and needs no read section.
std::shared_ptr<const cQorCache> cQorManager::getSession(std::uint32_t key) const {
    std::shared_ptr<const cQorCache> cache;
    {
        std::lock_guard<cRecursiveMutex> lock(mMutex);
        const auto found = mSessions.find(key);
        if (found != mSessions.end()) cache = found->second;
    }
    if (!cache) ZUERR_RAISE(kQorManErrInvalidParam);
    return cache;
}

std::int32_t cQorManager::getDeviceHandles(const nReadSection::cReadSection& section,
                                           std::uint32_t key, std::int32_t* handles,
                                           std::size_t* count) const {
    const cQorCache* cache = readSession(section, key);
    if (cache == nullptr) return kQorManErrInvalidParam;
    return copyDeviceHandles(*cache, handles, count);
}

// An unknown session leaves `*handle` untouched, while an address the session does not hold sets
// it to the invalid handle; both return the same status. The handle is derived from the address
// alone, not from the session.
std::int32_t cQorManager::getDeviceHandle(const nReadSection::cReadSection& section,
                                          std::uint32_t key, const sQorDeviceAddress& address,
                                          std::int32_t* handle) const {
    const cQorCache* cache = readSession(section, key);
    if (cache == nullptr) return kQorManErrInvalidParam;
    if (!cache->holdsDevice(address)) {
        *handle = kQorManInvalidDeviceHandle;
        return kQorManErrInvalidParam;
    }
    *handle = address.toHandle();
    return kQorManSuccess;
}

// Only the session is resolved here; copyNumericAttribute() receives the handle and the attribute
// as they came, and its status is the result.
std::int32_t cQorManager::getDeviceAttributeI32(const nReadSection::cReadSection& section,
                                                std::uint32_t key, std::int32_t deviceHandle,
                                                std::uint32_t attribute,
                                                std::int32_t* value) const {
    const cQorCache* cache = readSession(section, key);
    if (cache == nullptr) return kQorManErrInvalidParam;
    return copyNumericAttribute(*cache, deviceHandle, attribute, value);
}

std::int32_t cQorManager::getDeviceAttributeUTF8(const nReadSection::cReadSection& section,
                                                 std::uint32_t key, std::int32_t deviceHandle,
                                                 std::uint32_t attribute, char* value) const {
    const cQorCache* cache = readSession(section, key);
    if (cache == nullptr) return kQorManErrInvalidParam;
    return copyTextAttribute(*cache, deviceHandle, attribute, value);
}

void cQorManager::waitForNotification() const { ZUERR_RAISE(kQorManErrNotificationsNotAvailable); }

}  // namespace ZUQOR_NAMESPACE
