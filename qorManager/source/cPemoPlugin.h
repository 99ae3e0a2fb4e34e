// The built-in plug-in: every device that the platform's kernel driver publishes with a model
// name, a category and a PCI address, read through the device iterator. The iterator type is a
// parameter so that tests can give it a walk of their own.
#ifndef ZUQOR_QORMANAGER_CPEMOPLUGIN_H
#define ZUQOR_QORMANAGER_CPEMOPLUGIN_H

#include "attribute/attributeId.h"
#include "error/tStatus.h"
#include "error/tStatusConversion.h"
#include "error/zuerrRaise.h"
#include "iEnumerationObserver.h"
#include "platform/littleEndian.h"
#include "platform/tDeviceIterator.h"
#include "qorNoValue.h"
#include "qorPluginWrapper/iQorPlugin.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {
namespace nPemoPluginHelpers {

// Size of the buffer that every text property is read into.
constexpr std::size_t kTextBufferSize = 256;
// Size of the buffer that every number property is read into.
constexpr std::size_t kNumberBufferSize = 11;
// At most this many downstream ports are read per device.
constexpr std::uint32_t kMaxPorts = 256;

// The buffer's text up to its first NUL, or all of it when it holds none.
std::string textOfBuffer(const char* buffer, std::size_t size);
// `prefix` followed by the port number in decimal.
std::string portPropertyName(const char* prefix, std::uint32_t port);

// Raises -388802 for a bad device or port index, with the checked access's text as
// "stdexception".
[[noreturn]] void raiseOutOfRange(const std::out_of_range& error, const char* file,
                                  std::int32_t line);

}  // namespace nPemoPluginHelpers

template <class tDeviceIterator>
class cPemoPluginTemplated : public nZuQorPluginWrapper_15_0::iQorPlugin {
public:
    struct sDownstreamPortInfo {
        std::string visibleName = nNoValue::kText;
        std::string map = nNoValue::kText;
    };

    struct sDeviceInformation {
        std::uint8_t busNumber = 255;
        std::uint8_t deviceNumber = 255;
        std::uint8_t functionNumber = 255;
        std::string modelName = nNoValue::kText;
        std::int32_t deviceCategory = 0;
        std::string upstreamMap = nNoValue::kText;
        std::string terminalDeviceName = nNoValue::kText;
        std::vector<std::shared_ptr<sDownstreamPortInfo>> downstreamPorts;
    };

    cPemoPluginTemplated() = default;

    // Appends the devices; the list is not emptied first, finalize does that.
    void initialize() override {
        nZUPEMO000::tStatus status;
        tDeviceIterator devices(&status);
        iEnumerationObserver* const observer = enumerationObserver();
        if (observer != nullptr && nZUPEMO000::holdsError(&status)) {
            observer->driverTreeUnreadable(static_cast<std::int32_t>(status.code));
        }
        zuerr::throwIfError(status);
        for (; !devices.isEnd(); devices.advance()) {
            std::shared_ptr<sDeviceInformation> device = readDevice(devices, observer);
            if (device != nullptr) mDevices.push_back(device);
        }
    }

    void finalize() override { mDevices.clear(); }

    void getDeviceCount(std::uint32_t& count) override {
        count = static_cast<std::uint32_t>(mDevices.size());
    }

