/*
 * Fills one sDevice for each handle of a session by asking the manager for one attribute at a
 * time. readDevices() goes through the handles, readDevice() walks the attribute tables, and
 * cDeviceReader makes the single calls and sorts their outcomes. A failed attribute costs only its
 * own value and at most one warning, while a failure to list the handles leaves readDevices() as
 * cManagerError.
 */
#include "deviceReader.h"

#include "deviceAttributes.h"
#include "statusTable.h"

#include <zuqor/qorManager.h>

#include <cerrno>

namespace qorls {
namespace {

// Bound to one device, so that the table loops pass only what differs. It keeps a reference to the
// caller's warnings, which must outlive it.
class cDeviceReader {
public:
    cDeviceReader(std::int32_t session, std::int32_t handle, std::vector<std::string>& warnings)
        : mSession(session), mHandle(handle), mWarnings(warnings) {}

    // `what` is used only to name the attribute in a warning.
    std::optional<std::int32_t> number(std::uint32_t attribute, const std::string& what) {
        std::int32_t value = 0;
        const std::int32_t status =
            qorManager_getDeviceAttributeI32(mSession, mHandle, attribute, &value);
        if (status == kQorManSuccess) return value;
        warnUnless(status, what);
        return std::nullopt;
    }

    std::optional<std::string> text(std::uint32_t attribute, const std::string& what) {
        char value[kQorManTextBufferSize] = "";
        const std::int32_t status =
            qorManager_getDeviceAttributeUTF8(mSession, mHandle, attribute, value);
        if (status != kQorManSuccess) {
            warnUnless(status, what);
            return std::nullopt;
        }
        if (errno == ERANGE) {
            mWarnings.push_back(formatAddress(mHandle) + ": " + what +
                                " is longer than the interface's text buffer");
            return std::nullopt;
        }
        return std::string(value);
    }

private:
    // Not available is an answer, not a failure.
    void warnUnless(std::int32_t status, const std::string& what) {
        // Returning here keeps the warnings free of attributes that a device simply lacks; the
        // caller still gives back an empty value.
        if (status == kQorManErrAttributeNotSupported) return;
        mWarnings.push_back(formatAddress(mHandle) + ": reading " + what + " failed with " +
                            formatStatus(status));
    }

    std::int32_t mSession;
    std::int32_t mHandle;
    std::vector<std::string>& mWarnings;
};

// The device's numbers have to be read before its ports, because portCount comes from them. If it
// could not be read, the device gets no ports.
sDevice readDevice(std::int32_t session, std::int32_t handle, std::vector<std::string>& warnings) {
    cDeviceReader reader(session, handle, warnings);
    sDevice device;
    device.handle = handle;
    for (const sNumberAttribute& field : kNumberAttributes)
        device.*field.member = reader.number(field.attribute, field.key);
    for (const sTextAttribute& field : kTextAttributes)
        device.*field.member = reader.text(field.attribute, field.key);
    // Port indexes are one byte of the attribute identifier.
    const std::int32_t count = device.portCount.value_or(0);
    // A larger index would carry into the rest of the identifier and ask for another attribute. A
    // count of 300 therefore gives ports 0 to 255, and a negative one gives none.
    for (std::int32_t index = 0; index < count && index <= 0xFF; ++index) {
        sPort port;
        port.index = index;
        const std::uint32_t offset = static_cast<std::uint32_t>(index);
        // Names the port in warnings, as in "downstreamPorts[2].linkWidth".
        const std::string where = "downstreamPorts[" + std::to_string(index) + "].";
        for (const sPortNumberAttribute& field : kPortNumberAttributes)
            port.*field.member = reader.number(field.attribute + offset, where + field.key);
        for (const sPortTextAttribute& field : kPortTextAttributes)
            port.*field.member = reader.text(field.attribute + offset, where + field.key);
        // Added even when all its values are empty, so that a port's position in the vector equals
        // its index.
        device.ports.push_back(port);
    }
    return device;
}

}  // namespace

std::vector<sDevice> readDevices(const cSession& session, std::vector<std::string>& warnings) {
    std::vector<sDevice> devices;
    for (const std::int32_t handle : session.deviceHandles())
        devices.push_back(readDevice(session.handle(), handle, warnings));
    return devices;
}

}  // namespace qorls
