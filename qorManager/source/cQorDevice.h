// One device of a session as the manager sees it: what its plug-in reported, read once at
// construction, and its place in the tree of devices. Only the terminal name is asked again at
// query time, because the plug-in may rename a terminal device while a session is open.
#ifndef ZUQOR_QORMANAGER_CQORDEVICE_H
#define ZUQOR_QORMANAGER_CQORDEVICE_H

#include "error/zuerrRaise.h"
#include "iQorDevice.h"
#include "qorNoValue.h"
#include "sDownstreamPortInfo.h"
#include "sQorDeviceAddress.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

template <class tPluginManager>
class cQorDeviceTemplated : public iQorDevice {
public:
    using sDownstreamPortInfo = ZUQOR_NAMESPACE::sDownstreamPortInfo;

    // Reads the device at `address` from the plug-in manager, which must outlive the device.
    // Raises -388802 for a null plug-in manager, -388803 for an inconsistent device, and passes
    // on every failed query except a terminal device's missing name.
    cQorDeviceTemplated(const sQorDeviceAddress& address, tPluginManager* pluginManager);

    // Index of the first downstream port leading to `bus`, or -1.
    std::int32_t findDsPortByBus(std::int32_t bus) const;
    // Hangs this device on `candidate` when one of its ports leads to this device's upstream bus.
    bool linkToParent(const cQorDeviceTemplated& candidate);
    // The name of this terminal device's port leading to `bus`; for another device, that of the
    // terminal device upstream through which it is reached.
    const std::string& getTerminalPortName(std::int32_t bus) const;

    const sQorDeviceAddress& getAddress() const { return mAddress; }
    std::int32_t getUpstreamBus() const { return mUpstreamBus; }
    bool isTerminal() const { return mTerminal; }
    const cQorDeviceTemplated* getParent() const { return mParent; }

    std::int32_t getDepth() const override;
    std::int32_t getDsPortCount() const override { return std::int32_t(mDsPorts.size()); }
    std::int32_t getCategory() const override { return mCategory; }
    std::int32_t getLinkWidthPerLabel() const override { return mLinkWidthPerLabel; }
    std::int32_t getValue09() const override { return mValue09; }
    std::int32_t getValue0A() const override { return mValue0A; }
    const std::string& getModelName() const override { return mModelName; }

    std::int32_t getDsPortLinkWidth(std::uint32_t port) const override {
        return dsPort(port).linkWidth;
    }
    std::int32_t getDsPortLinkParam(std::uint32_t port) const override {
        return dsPort(port).linkParameter;
    }
    std::int32_t getDsPortMaxLinkWidth(std::uint32_t port) const override {
        return dsPort(port).maxLinkWidth;
    }
    std::int32_t getDsPortMaxLinkGeneration(std::uint32_t port) const override {
        return dsPort(port).maxLinkGeneration;
    }
    std::int32_t getDsPortSecondaryBus(std::uint32_t port) const override {
        return dsPort(port).bus;
    }
    const std::string& getDsPortSlotPath(std::uint32_t port) const override {
        return dsPort(port).slotPath;
    }
    const std::string& getDsPortName(std::uint32_t port) const override {
        return dsPort(port).name;
    }

    const std::string& getUpstreamPortSlotPath() const override;
    const std::string& getUpstreamPortName() const override;
    std::string getDeviceName() const override;
    std::string getTerminalDeviceName() const override;
    const std::string& getTerminalPortName() const override;
    std::string getUpstreamDeviceName() const override;

private:
    const sDownstreamPortInfo& dsPort(std::uint32_t port) const {
        if (port >= mDsPorts.size()) ZUERR_RAISE(kQorManErrInvalidParam);
        return *mDsPorts[port];
    }
    // The parent's port this device hangs on, or null.
    const sDownstreamPortInfo* upstreamPort() const;

