#include "pciDeviceTable.h"

#include "attribute/attributeId.h"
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

using nAttributeId::baseOf;
using nAttributeId::indexOf;

// The caller's text buffer, NUL included.
constexpr std::size_t kTextBufferSize = 256;

// Comes before the device index is looked at.
void requireNoIndex(std::uint32_t attribute) {
    if (nAttributeId::hasIndex(attribute)) {
        ZUERR_RAISE_MESSAGE(kQorManErrInvalidParam, nAttributeId::kNonIndexableMessage);
    }
}

// The checked accesses throw std::out_of_range, which the export answers with -388802.
const sPciDeviceRecord& deviceAt(const tDeviceTable& devices, std::uint32_t device) {
    return devices.at(device);
}

const sPciPortRecord& portAt(const tDeviceTable& devices, std::uint32_t device,
                             std::uint32_t attribute) {
    return deviceAt(devices, device).ports.at(indexOf(attribute));
}

// The answers that are returned rather than thrown, because the manager asks for them on every
// session: a value (kQorManSuccess), no value (-388804) and an identifier that this table does
// not know (-388802, without a "Message"). The other failures throw.

// Stores the value unless it is `notAvailable`, the stored value that stands for no value.
std::int32_t available(std::int32_t value, std::int32_t notAvailable, std::int32_t* out) {
    if (value == notAvailable) return kQorManErrAttributeNotSupported;
    *out = value;
    return kQorManSuccess;
}

std::int32_t given(std::int32_t value, std::int32_t* out) {
    *out = value;
    return kQorManSuccess;
}

std::int32_t numberOf(const tDeviceTable& devices, std::uint32_t device, std::uint32_t attribute,
                      std::int32_t* out) {
    switch (baseOf(attribute)) {
    case kQorPluginAttrDeviceCategory:
        requireNoIndex(attribute);
        return given(deviceAt(devices, device).deviceCategory, out);
    case kQorPluginAttrPciBusNumber:
        requireNoIndex(attribute);
        return given(deviceAt(devices, device).address.bus, out);
    case kQorPluginAttrPciDeviceNumber:
        requireNoIndex(attribute);
        return given(deviceAt(devices, device).address.device, out);
    case kQorPluginAttrPciFunctionNumber:
        requireNoIndex(attribute);
        return given(deviceAt(devices, device).address.function, out);
    case kQorPluginAttrUpstreamBusNumber:
        requireNoIndex(attribute);
        return available(deviceAt(devices, device).upstreamBus, -1, out);
    case kQorPluginAttrDsPortCount:
        requireNoIndex(attribute);
        return given(static_cast<std::int32_t>(deviceAt(devices, device).ports.size()), out);
    case kQorPluginAttrDsPortSecondaryBus:
        return given(portAt(devices, device, attribute).secondaryBus, out);
    // The index byte of this one is ignored.
    case kQorPluginAttrLinkWidthPerLabel:
        return available(deviceAt(devices, device).linkWidthPerLabel, 0, out);
    // Nothing here supplies these, so the device does not matter.
    case kQorPluginAttrDeviceValue09:
    case kQorPluginAttrDeviceValue0A:
        requireNoIndex(attribute);
        return kQorManErrAttributeNotSupported;
    case kQorPluginAttrDsPortLinkWidth:
        return available(portAt(devices, device, attribute).linkWidth, 0, out);
    case kQorPluginAttrDsPortLinkParam:
        return available(portAt(devices, device, attribute).linkParameter, 0, out);
    case kQorPluginAttrDsPortMaxLinkWidth:
        return available(portAt(devices, device, attribute).maxLinkWidth, 0, out);
    case kQorPluginAttrDsPortMaxLinkGeneration:
        return available(portAt(devices, device, attribute).maxLinkGeneration, 0, out);
    default: return kQorManErrInvalidParam;
    }
}

// The text, or null with the code in *code.
const std::string* textOf(const tDeviceTable& devices, std::uint32_t device,
                          std::uint32_t attribute, std::int32_t* code) {
    switch (baseOf(attribute)) {
    case kQorPluginAttrModelName:
        requireNoIndex(attribute);
        return &deviceAt(devices, device).modelName;
    // Maps are not kept; the manager derives the links from the bus numbers instead.
    case kQorPluginAttrUpstreamMap:
    case kQorPluginAttrDsPortMap: *code = kQorManErrAttributeNotSupported; return nullptr;
    case kQorPluginAttrDsPortVisibleName: return &portAt(devices, device, attribute).label;
    case kQorPluginAttrTerminalDeviceName:
        requireNoIndex(attribute);
        return &deviceAt(devices, device).terminalName;
    // Slot paths of ports included: the manager takes this answer as not available.
    default: *code = kQorManErrInvalidParam; return nullptr;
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

std::int32_t answerAttributeI32(const tDeviceTable& devices, std::uint32_t device,
                                std::uint32_t attribute, std::int32_t* value) {
    if (value == nullptr) ZUERR_RAISE(kQorManErrInvalidParam);
    return numberOf(devices, device, attribute, value);
}

std::int32_t answerAttributeUTF8(const tDeviceTable& devices, std::uint32_t device,
                                 std::uint32_t attribute, char* buffer) {
    if (buffer == nullptr) ZUERR_RAISE(kQorManErrInvalidParam);
    std::int32_t code = kQorManSuccess;
    const std::string* text = textOf(devices, device, attribute, &code);
    if (text == nullptr) return code;
    deliver(*text, buffer);
    return kQorManSuccess;
}

}  // namespace nPciDeviceTable
}  // namespace ZUQOR_NAMESPACE
