// The seven exported functions. Each checks its arguments, forwards to the manager and turns
// every failure into a status code; no exception leaves the library.
#include "cReadSection.h"
#include "error/zuerrCatch.h"
#include "error/zuerrRaise.h"
#include "qorManagerInstance.h"

#include <zuqor/qorManager.h>

#define ZUQOR_EXPORT extern "C" __attribute__((visibility("default")))

using namespace ZUQOR_NAMESPACE;

namespace {

std::uint32_t sessionKey(std::int32_t session) { return static_cast<std::uint32_t>(session); }

// Runs `query` on the manager inside a read section, which keeps the manager and the caches it
// reaches alive without a lock; -388801 when there is no manager.
template <class tQuery>
std::int32_t queryManager(tQuery&& query) {
    const nReadSection::cReadSection section;
    const cQorManager* manager = readableManager(section);
    if (manager == nullptr) return kQorManErrSoftwareFault;
    return query(section, *manager);
}

}  // namespace

ZUQOR_EXPORT int32_t qorManager_initialize(uint32_t options, int32_t* session) {
    return zuerr::catchToStatus([&] {
        if (session == nullptr) ZUERR_RAISE(kQorManErrInvalidParam);
        std::int32_t status = kQorManSuccess;
        // The reference keeps the manager alive while the session is built; once the session
        // is open, it is the session's.
        cQorManager& manager = acquireManager(options, status);
        try {
            *session = static_cast<std::int32_t>(manager.createSession());
        } catch (...) {
            releaseManager();
            throw;
        }
        return status;
    });
}

ZUQOR_EXPORT int32_t qorManager_finalize(int32_t session) {
    // Reports nothing: an unknown session or a missing manager is simply ignored.
    zuerr::catchToStatus([&] {
        cQorManager* manager = beginUse();
        if (manager == nullptr) return kQorManSuccess;
        bool closed = false;
        try {
            closed = manager->destroySession(sessionKey(session));
        } catch (...) {
            endUse(false);
            throw;
        }
        endUse(closed);
        return kQorManSuccess;
    });
    return kQorManSuccess;
}

ZUQOR_EXPORT int32_t qorManager_getDeviceHandles(int32_t session, int32_t* handles, size_t* count) {
    return zuerr::catchToStatus([&] {
        if (count == nullptr) ZUERR_RAISE(kQorManErrInvalidParam);
        return queryManager(
            [&](const nReadSection::cReadSection& section, const cQorManager& manager) {
                return manager.getDeviceHandles(section, sessionKey(session), handles, count);
            });
    });
}

ZUQOR_EXPORT int32_t qorManager_getDeviceHandle(int32_t session, uint8_t bus, uint8_t device,
                                                uint8_t function, int32_t* handle) {
    return zuerr::catchToStatus([&] {
        if (handle == nullptr) ZUERR_RAISE(kQorManErrInvalidParam);
        return queryManager(
            [&](const nReadSection::cReadSection& section, const cQorManager& manager) {
                return manager.getDeviceHandle(section, sessionKey(session),
                                               {bus, device, function}, handle);
            });
    });
}

ZUQOR_EXPORT int32_t qorManager_waitForNotification(int32_t, void* notification) {
    return zuerr::catchToStatus([&]() -> std::int32_t {
        if (notification == nullptr) ZUERR_RAISE(kQorManErrInvalidParam);
        return queryManager(
            [](const nReadSection::cReadSection&, const cQorManager& manager) -> std::int32_t {
                manager.waitForNotification();
            });
    });
}

ZUQOR_EXPORT int32_t qorManager_getDeviceAttributeI32(int32_t session, int32_t deviceHandle,
                                                      uint32_t attribute, int32_t* value) {
    return zuerr::catchToStatus([&] {
        if (value == nullptr) return kQorManErrInvalidParam;
        return queryManager(
            [&](const nReadSection::cReadSection& section, const cQorManager& manager) {
                return manager.getDeviceAttributeI32(section, sessionKey(session), deviceHandle,
                                                     attribute, value);
            });
    });
}

ZUQOR_EXPORT int32_t qorManager_getDeviceAttributeUTF8(int32_t session, int32_t deviceHandle,
                                                       uint32_t attribute, char* value) {
    return zuerr::catchToStatus([&] {
        if (value == nullptr) return kQorManErrInvalidParam;
        return queryManager(
            [&](const nReadSection::cReadSection& section, const cQorManager& manager) {
                return manager.getDeviceAttributeUTF8(section, sessionKey(session), deviceHandle,
                                                      attribute, value);
            });
    });
}
