// The seven functions of a manager library that a program loads with dlopen, as an application
// that binds them at run time does.
#ifndef ZUQOR_TESTS_SUPPORT_MANAGERAPI_H
#define ZUQOR_TESTS_SUPPORT_MANAGERAPI_H

#include <zuqor/qorManager.h>

#include <dlfcn.h>

#include <type_traits>

struct sManagerApi {
    decltype(&qorManager_initialize) initialize = nullptr;
    decltype(&qorManager_finalize) finalize = nullptr;
    decltype(&qorManager_getDeviceHandles) getDeviceHandles = nullptr;
    decltype(&qorManager_getDeviceHandle) getDeviceHandle = nullptr;
    decltype(&qorManager_waitForNotification) waitForNotification = nullptr;
    decltype(&qorManager_getDeviceAttributeI32) getDeviceAttributeI32 = nullptr;
    decltype(&qorManager_getDeviceAttributeUTF8) getDeviceAttributeUTF8 = nullptr;
};

// Binds every function that `library` exports; the name of the first one it lacks, or null when
// all are bound.
inline const char* bindManagerApi(void* library, sManagerApi& api) {
    const char* missing = nullptr;
    const auto bind = [&](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        if (function == nullptr && missing == nullptr) missing = name;
    };
    bind(api.initialize, "qorManager_initialize");
    bind(api.finalize, "qorManager_finalize");
    bind(api.getDeviceHandles, "qorManager_getDeviceHandles");
    bind(api.getDeviceHandle, "qorManager_getDeviceHandle");
    bind(api.waitForNotification, "qorManager_waitForNotification");
    bind(api.getDeviceAttributeI32, "qorManager_getDeviceAttributeI32");
    bind(api.getDeviceAttributeUTF8, "qorManager_getDeviceAttributeUTF8");
    return missing;
}

#endif
