// Drives all plug-ins: merges their per-index device lists into one map keyed by PCI address,
// routes every per-device question to the plug-in that reported the device, and derives with the
// PCI bridge library the bus numbers that link devices into trees. Every operation, and with it
// every call into a plug-in or into the bridge wrapper, runs under one recursive mutex.
#ifndef ZUQOR_QORMANAGER_CQORPLUGINMANAGER_H
#define ZUQOR_QORMANAGER_CQORPLUGINMANAGER_H

#include "cRecursiveMutex.h"
#include "iQorPluginFinder.h"
#include "pciBrdWrapper/iPciBrdWrapper_ex.h"
#include "qorPluginWrapper/iQorPlugin.h"
#include "sDownstreamPortInfo.h"
#include "sQorDeviceAddress.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

class cQorPluginManager {
public:
    // Loads the plug-ins through the finder; none is initialised yet. Raises -52003 when the
    // mutex cannot be created, and whatever the finder raises.
    cQorPluginManager(std::shared_ptr<iQorPluginFinder> finder,
                      std::shared_ptr<nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex> bridges);
    cQorPluginManager(const cQorPluginManager&) = delete;
    cQorPluginManager& operator=(const cQorPluginManager&) = delete;
    ~cQorPluginManager();

    // A new enumeration: reopens the bridge session (a failure to open it is raised, leaving no
    // device), finalises (from the second time on) and initialises every plug-in and files each
    // device under its address. Failures of single plug-ins or devices only leave them out.
    void refresh();
    // Ascending (bus, device, function).
    std::vector<sQorDeviceAddress> listDeviceAddresses();

    // Holds the mutex of every operation across several of them (BasicLockable), so that an
    // enumeration and the reads of what it found are not interleaved with another thread's.
    void lock() { mMutex.lock(); }
    void unlock() { mMutex.unlock(); }
    // In the child of a fork: see cRecursiveMutex::reviveInChild.
    bool reviveInChild(nZUPEMO000::tStatus* status) { return mMutex.reviveInChild(status); }

    // Per-device queries; an address without a device raises -388802.
    std::string getModelName(const sQorDeviceAddress& address);
    std::int32_t getCategory(const sQorDeviceAddress& address);
    // The plug-in's failures, -388807 for a terminal device without a name among them, are raised.
    std::string getTerminalDeviceName(const sQorDeviceAddress& address);
    // These three read -1 when the plug-in answers -388802.
    std::int32_t getLinkWidthPerLabel(const sQorDeviceAddress& address);
    std::int32_t getValue09(const sQorDeviceAddress& address);
    std::int32_t getValue0A(const sQorDeviceAddress& address);
    std::int32_t getDsPortCount(const sQorDeviceAddress& address);
    // The bus of the bridge of the device's upstream port; -1 for none.
    std::int32_t getUpstreamBus(const sQorDeviceAddress& address);
    // Raises -388801 for a port that is described by none of slot path, bus and map text. The
    // maxima are read apart from the negotiated width, which a port whose link is down lacks;
    // a plug-in that does not know them leaves them -1.
    sDownstreamPortInfo getDsPortInfo(const sQorDeviceAddress& address, std::uint32_t port);

private:
    using tPlugin = nZuQorPluginWrapper_15_0::iQorPlugin;

    struct sLocation {
        tPlugin* plugin;  // owned by mPlugins
        std::uint32_t index;
    };

    // The reporting plug-in and index of a device; -388802 for an unknown address.
    const sLocation& locate(const sQorDeviceAddress& address) const;
    // 255, 255, 255 when the plug-in has no value for one of the three numbers.
    static sQorDeviceAddress readDeviceAddress(tPlugin& plugin, std::uint32_t index);
    // The outputs keep their initial value when the plug-in leaves them untouched.
    std::int32_t readNumber(const sQorDeviceAddress& address, std::uint32_t attribute,
                            std::int32_t initial);
    std::string readText(const sQorDeviceAddress& address, std::uint32_t attribute);
    // The same, with the plug-in's -388802 read as -1.
    std::int32_t readOptionalNumber(const sQorDeviceAddress& address, std::uint32_t attribute);
    static std::int32_t optionalNumber(tPlugin& plugin, std::uint32_t index,
                                       std::uint32_t attribute);
    // The bridge that a map text leads to from the device's own position: the slot path of the
    // bridge above the device's bus, the device's own step, then the map's steps.
    std::uint32_t resolveMapText(const sQorDeviceAddress& address, const std::string& text);
    std::string bridgeSlotPathText(std::uint32_t bridge);
    std::int32_t secondaryBus(std::uint32_t bridge);
    // Drops everything in the order the plug-ins and the bridge session rely on.
    void release();

    // Destroyed last, after release() has run.
    cRecursiveMutex mMutex;
    std::shared_ptr<nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex> mBridges;
    std::shared_ptr<iQorPluginFinder> mFinder;
    // External plug-ins in registration order, the built-in one last.
    std::vector<std::shared_ptr<tPlugin>> mPlugins;
    std::map<sQorDeviceAddress, sLocation> mLocations;
    bool mEnumerated = false;
};

}  // namespace ZUQOR_NAMESPACE

#endif
