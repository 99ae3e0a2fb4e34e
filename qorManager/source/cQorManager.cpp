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

std::uint32_t chooseSessionKey(std::uint32_t last, const tSessions& sessions) {
    std::uint32_t key = last + 1;
    while (sessions.count(key) != 0) ++key;
    return key;
}

cQorManager::cQorManager() {
    nZUPEMO000::tStatus status;
    mMutex.create(&status);
    zuerr::throwIfError(status);
    auto finder = std::make_shared<cQorPluginFinder>();
    // Binding loads the library and all its functions; without them there is no manager.
    auto bridges = std::make_shared<nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex>();
    mPluginManager = std::make_shared<cQorPluginManager>(std::move(finder), std::move(bridges));
}

cQorManager::~cQorManager() {
    // Unpublished first; a query that still reads the view ends before it goes.
    const tSessionView* view = mView.exchange(nullptr, std::memory_order_seq_cst);
    nReadSection::waitForReaders();
    delete view;
}

std::uint32_t cQorManager::createSession() {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    // The cache is built before the key is chosen, so a failure leaves the counter as it was.
    using tCache = cQorCacheTemplated<cQorPluginManager, cQorDeviceTemplated<cQorPluginManager>>;
    std::shared_ptr<const cQorCache> cache = std::make_shared<const tCache>(mPluginManager.get());
    const std::uint32_t key = chooseSessionKey(mLastSessionKey, mSessions);
    const auto entry = mSessions.emplace(key, std::move(cache)).first;
    try {
        publishSessions(nullptr);
    } catch (...) {
        // Only the new view's allocation can fail; the session is not opened then.
        mSessions.erase(entry);
        throw;
    }
    mLastSessionKey = key;
    return key;
}

bool cQorManager::destroySession(std::uint32_t key) {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    const auto found = mSessions.find(key);
    if (found == mSessions.end()) return false;
    // Queries stop finding the session, those still reading it end, then the cache goes.
    publishSessions(found->second.get());
    mSessions.erase(found);
    return true;
}

void cQorManager::publishSessions(const cQorCache* leaving) {
    auto view = std::make_unique<tSessionView>();
    view->reserve(mSessions.size());
    for (const auto& session : mSessions) {
        if (session.second.get() != leaving)
            view->emplace_back(session.first, session.second.get());
    }
    const tSessionView* old = mView.exchange(view.release(), std::memory_order_seq_cst);
    nReadSection::waitForReaders();
    delete old;
}

const cQorCache* cQorManager::readSession(const nReadSection::cReadSection&,
                                          std::uint32_t key) const {
    const tSessionView* view = mView.load(std::memory_order_seq_cst);
    if (view == nullptr) return nullptr;
    const auto found = std::lower_bound(view->begin(), view->end(), key,
                                        [](const tSessionView::value_type& entry,
                                           std::uint32_t wanted) { return entry.first < wanted; });
    return found != view->end() && found->first == key ? found->second : nullptr;
}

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
