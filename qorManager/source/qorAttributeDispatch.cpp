#include "qorAttributeDispatch.h"

#include "error/zuerrRaise.h"

#include <zuqor/qorManager.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace ZUQOR_NAMESPACE {
namespace {

constexpr std::uint32_t kIndexMask = 0xFFu;
const char kNotAvailableText[] = "_";

struct sNumericAttribute {
    std::uint32_t id;
    bool indexable;
    // Exactly one of the two is set: values decoded from the handle need no device.
    std::int32_t (*fromAddress)(const sQorDeviceAddress& address);
    std::int32_t (*fromDevice)(const iQorDevice& device, std::uint32_t port);
};

struct sTextAttribute {
    std::uint32_t id;
    bool indexable;
    std::string (*fromDevice)(const iQorDevice& device, std::uint32_t port);
};

const sNumericAttribute kNumericAttributes[] = {
    {kQorManAttrDepth, false, nullptr,
     [](const iQorDevice& d, std::uint32_t) { return d.getDepth(); }},
    {kQorManAttrDsPortCount, false, nullptr,
     [](const iQorDevice& d, std::uint32_t) { return d.getDsPortCount(); }},
    {kQorManAttrDeviceCategory, false, nullptr,
     [](const iQorDevice& d, std::uint32_t) { return d.getCategory(); }},
    {kQorManAttrPciBusNumber, false, [](const sQorDeviceAddress& a) { return std::int32_t{a.bus}; },
     nullptr},
    {kQorManAttrPciDeviceNumber, false,
     [](const sQorDeviceAddress& a) { return std::int32_t{a.device}; }, nullptr},
    {kQorManAttrPciFunctionNumber, false,
     [](const sQorDeviceAddress& a) { return std::int32_t{a.function}; }, nullptr},
    {kQorManAttrLinkWidthPerLabel, false, nullptr,
     [](const iQorDevice& d, std::uint32_t) { return d.getLinkWidthPerLabel(); }},
    {kQorManAttrDeviceValue09, false, nullptr,
     [](const iQorDevice& d, std::uint32_t) { return d.getValue09(); }},
    {kQorManAttrDeviceValue0A, false, nullptr,
     [](const iQorDevice& d, std::uint32_t) { return d.getValue0A(); }},
    {kQorManAttrDsPortLinkWidth, true, nullptr,
     [](const iQorDevice& d, std::uint32_t port) { return d.getDsPortLinkWidth(port); }},
    {kQorManAttrDsPortLinkParam, true, nullptr,
     [](const iQorDevice& d, std::uint32_t port) { return d.getDsPortLinkParam(port); }},
};

const sTextAttribute kTextAttributes[] = {
    {kQorManAttrUpstreamPortSlotPath, false,
     [](const iQorDevice& d, std::uint32_t) { return d.getUpstreamPortSlotPath(); }},
    {kQorManAttrUpstreamPortName, false,
     [](const iQorDevice& d, std::uint32_t) { return d.getUpstreamPortName(); }},
    {kQorManAttrDsPortSlotPath, true,
     [](const iQorDevice& d, std::uint32_t port) { return d.getDsPortSlotPath(port); }},
    {kQorManAttrDsPortName, true,
     [](const iQorDevice& d, std::uint32_t port) { return d.getDsPortName(port); }},
    {kQorManAttrDeviceName, false,
     [](const iQorDevice& d, std::uint32_t) { return d.getDeviceName(); }},
    {kQorManAttrTerminalDeviceName, false,
     [](const iQorDevice& d, std::uint32_t) { return d.getTerminalDeviceName(); }},
    {kQorManAttrTerminalPortName, false,
     [](const iQorDevice& d, std::uint32_t) { return d.getTerminalPortName(); }},
    {kQorManAttrModelName, false,
     [](const iQorDevice& d, std::uint32_t) { return d.getModelName(); }},
    {kQorManAttrUpstreamDeviceName, false,
     [](const iQorDevice& d, std::uint32_t) { return d.getUpstreamDeviceName(); }},
};

// The table entry of `attribute`, after the checks that need no device.
template <class tEntry, std::size_t kCount>
const tEntry& selectAttribute(const tEntry (&table)[kCount], std::uint32_t attribute) {
    const std::uint32_t id = attribute & ~kIndexMask;
    const tEntry* entry = std::find_if(std::begin(table), std::end(table),
                                       [id](const tEntry& e) { return e.id == id; });
    if (entry == std::end(table)) ZUERR_RAISE(kQorManErrInvalidParam);
    if (!entry->indexable && (attribute & kIndexMask) != 0) {
        ZUERR_RAISE_MESSAGE(kQorManErrInvalidParam, kNonIndexableMessage);
    }
    return *entry;
}

// The device of `handle`, with the port index of an indexable attribute checked against it.
const iQorDevice& deviceFor(const cQorCache& cache, std::int32_t handle, bool indexable,
                            std::uint32_t port) {
    const iQorDevice& device = cache.findDevice(sQorDeviceAddress::fromHandle(handle));
    if (indexable && static_cast<std::int64_t>(port) >= device.getDsPortCount()) {
        ZUERR_RAISE(kQorManErrInvalidParam);
    }
    return device;
}

}  // namespace

std::int32_t readNumericAttribute(const cQorCache& cache, std::int32_t handle,
                                  std::uint32_t attribute) {
    const sNumericAttribute& entry = selectAttribute(kNumericAttributes, attribute);
    if (entry.fromAddress != nullptr) {
        return entry.fromAddress(sQorDeviceAddress::fromHandle(handle));
    }
    const std::uint32_t port = attribute & kIndexMask;
    const std::int32_t value =
        entry.fromDevice(deviceFor(cache, handle, entry.indexable, port), port);
    if (value == -1) ZUERR_RAISE(kQorManErrAttributeNotSupported);
    return value;
}

std::string readTextAttribute(const cQorCache& cache, std::int32_t handle,
                              std::uint32_t attribute) {
    const sTextAttribute& entry = selectAttribute(kTextAttributes, attribute);
    const std::uint32_t port = attribute & kIndexMask;
    std::string value = entry.fromDevice(deviceFor(cache, handle, entry.indexable, port), port);
    if (value == kNotAvailableText) ZUERR_RAISE(kQorManErrAttributeNotSupported);
    return value;
}

std::int32_t copyDeviceHandles(const cQorCache& cache, std::int32_t* handles, std::size_t* count) {
    const std::vector<sQorDeviceAddress> addresses = cache.listAddresses();
    if (handles == nullptr || *count < addresses.size()) {
        *count = addresses.size();
        return kQorManErrInsufficientBufferSize;
    }
    // The addresses come from the same unchanging cache, so each one names a device.
    for (const sQorDeviceAddress& address : addresses) *handles++ = address.toHandle();
    return kQorManSuccess;
}

std::int32_t copyTextAttribute(const cQorCache& cache, std::int32_t handle, std::uint32_t attribute,
                               char* value) {
    const std::string text = readTextAttribute(cache, handle, attribute);
    // Too long a text is not cut: the caller gets an empty buffer and ERANGE.
    if (text.size() + 1 > kQorManTextBufferSize) {
        value[0] = '\0';
        errno = ERANGE;
    } else {
        std::memcpy(value, text.c_str(), text.size() + 1);
        errno = 0;
    }
    return kQorManSuccess;
}

}  // namespace ZUQOR_NAMESPACE