    tPluginManager* mPluginManager;
    sQorDeviceAddress mAddress;
    std::string mModelName = nNoValue::kText;
    std::int32_t mCategory = 0;
    std::int32_t mUpstreamBus = nNoValue::kNumber;
    std::int32_t mLinkWidthPerLabel = nNoValue::kNumber;
    std::int32_t mValue09 = nNoValue::kNumber;
    std::int32_t mValue0A = nNoValue::kNumber;
    std::vector<std::shared_ptr<const sDownstreamPortInfo>> mDsPorts;
    bool mTerminal = false;
    std::string mTerminalName = nNoValue::kText;
    const cQorDeviceTemplated* mParent = nullptr;
};

// The most downstream ports a device can have.
constexpr std::int32_t kMaxDsPorts = 256;

namespace nQorDeviceNames {

inline bool isAvailable(const std::string& text) { return !nNoValue::isNoValue(text); }

// The name of a device `depth` hops below terminal device `terminal`, reached through that
// device's port `port`; "_" when a part is missing.
inline std::string chainName(const std::string& terminal, const std::string& port,
                             std::int32_t depth, std::int32_t number) {
    if (!isAvailable(terminal) || !isAvailable(port) || nNoValue::isNoValue(depth)) {
        return nNoValue::kText;
    }
    return terminal + "Port" + port + "Dev" + std::to_string(number);
}

}  // namespace nQorDeviceNames

template <class tPluginManager>
cQorDeviceTemplated<tPluginManager>::cQorDeviceTemplated(const sQorDeviceAddress& address,
                                                         tPluginManager* pluginManager)
    : mPluginManager(pluginManager), mAddress(address) {
    if (mPluginManager == nullptr) ZUERR_RAISE(kQorManErrInvalidParam);
    mModelName = mPluginManager->getModelName(mAddress);
    mCategory = mPluginManager->getCategory(mAddress);
    try {
        mTerminalName = mPluginManager->getTerminalDeviceName(mAddress);
    } catch (const zuerr::Exception& exception) {
        // A terminal device whose name is not assigned yet is still a terminal device.
        if (exception.code() != kQorPluginErrTerminalWithoutName) throw;
        mTerminalName = nNoValue::kText;
        mTerminal = true;
    }
    mTerminal = mTerminal || nQorDeviceNames::isAvailable(mTerminalName);
    mLinkWidthPerLabel = mPluginManager->getLinkWidthPerLabel(mAddress);
    mValue09 = mPluginManager->getValue09(mAddress);
    mValue0A = mPluginManager->getValue0A(mAddress);
    mUpstreamBus = mPluginManager->getUpstreamBus(mAddress);
    const std::int32_t count = mPluginManager->getDsPortCount(mAddress);
    // A port index is the low byte of an attribute identifier: port 256 would be asked under
    // another attribute's identifier. Refused before asking, so that a huge count costs nothing.
    if (count > kMaxDsPorts) ZUERR_RAISE(kQorManErrInvalidDevice);
    for (std::int32_t port = 0; port < count; ++port) {
        mDsPorts.push_back(std::make_shared<const sDownstreamPortInfo>(
            mPluginManager->getDsPortInfo(mAddress, static_cast<std::uint32_t>(port))));
    }

    if (!nQorDeviceNames::isAvailable(mModelName) || mCategory == 0) {
        ZUERR_RAISE(kQorManErrInvalidDevice);
    }
    if (nNoValue::isNoValue(mUpstreamBus) && count < 1) ZUERR_RAISE(kQorManErrInvalidDevice);
    if (count > 1 && !mTerminal) ZUERR_RAISE(kQorManErrInvalidDevice);
    if (nNoValue::isNoValue(mUpstreamBus) && !mTerminal) ZUERR_RAISE(kQorManErrInvalidDevice);
}

