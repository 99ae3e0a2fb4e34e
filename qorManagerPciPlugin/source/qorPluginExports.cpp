// The five exported functions of the PCI plug-in. Each turns every failure into a status code;
// no exception leaves the library.
#include "cPEMODeviceFinder.h"
#include "cPciModelInfoDbTemplated.h"
#include "cPciQorFilesystem.h"
#include "cPciQorPluginCache.h"
#include "cTerminalNameDb.h"
#include "error/zuerrCatch.h"
#include "error/zuerrRaise.h"
#include "inifile/cIniFile.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>

#define ZUQOR_EXPORT extern "C" __attribute__((visibility("default")))

using namespace ZUQOR_NAMESPACE;

namespace {

// Lives as long as the library: the hardware registration files are read once per load.
cPciModelInfoDbTemplated<cIniFile> gModelInfoDb;

// One discovery with its own collaborators, torn down in reverse order of construction (names,
// INI file, filesystem with its lock, bridge library), also when discovery throws.
void runInitialization() {
    cPEMODeviceFinder finder;
    nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex bridges;
    cPciQorFilesystem filesystem;
    cIniFile namesFile;
    cTerminalNameDb terminalNames(filesystem, namesFile);
    cPciQorPluginCache::createInstance();
    cPciQorPluginCache::getInstance().initialize(finder, bridges, gModelInfoDb, filesystem,
                                                 terminalNames);
}

}  // namespace

ZUQOR_EXPORT int32_t qorPlugin_initialize(void) {
    const std::int32_t status = zuerr::catchToStatus([] {
        runInitialization();
        return kQorManSuccess;
    });
    // A failed initialization leaves no cache behind.
    if (status != kQorManSuccess) cPciQorPluginCache::destroyInstance();
    return status;
}

ZUQOR_EXPORT void qorPlugin_finalize(void) {
    zuerr::catchToStatus([] {
        cPciQorPluginCache::getInstance().clear();
        cPciQorPluginCache::destroyInstance();
        return kQorManSuccess;
    });
}

ZUQOR_EXPORT int32_t qorPlugin_getDeviceCount(uint32_t* count) {
    if (count == nullptr) return kQorManErrInvalidParam;
    return zuerr::catchToStatus([&] {
        *count = static_cast<std::uint32_t>(cPciQorPluginCache::getInstance().devices().size());
        return kQorManSuccess;
    });
}

ZUQOR_EXPORT int32_t qorPlugin_getDeviceAttributeI32(uint32_t device, uint32_t attribute,
                                                     int32_t* value) {
    // Answers without a value come back as their status; only real failures throw.
    return zuerr::catchToStatus([&] {
        return cPciQorPluginCache::getInstance().answerAttributeI32(device, attribute, value);
    });
}

ZUQOR_EXPORT int32_t qorPlugin_getDeviceAttributeUTF8(uint32_t device, uint32_t attribute,
                                                      char* buffer) {
    return zuerr::catchToStatus([&] {
        return cPciQorPluginCache::getInstance().answerAttributeUTF8(device, attribute, buffer);
    });
}