    void getDeviceAttributeI32(std::uint32_t deviceIndex, std::uint32_t attributeId,
                               std::int32_t& value) override {
        const sDeviceInformation& device = deviceAt(deviceIndex);
        const std::uint32_t index = nAttributeId::indexOf(attributeId);
        switch (nAttributeId::baseOf(attributeId)) {
        case kQorPluginAttrDeviceCategory: value = exact(index, device.deviceCategory); return;
        case kQorPluginAttrPciBusNumber: value = exact(index, device.busNumber); return;
        case kQorPluginAttrPciDeviceNumber: value = exact(index, device.deviceNumber); return;
        case kQorPluginAttrPciFunctionNumber: value = exact(index, device.functionNumber); return;
        case kQorPluginAttrDsPortCount:
            value = exact(index, static_cast<std::int32_t>(device.downstreamPorts.size()));
            return;
        case kQorPluginAttrUpstreamBusNumber:
        case kQorPluginAttrLinkWidthPerLabel:
        case kQorPluginAttrDeviceValue09:
        case kQorPluginAttrDeviceValue0A: value = exact(index, nNoValue::kNumber); return;
        // The port index of these is not checked: no port has a value.
        case kQorPluginAttrDsPortSecondaryBus:
        case kQorPluginAttrDsPortLinkWidth:
        case kQorPluginAttrDsPortLinkParam: value = nNoValue::kNumber; return;
        default: ZUERR_RAISE(kQorManErrInvalidParam);
        }
    }

    void getDeviceAttributeUTF8(std::uint32_t deviceIndex, std::uint32_t attributeId,
                                std::string& value) override {
        const sDeviceInformation& device = deviceAt(deviceIndex);
        const std::uint32_t index = nAttributeId::indexOf(attributeId);
        switch (nAttributeId::baseOf(attributeId)) {
        case kQorPluginAttrModelName: value = exact(index, device.modelName); return;
        case kQorPluginAttrUpstreamMap: value = exact(index, device.upstreamMap); return;
        case kQorPluginAttrTerminalDeviceName:
            value = exact(index, device.terminalDeviceName);
            return;
        case kQorPluginAttrDsPortMap: value = portAt(device, index).map; return;
        case kQorPluginAttrDsPortVisibleName: value = portAt(device, index).visibleName; return;
        // Slot paths of ports are not published by the driver; the manager takes this
        // answer as not available.
        default: ZUERR_RAISE(kQorManErrInvalidParam);
        }
    }

    std::string getName() override { return "PEMO Plugin"; }

private:
    // The value of an attribute without an index; an index byte is refused.
    template <class tValue>
    static tValue exact(std::uint32_t index, const tValue& value) {
        if (index != 0) ZUERR_RAISE(kQorManErrInvalidParam);
        return value;
    }

    const sDeviceInformation& deviceAt(std::uint32_t deviceIndex) const {
        try {
            return *mDevices.at(deviceIndex);
        } catch (const std::out_of_range& error) {
            nPemoPluginHelpers::raiseOutOfRange(error, ZUERR_SOURCE_FILE, __LINE__);
        }
    }

    static const sDownstreamPortInfo& portAt(const sDeviceInformation& device, std::uint32_t port) {
        try {
            return *device.downstreamPorts.at(port);
        } catch (const std::out_of_range& error) {
            nPemoPluginHelpers::raiseOutOfRange(error, ZUERR_SOURCE_FILE, __LINE__);
        }
    }

    // Reads one text property into `field`; a failed read leaves the field as it was. The code
    // of a failure goes to `code` when given.
    static bool readText(const tDeviceIterator& devices, const char* name, std::string& field,
                         std::int32_t* code = nullptr) {
        char buffer[nPemoPluginHelpers::kTextBufferSize] = {};
        nZUPEMO000::tStatus status;
        devices.readDeviceProperty(name, buffer, sizeof buffer, nullptr, &status);
        if (nZUPEMO000::holdsError(&status)) {
            if (code != nullptr) *code = static_cast<std::int32_t>(status.code);
            return false;
        }
        field = nPemoPluginHelpers::textOfBuffer(buffer, sizeof buffer);
        return true;
    }

