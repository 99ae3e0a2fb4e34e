/*
 * Keeps the one device table of the process and answers attribute queries from it. The order is
 * createInstance, then initialize, which runs the discovery over each model and fills the table,
 * then the two answer methods, which pass on mDevices alone. Nothing is created or discovered on
 * demand: getInstance and the answer methods raise when their step has not been done.
 */
#include "cPciQorPluginCache.h"

#include "cTopologyDiscovery.h"
#include "error/zuerrRaise.h"
#include "pciDeviceTable.h"

#include <zuqor/qorManager.h>

#include <exception>
#include <memory>

namespace ZUQOR_NAMESPACE {
namespace {

// The one cache of the process; null while none exists.
std::unique_ptr<cPciQorPluginCache>& instance() {
    static std::unique_ptr<cPciQorPluginCache> cache;
    return cache;
}

}  // namespace

void cPciQorPluginCache::createInstance() {
    if (!instance()) instance() = std::make_unique<cPciQorPluginCache>();
}

cPciQorPluginCache& cPciQorPluginCache::getInstance() {
    if (!instance()) ZUERR_RAISE(kQorManErrSoftwareFault);
    return *instance();
}

void cPciQorPluginCache::destroyInstance() {
    if (!instance()) return;
    if (instance()->mInitialized) instance()->clear();
    instance().reset();
}

void cPciQorPluginCache::initialize(iPEMODeviceFinder& finder,
                                    nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex& bridges,
                                    iPciModelInfoDb& models, iPciQorFilesystem& filesystem,
                                    cTerminalNameDb& terminalNames) {
    if (mInitialized) return;
    // Each record gets its terminal name while it is built, so the names are loaded before the
    // discovery, and save needs them still open, so release comes after it.
    terminalNames.load();
    models.load(filesystem);
    bridges.OpenSession(0);
    const std::size_t before = mDevices.size();
    cTopologyDiscovery discovery(finder, bridges, models, terminalNames);
    for (int model = 0; model < models.getModelCount(); ++model) {
        // A failure costs only the rest of this model; its records found so far stay.
        try {
            discovery.discoverModel(model, mDevices);
        } catch (const std::exception&) {
        }
    }
    bridges.CloseSession();
    if (mDevices.size() != before) terminalNames.save();
    terminalNames.release();
    // Set last, so an exception from a load, the session or the save leaves the cache
    // uninitialized and queries keep raising.
    mInitialized = true;
}

void cPciQorPluginCache::clear() {
    mDevices.clear();
    mInitialized = false;
}

std::int32_t cPciQorPluginCache::answerAttributeI32(std::uint32_t device, std::uint32_t attribute,
                                                    std::int32_t* value) const {
    // The flag decides, not the table's size: after a discovery that found no device the table is
    // empty and still valid.
    if (!mInitialized) ZUERR_RAISE(kQorManErrSoftwareFault);
    return nPciDeviceTable::answerAttributeI32(mDevices, device, attribute, value);
}

std::int32_t cPciQorPluginCache::answerAttributeUTF8(std::uint32_t device, std::uint32_t attribute,
                                                     char* buffer) const {
    if (!mInitialized) ZUERR_RAISE(kQorManErrSoftwareFault);
    return nPciDeviceTable::answerAttributeUTF8(mDevices, device, attribute, buffer);
}

}  // namespace ZUQOR_NAMESPACE
