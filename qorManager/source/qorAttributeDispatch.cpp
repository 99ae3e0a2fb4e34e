/*
 * Answers attribute queries from a cQorCache that the caller supplies and that is only read here.
 * The attribute's number picks a row in one of two constant tables, and that row's function reads
 * the value from the address decoded from the handle or from the iQorDevice found under it. Each
 * query ends in an eOutcome, which statusOf() turns into the returned status code. Nothing here
 * catches, so whatever a device getter raises reaches the caller.
 */
#include "qorAttributeDispatch.h"

#include "attribute/attributeId.h"
#include "qorNoValue.h"

#include <zuqor/qorManager.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace ZUQOR_NAMESPACE {
namespace {

using nAttributeId::indexOf;

// The manager's attribute numbers start here; both tables are in the order of the numbers.
constexpr std::uint32_t kFirstNumber = 0x65u;

struct sNumericAttribute {
    std::uint32_t id;
    // False makes selectAttribute() refuse an attribute that carries an index; true makes
    // deviceFor() check the port against the device's port count.
    bool indexable;
    // Exactly one of the two is set: values decoded from the handle need no device.
    std::int32_t (*fromAddress)(const sQorDeviceAddress& address);
    // Each row gets the port, and rows that are not indexable ignore it.
    std::int32_t (*fromDevice)(const iQorDevice& device, std::uint32_t port);
};

struct sTextAttribute {
    std::uint32_t id;
    bool indexable;
    // Exactly one of the two is set: a value fixed in the device, or one built at query time.
    const std::string& (*stored)(const iQorDevice& device, std::uint32_t port);
    std::string (*built)(const iQorDevice& device, std::uint32_t port);
};

// A row's position is its number less kFirstNumber, so a row may be added or moved only together
// with its number. The row with id 0 fills position 11, number 0x70; without it the three rows
// after it would be looked up one position off and refused by the id check.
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
    // 0x01007000 names no attribute: its id matches no identifier.
    {0, false, nullptr, nullptr},
    {kQorManAttrDsPortMaxLinkWidth, true, nullptr,
     [](const iQorDevice& d, std::uint32_t port) { return d.getDsPortMaxLinkWidth(port); }},
    {kQorManAttrDsPortMaxLinkGeneration, true, nullptr,
     [](const iQorDevice& d, std::uint32_t port) { return d.getDsPortMaxLinkGeneration(port); }},
    {kQorManAttrDsPortSecondaryBus, true, nullptr,
     [](const iQorDevice& d, std::uint32_t port) { return d.getDsPortSecondaryBus(port); }},
};

// Numbered from kFirstNumber too, so a number can occur in both tables and only the full id tells
// the two attributes apart. The rows for `stored` spell out their reference return type: a deduced
// one would be std::string by value, and the lambda would not convert to the pointer type.
const sTextAttribute kTextAttributes[] = {
    {kQorManAttrUpstreamPortSlotPath, false,
     [](const iQorDevice& d, std::uint32_t) -> const std::string& {
         return d.getUpstreamPortSlotPath();
     },
     nullptr},
    {kQorManAttrUpstreamPortName, false,
     [](const iQorDevice& d, std::uint32_t) -> const std::string& {
         return d.getUpstreamPortName();
     },
     nullptr},
    {kQorManAttrDsPortSlotPath, true,
     [](const iQorDevice& d, std::uint32_t port) -> const std::string& {
         return d.getDsPortSlotPath(port);
     },
     nullptr},
    {kQorManAttrDsPortName, true,
     [](const iQorDevice& d, std::uint32_t port) -> const std::string& {
         return d.getDsPortName(port);
     },
     nullptr},
    {kQorManAttrDeviceName, false, nullptr,
     [](const iQorDevice& d, std::uint32_t) { return d.getDeviceName(); }},
    {kQorManAttrTerminalDeviceName, false, nullptr,
     [](const iQorDevice& d, std::uint32_t) { return d.getTerminalDeviceName(); }},
    {kQorManAttrTerminalPortName, false,
     [](const iQorDevice& d, std::uint32_t) -> const std::string& {
         return d.getTerminalPortName();
     },
     nullptr},
    {kQorManAttrModelName, false,
     [](const iQorDevice& d, std::uint32_t) -> const std::string& { return d.getModelName(); },
     nullptr},
    {kQorManAttrUpstreamDeviceName, false, nullptr,
     [](const iQorDevice& d, std::uint32_t) { return d.getUpstreamDeviceName(); }},
};

// How a query ends short of a value.
enum class eOutcome { kValue, kInvalid, kNotSupported };

// An unknown attribute, an index where none is allowed, an unknown device and a port out of range
// all end in the same kQorManErrInvalidParam.
std::int32_t statusOf(eOutcome outcome) {
    switch (outcome) {
    case eOutcome::kValue: return kQorManSuccess;
    case eOutcome::kNotSupported: return kQorManErrAttributeNotSupported;
    default: return kQorManErrInvalidParam;
    }
}

