// The plug-in cache: the device table that one topology discovery filled, at most one per
// process, reached through the three instance functions.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CPCIQORPLUGINCACHE_H
#define ZUQOR_QORMANAGERPCIPLUGIN_CPCIQORPLUGINCACHE_H

#include "cTerminalNameDb.h"
#include "iPEMODeviceFinder.h"
#include "iPciModelInfoDb.h"
#include "iPciQorFilesystem.h"
#include "pciBrdWrapper/iPciBrdWrapper_ex.h"
#include "sPciDeviceRecord.h"

#include <cstdint>
#include <vector>

namespace ZUQOR_NAMESPACE {

class cPciQorPluginCache {
public:
    // Creates the cache when none exists.
    static void createInstance();
    // The cache; raises -388801 when none exists.
    static cPciQorPluginCache& getInstance();
    // Destroys the cache, clearing it first, when one exists.
    static void destroyInstance();

    cPciQorPluginCache() = default;
    cPciQorPluginCache(const cPciQorPluginCache&) = delete;
    cPciQorPluginCache& operator=(const cPciQorPluginCache&) = delete;

    // Topology discovery; returns at once when the table is filled already.
    void initialize(iPEMODeviceFinder& finder, nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex& bridges,
                    iPciModelInfoDb& models, iPciQorFilesystem& filesystem,
                    cTerminalNameDb& terminalNames);
    // Drops every record; the next initialize discovers again.
    void clear();

    bool isInitialized() const { return mInitialized; }
    const std::vector<sPciDeviceRecord>& devices() const { return mDevices; }

    // Raise -388801 before discovery, then answer from the table, returning the answers without
    // a value as their status (see pciDeviceTable.h).
    std::int32_t answerAttributeI32(std::uint32_t device, std::uint32_t attribute,
                                    std::int32_t* value) const;
    std::int32_t answerAttributeUTF8(std::uint32_t device, std::uint32_t attribute,
                                     char* buffer) const;

private:
    bool mInitialized = false;
    std::vector<sPciDeviceRecord> mDevices;
};

}  // namespace ZUQOR_NAMESPACE

#endif