template <class tPluginManager>
std::int32_t cQorDeviceTemplated<tPluginManager>::findDsPortByBus(std::int32_t bus) const {
    for (std::size_t port = 0; port < mDsPorts.size(); ++port) {
        if (mDsPorts[port]->bus == bus) return std::int32_t(port);
    }
    return -1;
}

template <class tPluginManager>
bool cQorDeviceTemplated<tPluginManager>::linkToParent(const cQorDeviceTemplated& candidate) {
    if (candidate.findDsPortByBus(mUpstreamBus) == -1) return false;
    mParent = &candidate;
    return true;
}

template <class tPluginManager>
std::int32_t cQorDeviceTemplated<tPluginManager>::getDepth() const {
    if (mTerminal) return 0;
    if (mParent == nullptr) return nNoValue::kNumber;
    const std::int32_t parentDepth = mParent->getDepth();
    return nNoValue::isNoValue(parentDepth) ? nNoValue::kNumber : parentDepth + 1;
}

template <class tPluginManager>
std::string cQorDeviceTemplated<tPluginManager>::getTerminalDeviceName() const {
    if (!mTerminal) {
        return mParent != nullptr ? mParent->getTerminalDeviceName() : nNoValue::kText;
    }
    std::string live = mPluginManager->getTerminalDeviceName(mAddress);
    return nQorDeviceNames::isAvailable(live) ? live : mTerminalName;
}

template <class tPluginManager>
const std::string& cQorDeviceTemplated<tPluginManager>::getTerminalPortName(
    std::int32_t bus) const {
    if (mTerminal) {
        const std::int32_t port = findDsPortByBus(bus);
        return port == -1 ? nNoValue::kTextString : mDsPorts[std::size_t(port)]->name;
    }
    return getTerminalPortName();
}

template <class tPluginManager>
const std::string& cQorDeviceTemplated<tPluginManager>::getTerminalPortName() const {
    return mParent != nullptr ? mParent->getTerminalPortName(mUpstreamBus) : nNoValue::kTextString;
}

template <class tPluginManager>
std::string cQorDeviceTemplated<tPluginManager>::getDeviceName() const {
    const std::string terminal = getTerminalDeviceName();
    if (mTerminal) return terminal;
    const std::int32_t depth = getDepth();
    return nQorDeviceNames::chainName(terminal, getTerminalPortName(), depth, depth);
}

template <class tPluginManager>
std::string cQorDeviceTemplated<tPluginManager>::getUpstreamDeviceName() const {
    if (mParent == nullptr) return nNoValue::kText;
    // A terminal device is named in the chain of its parent's terminal device.
    const cQorDeviceTemplated& named = mTerminal ? *mParent : *this;
    const std::string terminal = named.getTerminalDeviceName();
    const std::int32_t depth = named.getDepth();
    const std::int32_t number = mTerminal ? depth + 1 : depth;
    return nQorDeviceNames::chainName(terminal, getTerminalPortName(), depth, number);
}

template <class tPluginManager>
const typename cQorDeviceTemplated<tPluginManager>::sDownstreamPortInfo*
cQorDeviceTemplated<tPluginManager>::upstreamPort() const {
    if (mParent == nullptr) return nullptr;
    const std::int32_t port = mParent->findDsPortByBus(mUpstreamBus);
    return port == -1 ? nullptr : mParent->mDsPorts[std::size_t(port)].get();
}

template <class tPluginManager>
const std::string& cQorDeviceTemplated<tPluginManager>::getUpstreamPortSlotPath() const {
    const sDownstreamPortInfo* port = nNoValue::isNoValue(mUpstreamBus) ? nullptr : upstreamPort();
    return port != nullptr ? port->slotPath : nNoValue::kTextString;
}

template <class tPluginManager>
const std::string& cQorDeviceTemplated<tPluginManager>::getUpstreamPortName() const {
    const sDownstreamPortInfo* port = upstreamPort();
    return port != nullptr ? port->name : nNoValue::kTextString;
}

}  // namespace ZUQOR_NAMESPACE

#endif
