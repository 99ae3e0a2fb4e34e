// The sandbox flavor's PCI plug-in loaded as the manager loads it, from inside a sandbox: the
// library takes its standard directories from the working directory when it is loaded.
#ifndef ZUQOR_TESTS_PCIPLUGIN_PCIPLUGINLIBRARY_H
#define ZUQOR_TESTS_PCIPLUGIN_PCIPLUGINLIBRARY_H

#include "../support/workingDirectory.h"

#include <zuqor/qorPlugin.h>

#include <cstdint>
#include <string>

namespace pciPluginTest {

class cPciPluginLibrary {
public:
    // Enters `sandbox`, loads the library at `path` and binds its five functions; throws
    // std::runtime_error with the loader's text.
    cPciPluginLibrary(const std::string& sandbox, const std::string& path);
    // Unloads the library and returns to the previous working directory.
    ~cPciPluginLibrary();
    cPciPluginLibrary(const cPciPluginLibrary&) = delete;
    cPciPluginLibrary& operator=(const cPciPluginLibrary&) = delete;

    // One pointer per function of the plug-in interface, named as the function without its
    // prefix.
#define ZUQOR_PLUGIN_TEST_POINTER(returnType, name, parameters) \
    decltype(&qorPlugin_##name) name = nullptr;
    ZUQOR_PLUGIN_FUNCTIONS(ZUQOR_PLUGIN_TEST_POINTER)
#undef ZUQOR_PLUGIN_TEST_POINTER

    // The device count, or the status when it fails.
    std::int64_t count() const;
    // "BB:DD.F name" of the device, or "status N".
    std::string describe(std::uint32_t device) const;

private:
    // Left only after the library is unloaded.
    zuqorTest::cWorkingDirectory mInside;
    void* mLibrary = nullptr;
};

}  // namespace pciPluginTest

#endif
