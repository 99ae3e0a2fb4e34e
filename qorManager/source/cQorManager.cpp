#include "cQorManager.h"

#include "cQorDevice.h"
#include "cQorPluginFinder.h"
#include "error/tStatusConversion.h"
#include "error/zuerrRaise.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "qorAttributeDispatch.h"

#include <zuqor/qorManager.h>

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

cQorManager::~cQorManager() = default;

std::uint32_t cQorManager::createSession() {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    // The cache is built before the key is chosen, so a failure leaves the counter as it was.
    using tCache = cQorCacheTemplated<cQorPluginManager, cQorDeviceTemplated<cQorPluginManager>>;
    std::shared_ptr<const cQorCache> cache = std::make_shared<const tCache>(mPluginManager.get());
    const std::uint32_t key = chooseSessionKey(mLastSessionKey, mSessions);
    mSessions.emplace(key, std::move(cache));
    mLastSessionKey = key;
    return key;
}

bool cQorManager::destroySession(std::uint32_t key) {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    return mSessions.erase(key) != 0;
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

std::int32_t cQorManager::getDeviceHandles(std::uint32_t key, std::int32_t* handles,
                                           std::size_t* count) const {
    return copyDeviceHandles(*getSession(key), handles, count);
}

std::int32_t cQorManager::getDeviceHandle(std::uint32_t key, const sQorDeviceAddress& address,
                                          std::int32_t* handle) const {
    if (!getSession(key)->holdsDevice(address)) {
        *handle = kQorManInvalidDeviceHandle;
        return kQorManErrInvalidParam;
    }
    *handle = address.toHandle();
    return kQorManSuccess;
}

std::int32_t cQorManager::getDeviceAttributeI32(std::uint32_t key, std::int32_t deviceHandle,
                                                std::uint32_t attribute,
                                                std::int32_t* value) const {
    *value = readNumericAttribute(*getSession(key), deviceHandle, attribute);
    return kQorManSuccess;
}

std::int32_t cQorManager::getDeviceAttributeUTF8(std::uint32_t key, std::int32_t deviceHandle,
                                                 std::uint32_t attribute, char* value) const {
    return copyTextAttribute(*getSession(key), deviceHandle, attribute, value);
}

void cQorManager::waitForNotification() const { ZUERR_RAISE(kQorManErrNotificationsNotAvailable); }

}  // namespace ZUQOR_NAMESPACE