    // The ports 0 to n - 1: the first port without both properties ends the list.
    static void readPorts(const tDeviceIterator& devices, sDeviceInformation& device,
                          iEnumerationObserver* observer) {
        using nPemoPluginHelpers::portPropertyName;
        for (std::uint32_t port = 0; port < nPemoPluginHelpers::kMaxPorts; ++port) {
            auto info = std::make_shared<sDownstreamPortInfo>();
            const std::string map = portPropertyName("qorDsPortMap", port);
            const std::string label = portPropertyName("qorDsPortVisibleName", port);
            std::int32_t code = 0;
            const char* failed = nullptr;
            if (!readText(devices, map.c_str(), info->map, &code)) {
                failed = map.c_str();
            } else if (!readText(devices, label.c_str(), info->visibleName, &code)) {
                failed = label.c_str();
            }
            if (failed != nullptr) {
                if (observer != nullptr)
                    observer->driverPortsEnded(devices.currentPath(), port, failed, code);
                return;
            }
            device.downstreamPorts.push_back(info);
        }
    }

    // The device under the cursor, or null when it lacks a property that it needs; the observer,
    // when there is one, hears which.
    static std::shared_ptr<sDeviceInformation> readDevice(const tDeviceIterator& devices,
                                                          iEnumerationObserver* observer) {
        const auto skip = [&](const char* property, std::int32_t code) {
            if (observer != nullptr)
                observer->driverDeviceSkipped(devices.currentPath(), property, code);
            return nullptr;
        };
        const auto unread = [&](const char* property, std::int32_t code) {
            if (observer != nullptr)
                observer->driverTextUnread(devices.currentPath(), property, code);
        };
        auto device = std::make_shared<sDeviceInformation>();
        readPorts(devices, *device, observer);
        std::int32_t code = 0;
        if (!readText(devices, "qorUpstreamMap", device->upstreamMap, &code)) {
            if (device->downstreamPorts.empty()) return skip("qorUpstreamMap", code);
            unread("qorUpstreamMap", code);
        }
        if (!readText(devices, "modelName", device->modelName, &code)) {
            return skip("modelName", code);
        }

        // One status for the four numbers; the buffer is cleared before each read, so that a
        // short property never shows bytes of the one before.
        nZUPEMO000::tStatus status;
        const char* firstFailure = nullptr;
        unsigned char number[nPemoPluginHelpers::kNumberBufferSize];
        const auto readNumber = [&](auto read, const char* name) {
            std::memset(number, 0, sizeof number);
            (devices.*read)(name, number, sizeof number, nullptr, &status);
            if (firstFailure == nullptr && nZUPEMO000::holdsError(&status)) firstFailure = name;
        };
        readNumber(&tDeviceIterator::readDeviceProperty, "qorDeviceCategory");
        if (nZUPEMO000::holdsError(&status)) {
            return skip(firstFailure, static_cast<std::int32_t>(status.code));
        }
        device->deviceCategory = static_cast<std::int32_t>(nZUPEMO000::littleEndianU32(number));

        if (!readText(devices, "qorTerminalDeviceName", device->terminalDeviceName, &code)) {
            unread("qorTerminalDeviceName", code);
        }

        readNumber(&tDeviceIterator::readBusProperty, "pciBusNumber");
        device->busNumber = number[0];
        readNumber(&tDeviceIterator::readBusProperty, "pciDeviceNumber");
        device->deviceNumber = number[0];
        readNumber(&tDeviceIterator::readBusProperty, "pciFunctionNumber");
        device->functionNumber = number[0];
        if (nZUPEMO000::holdsError(&status)) {
            return skip(firstFailure, static_cast<std::int32_t>(status.code));
        }
        if (observer != nullptr) {
            observer->driverDeviceRead(
                devices.currentPath(),
                sDriverDeviceView{{device->busNumber, device->deviceNumber, device->functionNumber},
                                  device->modelName,
                                  device->deviceCategory,
                                  device->terminalDeviceName,
                                  device->upstreamMap,
                                  static_cast<std::uint32_t>(device->downstreamPorts.size())});
        }
        return device;
    }

    std::vector<std::shared_ptr<sDeviceInformation>> mDevices;
};

using cPemoPlugin = cPemoPluginTemplated<nZUPEMO000::tDeviceIterator>;

}  // namespace ZUQOR_NAMESPACE

#endif