// The table entry of `attribute`, after the checks that need no device. The attribute number
// indexes the table directly.
template <class tEntry, std::size_t kCount>
eOutcome selectAttribute(const tEntry (&table)[kCount], std::uint32_t attribute,
                         const tEntry*& entry) {
    const std::uint32_t id = nAttributeId::baseOf(attribute);
    // Unsigned on purpose: number 0x70 gives slot 11, while 0x64, below the first number, wraps to
    // 0xFFFFFFFF and fails the range check that follows.
    const std::uint32_t slot = nAttributeId::numberOf(id) - kFirstNumber;
    // The range test has to come first, as it guards the table access. The id comparison then
    // refuses an id that shares only its number with the row.
    if (slot >= kCount || table[slot].id != id) return eOutcome::kInvalid;
    entry = &table[slot];
    // The index is looked for in the full attribute, since `id` is the base the table is compared
    // with. `entry` is already set when this refuses, so callers go by the outcome, not by the
    // pointer.
    if (!entry->indexable && nAttributeId::hasIndex(attribute)) return eOutcome::kInvalid;
    return eOutcome::kValue;
}

// The device of `handle`, with the port index of an indexable attribute checked against it; null
// when either is unknown.
const iQorDevice* deviceFor(const cQorCache& cache, std::int32_t handle, bool indexable,
                            std::uint32_t port) {
    const iQorDevice* device = cache.lookUp(sQorDeviceAddress::fromHandle(handle));
    // Compared in 64 bits so that a port count of -1 stays negative and refuses even port 0;
    // converted to unsigned it would be 4294967295 and let nearly every port through. Checking
    // here also keeps the per-port getters from raising -388802.
    if (device != nullptr && indexable &&
        static_cast<std::int64_t>(port) >= device->getDsPortCount()) {
        return nullptr;
    }
    return device;
}

eOutcome numericValue(const cQorCache& cache, std::int32_t handle, std::uint32_t attribute,
                      std::int32_t& value) {
    const sNumericAttribute* entry = nullptr;
    const eOutcome selected = selectAttribute(kNumericAttributes, attribute, entry);
    if (selected != eOutcome::kValue) return selected;
    // These rows are answered without consulting the cache, so the handle is not checked against
    // the known devices.
    if (entry->fromAddress != nullptr) {
        value = entry->fromAddress(sQorDeviceAddress::fromHandle(handle));
        return eOutcome::kValue;
    }
    const std::uint32_t port = indexOf(attribute);
    const iQorDevice* device = deviceFor(cache, handle, entry->indexable, port);
    if (device == nullptr) return eOutcome::kInvalid;
    const std::int32_t read = entry->fromDevice(*device, port);
    // `value` is written only after this test, so a query without a value leaves the caller's
    // variable as it was.
    if (nNoValue::isNoValue(read)) return eOutcome::kNotSupported;
    value = read;
    return eOutcome::kValue;
}

// Gives the text to `use` as a reference: a stored one without a copy, a built one from a
// temporary.
template <class tUse>
eOutcome textValue(const cQorCache& cache, std::int32_t handle, std::uint32_t attribute,
                   tUse&& use) {
    const sTextAttribute* entry = nullptr;
    const eOutcome selected = selectAttribute(kTextAttributes, attribute, entry);
    if (selected != eOutcome::kValue) return selected;
    const std::uint32_t port = indexOf(attribute);
    const iQorDevice* device = deviceFor(cache, handle, entry->indexable, port);
    if (device == nullptr) return eOutcome::kInvalid;
    // Both kinds of text pass through here, so `use` never sees the marker for "no value".
    const auto answer = [&](const std::string& text) {
        if (nNoValue::isNoValue(text)) return eOutcome::kNotSupported;
        use(text);
        return eOutcome::kValue;
    };
    if (entry->stored != nullptr) return answer(entry->stored(*device, port));
    // The temporary lives until this full expression ends, which covers the call to `use`; `use`
    // must therefore copy what it needs and not keep the reference.
    return answer(entry->built(*device, port));
}

}  // namespace

// `value` must not be null; it is written only when kQorManSuccess is returned.
std::int32_t copyNumericAttribute(const cQorCache& cache, std::int32_t handle,
                                  std::uint32_t attribute, std::int32_t* value) {
    return statusOf(numericValue(cache, handle, attribute, *value));
}

std::int32_t copyDeviceHandles(const cQorCache& cache, std::int32_t* handles, std::size_t* count) {
    const std::vector<sQorDeviceAddress> addresses = cache.listAddresses();
    // With null `handles` the count is not read, so it may be uninitialised in a call that only
    // asks for the size. With room for 2 and 3 devices, *count becomes 3 and no handle is written.
    if (handles == nullptr || *count < addresses.size()) {
        *count = addresses.size();
        return kQorManErrInsufficientBufferSize;
    }
    // The addresses come from the same unchanging cache, so each one names a device.
    for (const sQorDeviceAddress& address : addresses) *handles++ = address.toHandle();
    return kQorManSuccess;
}

// `value` must have room for kQorManTextBufferSize characters, terminator included. A text that
// does not fit still returns kQorManSuccess, so only errno tells it from a text that is really
// empty.
std::int32_t copyTextAttribute(const cQorCache& cache, std::int32_t handle, std::uint32_t attribute,
                               char* value) {
    return statusOf(textValue(cache, handle, attribute, [value](const std::string& text) {
        // Too long a text is not cut: the caller gets an empty buffer and ERANGE.
        if (text.size() + 1 > kQorManTextBufferSize) {
            value[0] = '\0';
            errno = ERANGE;
        } else {
            std::memcpy(value, text.c_str(), text.size() + 1);
            // Cleared so that an ERANGE left by an earlier call is not taken for this one's.
            errno = 0;
        }
    }));
}

}  // namespace ZUQOR_NAMESPACE
