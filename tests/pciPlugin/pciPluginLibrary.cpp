/*
 * Loads a plug-in library from inside a sandbox directory and asks it about its devices. The
 * constructor binds the interface functions to the member pointers, through which count and
 * describe then make their queries.
 */
#include "pciPluginLibrary.h"

#include <dlfcn.h>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

namespace pciPluginTest {

cPciPluginLibrary::cPciPluginLibrary(const std::string& sandbox, const std::string& path)
    : mInside(sandbox) {
    // mInside is initialized before this body runs, so the library already loads inside the
    // sandbox. RTLD_NOW makes unresolved functions fail here and not at a later call.
    mLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mLibrary == nullptr) throw std::runtime_error(dlerror());
    const auto bind = [this](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(mLibrary, name));
        if (function == nullptr) throw std::runtime_error(name);
    };
// For the name initialize this becomes bind(initialize, "qorPlugin_initialize").
#define ZUQOR_PLUGIN_TEST_BIND(returnType, name, parameters) bind(name, "qorPlugin_" #name);
    ZUQOR_PLUGIN_FUNCTIONS(ZUQOR_PLUGIN_TEST_BIND)
#undef ZUQOR_PLUGIN_TEST_BIND
}

cPciPluginLibrary::~cPciPluginLibrary() {
    if (mLibrary != nullptr) dlclose(mLibrary);
}

std::int64_t cPciPluginLibrary::count() const {
    std::uint32_t value = 0;
    const std::int32_t status = getDeviceCount(&value);
    // 64 bits hold every unsigned 32-bit count as well as a negative status.
    return status == 0 ? std::int64_t{value} : std::int64_t{status};
}

std::string cPciPluginLibrary::describe(std::uint32_t device) const {
    std::int32_t address[3] = {};
    const std::uint32_t ids[3] = {kQorPluginAttrPciBusNumber, kQorPluginAttrPciDeviceNumber,
                                  kQorPluginAttrPciFunctionNumber};
    for (int k = 0; k < 3; ++k) {
        const std::int32_t status = getDeviceAttributeI32(device, ids[k], &address[k]);
        if (status != 0) return "status " + std::to_string(status);
    }
    char name[kQorPluginTextBufferSize] = {};
    const std::int32_t status =
        getDeviceAttributeUTF8(device, kQorPluginAttrTerminalDeviceName, name);
    if (status != 0) return "status " + std::to_string(status);
    char text[32];
    // The masks bound the text to 8 characters: 3, 0, 0 gives "03:00.0 ".
    std::snprintf(text, sizeof text, "%02x:%02x.%d ", address[0] & 0xFF, address[1] & 0xFF,
                  address[2] & 7);
    return text + std::string(name);
}

}  // namespace pciPluginTest
