// An external plug-in library behind iQorPlugin: loads the library, binds its five qorPlugin_*
// functions and turns their statuses into exceptions. The library stays loaded for the wrapper's
// whole life.
#ifndef ZUQOR_QORMANAGER_QORPLUGINWRAPPER_CQORPLUGINWRAPPER_H
#define ZUQOR_QORMANAGER_QORPLUGINWRAPPER_CQORPLUGINWRAPPER_H

#include "qorPluginWrapper/iQorPlugin.h"

#include <zuqor/qorPlugin.h>

#include <cstdint>
#include <string>

namespace ZUQOR_NAMESPACE {
namespace nZuQorPluginWrapper_15_0 {

class cQorPluginWrapper : public iQorPlugin {
public:
    // Either binds all five functions or throws zuerr::Exception: -52005 from the loader (a
    // library that cannot be loaded, a missing function), or -388802 for a function at address
    // 0. A library opened before the failure is closed again.
    explicit cQorPluginWrapper(const std::string& path);
    cQorPluginWrapper(const cQorPluginWrapper&) = delete;
    cQorPluginWrapper& operator=(const cQorPluginWrapper&) = delete;
    // Finalizes a library that is still initialized, then unloads it.
    ~cQorPluginWrapper() override;

    // A negative status of the library is thrown with its own code; a positive one is success.
    void initialize() override;
    void finalize() override;
    void getDeviceCount(std::uint32_t& count) override;
    // -388804 from the library gives -1 and "_".
    void getDeviceAttributeI32(std::uint32_t deviceIndex, std::uint32_t attributeId,
                               std::int32_t& value) override;
    void getDeviceAttributeUTF8(std::uint32_t deviceIndex, std::uint32_t attributeId,
                                std::string& value) override;
    // The same without an exception for the library's -388802.
    std::int32_t queryDeviceAttributeI32(std::uint32_t deviceIndex, std::uint32_t attributeId,
                                         std::int32_t& value) override;
    std::int32_t queryDeviceAttributeUTF8(std::uint32_t deviceIndex, std::uint32_t attributeId,
                                          std::string& value) override;
    // The library path.
    std::string getName() override;

private:
    void bind();
    void unload();

    void* mLibrary = nullptr;
    std::string mPath;
    bool mInitialized = false;
    // One entry per function of the plug-in interface, named as the function without its
    // prefix; all null until bound.
    struct sEntries {
#define ZUQOR_PLUGIN_ENTRY(returnType, name, parameters) decltype(&qorPlugin_##name) name = nullptr;
        ZUQOR_PLUGIN_FUNCTIONS(ZUQOR_PLUGIN_ENTRY)
#undef ZUQOR_PLUGIN_ENTRY
    };
    sEntries mEntries;
};

}  // namespace nZuQorPluginWrapper_15_0
}  // namespace ZUQOR_NAMESPACE

#endif
