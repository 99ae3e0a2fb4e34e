#include "pciDeviceTable.h"

#include "error/zuerrException.h"
#include "error/zuerrRaise.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace ZUQOR_NAMESPACE {
namespace nPciDeviceTable {
namespace {

constexpr std::uint32_t kIndexMask = 0xFFu;
// The caller's text buffer, NUL included.
constexpr std::size_t kTextBufferSize = 256;
constexpr char kIndexMessage[] = "Tried to specify an index on a non-indexable attribute.";

std::uint32_t indexOf(std::uint32_t attribute) { return attribute & kIndexMask; }

// Comes before the device index is looked at.
void requireNoIndex(std::uint32_t attribute) {
    if (indexOf(attribute) != 0) ZUERR_RAISE_MESSAGE(kQorManErrInvalidParam, kIndexMessage);
}

// The checked accesses throw std::out_of_range, which the export answers with -388802.
const sPciDeviceRecord& deviceAt(const tDeviceTable& devices, std::uint32_t device) {
    return devices.at(device);
}

const sPciPortRecord& portAt(const tDeviceTable& devices, std::uint32_t device,
                             std::uint32_t attribute) {
    return deviceAt(devices, device).ports.at(indexOf(attribute));
}

// `notAvailable` is the stored value that stands for no value.
std::int32_t available(std::int32_t value, std::int32_t notAvailable) {
    if (value == notAvailable) ZUERR_RAISE(kQorManErrAttributeNotSupported);
    return value;
}

std::int32_t numberOf(const tDeviceTable& devices, std::uint32_t device, std::uint32_t attribute) {
    switch (attribute & ~kIndexMask) {
    case kQorPluginAttrDeviceCategory:
        requireNoIndex(attribute);
        return deviceAt(devices, device).deviceCategory;
    case kQorPluginAttrPciBusNumber:
        requireNoIndex(attribute);
        return deviceAt(devices, device).address.bus;
    case kQorPluginAttrPciDeviceNumber:
        requireNoIndex(attribute);
        return deviceAt(devices, device).address.device;
    case kQorPluginAttrPciFunctionNumber:
        requireNoIndex(attribute);
        return deviceAt(devices, device).address.function;
    case kQorPluginAttrUpstreamBusNumber:
        requireNoIndex(attribute);
        return available(deviceAt(devices, device).upstreamBus, -1);
    case kQorPluginAttrDsPortCount:
        requireNoIndex(attribute);
        return static_cast<std::int32_t>(deviceAt(devices, device).ports.size());
    case kQorPluginAttrDsPortSecondaryBus: return portAt(devices, device, attribute).secondaryBus;
    // The index byte of this one is ignored.
    case kQorPluginAttrLinkWidthPerLabel:
        return available(deviceAt(devices, device).linkWidthPerLabel, 0);
    // Nothing here supplies these, so the device does not matter.
    case kQorPluginAttrDeviceValue09:
    case kQorPluginAttrDeviceValue0A:
        requireNoIndex(attribute);
        ZUERR_RAISE(kQorManErrAttributeNotSupported);
    case kQorPluginAttrDsPortLinkWidth:
        return available(portAt(devices, device, attribute).linkWidth, 0);
    case kQorPluginAttrDsPortLinkParam:
        return available(portAt(devices, device, attribute).linkParameter, 0);
    default: ZUERR_RAISE(kQorManErrInvalidParam);
    }
}

const std::string& textOf(const tDeviceTable& devices, std::uint32_t device,
                          std::uint32_t attribute) {
    switch (attribute & ~kIndexMask) {
    case kQorPluginAttrModelName:
        requireNoIndex(attribute);
        return deviceAt(devices, device).modelName;
    // Maps are not kept; the manager derives the links from the bus numbers instead.
    case kQorPluginAttrUpstreamMap:
    case kQorPluginAttrDsPortMap: ZUERR_RAISE(kQorManErrAttributeNotSupported);
    case kQorPluginAttrDsPortVisibleName: return portAt(devices, device, attribute).label;
    case kQorPluginAttrTerminalDeviceName:
        requireNoIndex(attribute);
        return deviceAt(devices, device).terminalName;
    // Slot paths of ports included: the manager takes this answer as not available.
    default: ZUERR_RAISE(kQorManErrInvalidParam);
    }
}

// Raised by hand so that errno is set after the description has been built.
[[noreturn]] void raiseTextTooLong(std::int32_t line) {
    zuerr::Exception exception;
    exception.status().setError(
        kQorManErrSoftwareFault,
        zuerr::SourceLocation{ZUERR_SOURCE_FILE, line, ZUQOR_COMPONENT, "kQorManErrSoftwareFault"});
    errno = ERANGE;
    throw exception;
}

void deliver(const std::string& text, char* buffer) {
    const std::size_t length = std::strlen(text.c_str());  // up to the first NUL
    if (length + 1 > kTextBufferSize) {
        buffer[0] = '\0';
        raiseTextTooLong(__LINE__);
    }
    std::memcpy(buffer, text.c_str(), length + 1);
    errno = 0;
}

}  // namespace

void getAttributeI32(const tDeviceTable& devices, std::uint32_t device, std::uint32_t attribute,
                     std::int32_t* value) {
    if (value == nullptr) ZUERR_RAISE(kQorManErrInvalidParam);
    *value = numberOf(devices, device, attribute);
}

void getAttributeUTF8(const tDeviceTable& devices, std::uint32_t device, std::uint32_t attribute,
                      char* buffer) {
    if (buffer == nullptr) ZUERR_RAISE(kQorManErrInvalidParam);
    deliver(textOf(devices, device, attribute), buffer);
}

}  // namespace nPciDeviceTable
}  // namespace ZUQOR_NAMESPACE
