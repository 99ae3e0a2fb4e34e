// The seven functions of a manager library that a program loads with dlopen, as an application
// that binds them at run time does.
#ifndef ZUQOR_TESTS_SUPPORT_MANAGERAPI_H
#define ZUQOR_TESTS_SUPPORT_MANAGERAPI_H

#include <zuqor/qorManager.h>

#include <dlfcn.h>

#include <type_traits>

// One pointer per function of the list, named as the function without its prefix.
struct sManagerApi {
#define ZUQOR_MANAGER_API_POINTER(returnType, name, parameters) \
    decltype(&qorManager_##name) name = nullptr;
    ZUQOR_MANAGER_FUNCTIONS(ZUQOR_MANAGER_API_POINTER)
#undef ZUQOR_MANAGER_API_POINTER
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
#define ZUQOR_MANAGER_API_BIND(returnType, name, parameters) bind(api.name, "qorManager_" #name);
    ZUQOR_MANAGER_FUNCTIONS(ZUQOR_MANAGER_API_BIND)
#undef ZUQOR_MANAGER_API_BIND
    return missing;
}

#endif
