/*
 * Keeps the plug-ins and the PCI bridge session, and maps each device address to the plug-in and
 * index that answer for it. refresh() has to run before any read by address: it starts the
 * plug-ins and fills mLocations, without which locate() raises. The getters find the plug-in
 * through locate() and ask it for an attribute, with the nNoValue constants marking what it did
 * not supply. Where a plug-in describes a bridge by slot path or map text, the bridge library
 * leads from there to a bus. One recursive mutex guards this state, so methods can call each other
 * while holding it.
 */
#include "cQorPluginManager.h"

#include "error/tStatusConversion.h"
#include "error/zuerrRaise.h"
#include "pciBrdWrapper/zuPciBrd.h"
#include "qorNoValue.h"
#include "slotpath/cSlotPath.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>

#include <mutex>
#include <utility>

namespace ZUQOR_NAMESPACE {

namespace {

bool hasCode(const zuerr::Exception& failure, std::int32_t code) { return failure.code() == code; }

}  // namespace

cQorPluginManager::cQorPluginManager(
    std::shared_ptr<iQorPluginFinder> finder,
    std::shared_ptr<nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex> bridges)
    : mBridges(std::move(bridges)), mFinder(std::move(finder)) {
    nZUPEMO000::tStatus status;
    mMutex.create(&status);
    zuerr::throwIfError(status);

    std::lock_guard<cRecursiveMutex> lock(mMutex);
    // The destructor does not run for a constructor that throws, so release() is called here to
    // keep the same order of teardown.
    try {
        mFinder->findPlugins(mPlugins);
    } catch (...) {
        release();
        throw;
    }
}

cQorPluginManager::~cQorPluginManager() {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    release();
}

// The order matters: mLocations holds plain pointers to the plug-ins and goes before them, and the
// plug-ins go one by one in list order before the finder and the bridge wrapper. Callers hold the
// mutex.
void cQorPluginManager::release() {
    mLocations.clear();
    // External plug-ins finalise and unload when their last reference goes.
    for (auto& plugin : mPlugins) plugin.reset();
    mPlugins.clear();
    mFinder.reset();
    // The wrapper closes its bridge session when it goes.
    mBridges.reset();
}

// Rebuilds the whole address table, so an address known before may be gone afterwards and every
// sLocation reference taken earlier becomes invalid.
void cQorPluginManager::refresh() {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    mLocations.clear();
    // On the first run no bridge session is open and no plug-in has been initialised, so there is
    // nothing to close or finalise. mEnumerated, set at the end, makes later runs do both before
    // starting again.
    if (mEnumerated) mBridges->CloseSession();
    mBridges->OpenSession(0);

    for (const auto& plugin : mPlugins) {
        // A plug-in that fails to start contributes no devices this time.
        try {
            if (mEnumerated) plugin->finalize();
            plugin->initialize();
            std::uint32_t count = 0;
            plugin->getDeviceCount(count);
            for (std::uint32_t index = 0; index < count; ++index) {
                // The inner try keeps one unreadable device from costing the plug-in its remaining
                // ones; the outer try keeps one plug-in from stopping those after it.
                try {
                    const sQorDeviceAddress address = readDeviceAddress(*plugin, index);
                    // The first plug-in, and within it the lowest index, keeps an address.
                    mLocations.emplace(address, sLocation{plugin.get(), index});
                } catch (...) {
                    // A device whose address cannot be read is left out.
                }
            }
        } catch (...) {
        }
    }
    mEnumerated = true;
}

// Returns a copy, which stays usable after a later refresh(); a read with an address that has gone
// by then raises in locate().
std::vector<sQorDeviceAddress> cQorPluginManager::listDeviceAddresses() {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    std::vector<sQorDeviceAddress> addresses;
    addresses.reserve(mLocations.size());
    for (const auto& entry : mLocations) addresses.push_back(entry.first);
    return addresses;
}

// The result refers into mLocations and lasts only until the next refresh(), so callers take the
// mutex before the call and keep it while they use the reference.
const cQorPluginManager::sLocation& cQorPluginManager::locate(
    const sQorDeviceAddress& address) const {
    const auto found = mLocations.find(address);
    if (found == mLocations.end()) ZUERR_RAISE(kQorManErrInvalidParam);
    return found->second;
}

sQorDeviceAddress cQorPluginManager::readDeviceAddress(tPlugin& plugin, std::uint32_t index) {
    // A variable that the plug-in leaves alone still holds the no-value number, which is how a
    // missing part is noticed below.
    std::int32_t bus = nNoValue::kNumber;
    std::int32_t device = nNoValue::kNumber;
    std::int32_t function = nNoValue::kNumber;
    plugin.getDeviceAttributeI32(index, kQorPluginAttrPciBusNumber, bus);
    plugin.getDeviceAttributeI32(index, kQorPluginAttrPciDeviceNumber, device);
    plugin.getDeviceAttributeI32(index, kQorPluginAttrPciFunctionNumber, function);
    if (bus == nNoValue::kNumber || device == nNoValue::kNumber || function == nNoValue::kNumber) {
        // One missing part discards the whole address. Devices without a full address share
        // FF:FF:FF, so only the first of them gets an entry in mLocations.
        return {0xFF, 0xFF, 0xFF};
    }
    return {static_cast<std::uint8_t>(bus), static_cast<std::uint8_t>(device),
            static_cast<std::uint8_t>(function)};
}

// `initial` is what comes back when the plug-in leaves the value alone: 0 for the category and the
// port count, the no-value number for the upstream bus.
std::int32_t cQorPluginManager::readNumber(const sQorDeviceAddress& address,
                                           std::uint32_t attribute, std::int32_t initial) {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    const sLocation& location = locate(address);
    std::int32_t value = initial;
    location.plugin->getDeviceAttributeI32(location.index, attribute, value);
    return value;
}

std::string cQorPluginManager::readText(const sQorDeviceAddress& address, std::uint32_t attribute) {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    const sLocation& location = locate(address);
    // The starting text marks "not supplied", which getUpstreamBus() tells apart from an empty
    // text.
    std::string value = nNoValue::kText;
    location.plugin->getDeviceAttributeUTF8(location.index, attribute, value);
    return value;
}

std::int32_t cQorPluginManager::readOptionalNumber(const sQorDeviceAddress& address,
                                                   std::uint32_t attribute) {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    const sLocation& location = locate(address);
    return optionalNumber(*location.plugin, location.index, attribute);
}

std::int32_t cQorPluginManager::optionalNumber(tPlugin& plugin, std::uint32_t index,
                                               std::uint32_t attribute) {
    std::int32_t value = nNoValue::kNumber;
    if (plugin.queryDeviceAttributeI32(index, attribute, value) == kQorManErrInvalidParam) {
        // Returns the constant instead of `value`, so nothing that a refused call may have written
        // gets out. Other statuses are not examined.
        return nNoValue::kNumber;
    }
    return value;
}

std::string cQorPluginManager::getModelName(const sQorDeviceAddress& address) {
    return readText(address, kQorPluginAttrModelName);
}

std::int32_t cQorPluginManager::getCategory(const sQorDeviceAddress& address) {
    return readNumber(address, kQorPluginAttrDeviceCategory, 0);
}

std::string cQorPluginManager::getTerminalDeviceName(const sQorDeviceAddress& address) {
    return readText(address, kQorPluginAttrTerminalDeviceName);
}

// Asks through the query form, so a plug-in that refuses the attribute yields the no-value number.
std::int32_t cQorPluginManager::getLinkWidthPerLabel(const sQorDeviceAddress& address) {
    return readOptionalNumber(address, kQorPluginAttrLinkWidthPerLabel);
}

std::int32_t cQorPluginManager::getValue09(const sQorDeviceAddress& address) {
    return readOptionalNumber(address, kQorPluginAttrDeviceValue09);
}

std::int32_t cQorPluginManager::getValue0A(const sQorDeviceAddress& address) {
    return readOptionalNumber(address, kQorPluginAttrDeviceValue0A);
}

std::int32_t cQorPluginManager::getDsPortCount(const sQorDeviceAddress& address) {
    return readNumber(address, kQorPluginAttrDsPortCount, 0);
}

// Tries the sources in order: the bus number from the plug-in, then its map text, resolved to a
// bridge whose bus is returned. With neither, the result is the no-value number. The mutex is held
// across all steps so that no refresh() on another thread comes between the reads; the nested
// calls lock it again.
std::int32_t cQorPluginManager::getUpstreamBus(const sQorDeviceAddress& address) {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    const std::int32_t bus =
        readNumber(address, kQorPluginAttrUpstreamBusNumber, nNoValue::kNumber);
    if (bus != nNoValue::kNumber) return bus;

    const std::string map = readText(address, kQorPluginAttrUpstreamMap);
    // Missing and empty differ: without a map the bus is unknown, while an empty map gives the
    // device's own bus, so a device on bus 5 returns 5.
    if (map == nNoValue::kText) return nNoValue::kNumber;
    // The device sits on its own upstream bus.
    if (map.empty()) return address.bus;

    const std::uint32_t bridge = resolveMapText(address, map);
    std::uint8_t bridgeBus = 0;
    mBridges->GetBridgeAddress(bridge, &bridgeBus, nullptr, nullptr);
    return bridgeBus;
}

// Turns map text, which is relative to the device, into a bridge. The path starts as that of the
// bridge above the device's bus, gets the device's own step in front and then the steps of the
// text; the bridge library looks up the finished path.
std::uint32_t cQorPluginManager::resolveMapText(const sQorDeviceAddress& address,
                                                const std::string& text) {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    const sLocation& location = locate(address);
    // The path is built on what the plug-in reports now; `address` serves only to find the plug-in
    // and its index.
    const sQorDeviceAddress own = readDeviceAddress(*location.plugin, location.index);

    std::uint32_t parent = nZuPciBrdWrapper_15_0::kNoBridge;
    mBridges->FindParentBridgeForBus(own.bus, parent);
    cSlotPath path;
    mBridges->GetBridgeSlotPath(parent, path);

    nZUPEMO000::tStatus status;
    path.pushFrontStep(own.device, own.function, &status);
    // Checked after each step, so an incomplete path never reaches the lookup, where it could name
    // a different bridge.
    zuerr::throwIfError(status);
    path.appendSteps(text, &status);
    zuerr::throwIfError(status);

    std::uint32_t bridge = 0;
    mBridges->FindBridgeBySlotPath(path, bridge);
    return bridge;
}

// Takes no lock itself; getDsPortInfo() calls it with the mutex held, as it does secondaryBus().
std::string cQorPluginManager::bridgeSlotPathText(std::uint32_t bridge) {
    cSlotPath path;
    mBridges->GetBridgeSlotPath(bridge, path);
    std::string text;
    nZUPEMO000::tStatus status;
    path.toText(text, &status);
    zuerr::throwIfError(status);
    return text;
}

std::int32_t cQorPluginManager::secondaryBus(std::uint32_t bridge) {
    std::uint32_t bus = 0;
    mBridges->GetAttributeU32(bridge, kZuPciBrdAttrSecondaryBus, &bus);
    return static_cast<std::int32_t>(bus);
}

// Fills in one downstream port. Each port attribute is a base number plus the port, so port 2 asks
// for base + 2. Bus and slot path complete each other: a slot path from the plug-in leads to the
// bus, otherwise the bus or the map text leads to the slot path.
sDownstreamPortInfo cQorPluginManager::getDsPortInfo(const sQorDeviceAddress& address,
                                                     std::uint32_t port) {
    std::lock_guard<cRecursiveMutex> lock(mMutex);
    const sLocation& location = locate(address);
    tPlugin& plugin = *location.plugin;
    const std::uint32_t index = location.index;
    sDownstreamPortInfo info;

    plugin.getDeviceAttributeUTF8(index, kQorPluginAttrDsPortVisibleName + port, info.name);

    // The link parameter is not asked for when the width is unknown.
    if (plugin.queryDeviceAttributeI32(index, kQorPluginAttrDsPortLinkWidth + port,
                                       info.linkWidth) == kQorManErrInvalidParam ||
        plugin.queryDeviceAttributeI32(index, kQorPluginAttrDsPortLinkParam + port,
                                       info.linkParameter) == kQorManErrInvalidParam) {
        // Width and parameter count only as a pair: if the parameter is refused after the width
        // was read, the width is dropped too.
        info.linkWidth = nNoValue::kNumber;
        info.linkParameter = nNoValue::kNumber;
    }
    info.maxLinkWidth = optionalNumber(plugin, index, kQorPluginAttrDsPortMaxLinkWidth + port);
    info.maxLinkGeneration =
        optionalNumber(plugin, index, kQorPluginAttrDsPortMaxLinkGeneration + port);

    if (plugin.queryDeviceAttributeUTF8(index, kQorPluginAttrDsPortSlotPath + port,
                                        info.slotPath) == kQorManErrInvalidParam) {
        info.slotPath = nNoValue::kText;
    }

    if (info.slotPath != nNoValue::kText) {
        nZUPEMO000::tStatus status;
        // Text that does not parse as a slot path fails the whole call; only the lookup below may
        // fail and still give a result.
        const cSlotPath path(info.slotPath.c_str(), &status);
        zuerr::throwIfError(status);
        try {
            std::uint32_t bridge = 0;
            mBridges->FindBridgeBySlotPath(path, bridge);
            info.bus = secondaryBus(bridge);
        } catch (const zuerr::Exception& failure) {
            // The bridge library's answer for a bridge it does not know: the port leads nowhere.
            if (!hasCode(failure, kZuPciBrdErrInvalidHandle)) throw;
            // The slot path stays in the result, so the caller still learns where the port is.
            info.bus = nNoValue::kNumber;
        }
        return info;
    }

    // Without a slot path the plug-in's bus number comes first, and the map text is asked for only
    // when that is missing.
    std::int32_t bus = nNoValue::kNumber;
    plugin.getDeviceAttributeI32(index, kQorPluginAttrDsPortSecondaryBus + port, bus);
    if (bus == nNoValue::kNumber) {
        std::string map = nNoValue::kText;
        plugin.getDeviceAttributeUTF8(index, kQorPluginAttrDsPortMap + port, map);
        // With no slot path, bus or map there is nothing to locate the port by, so the call raises
        // instead of returning a partly filled result.
        if (map == nNoValue::kText) ZUERR_RAISE(kQorManErrSoftwareFault);
        // An empty map has no special meaning here, unlike in getUpstreamBus(): it adds no steps,
        // so the path ends up as the device's own.
        const std::uint32_t bridge = resolveMapText(address, map);
        info.bus = secondaryBus(bridge);
        info.slotPath = bridgeSlotPathText(bridge);
    } else {
        info.bus = bus;
        std::uint32_t bridge = nZuPciBrdWrapper_15_0::kNoBridge;
        // The bridge directly above the port's bus is the port itself, so its slot path is the
        // port's.
        mBridges->FindParentBridgeForBus(static_cast<std::uint8_t>(bus), bridge);
        info.slotPath = bridgeSlotPathText(bridge);
    }
    return info;
}

}  // namespace ZUQOR_NAMESPACE
