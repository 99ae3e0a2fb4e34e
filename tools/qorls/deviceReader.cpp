/*
 * Reads the devices of an open session into sDevice values, one attribute at a time. readDevices
 * walks the session's handles, and readDevice lets a cDeviceReader fetch what the attribute tables
 * list, first for the device and then for each port. An attribute that cannot be read leaves its
 * member empty and does not stop the rest; failures other than "not supported" also add a line to
 * the caller's warnings.
 */
#include "deviceReader.h"

#include "deviceAttributes.h"
#include "statusTable.h"
#include "utf8Text.h"

#include <zuqor/qorManager.h>

#include <cerrno>
#include <string>
#include <utility>

namespace qorls {
namespace {

// Binds the session, the device and the warning list, so that a read needs only the attribute and
// its name. It keeps a reference to the list, which must outlive it, and does not own the session.
class cDeviceReader {
public:
    cDeviceReader(std::int32_t session, std::int32_t handle, std::vector<std::string>& warnings)
        : mSession(session), mHandle(handle), mWarnings(warnings) {}

    // `key` names the attribute in a warning; `port`, when not negative, the port it belongs to.
    // The name is only put together for a warning: most reads give none.
    std::optional<std::int32_t> number(std::uint32_t attribute, const char* key, int port = -1) {
        std::int32_t value = 0;
        const std::int32_t status =
            qorManager_getDeviceAttributeI32(mSession, mHandle, attribute, &value);
        if (status == kQorManSuccess) return value;
        // The result is empty either way; only the warning depends on the status.
        warnUnless(status, key, port);
        return std::nullopt;
    }

    std::optional<std::string> text(std::uint32_t attribute, const char* key, int port = -1) {
        // The call is given no length, so the buffer must have the size that the interface lays
        // down.
        char value[kQorManTextBufferSize] = "";
        const std::int32_t status =
            qorManager_getDeviceAttributeUTF8(mSession, mHandle, attribute, value);
        if (status != kQorManSuccess) {
            warnUnless(status, key, port);
            return std::nullopt;
        }
        if (errno == ERANGE) {
            mWarnings.push_back(formatAddress(mHandle) + ": " + what(key, port) +
                                " is longer than the interface's text buffer");
            return std::nullopt;
        }
        return validUtf8(value);
    }

private:
    // Names an attribute by its place in the JSON keys: "modelName" for the device,
    // "downstreamPorts[2].linkWidth" for port 2.
    static std::string what(const char* key, int port) {
        if (port < 0) return key;
        return "downstreamPorts[" + std::to_string(port) + "]." + key;
    }

    // Not available is an answer, not a failure.
    void warnUnless(std::int32_t status, const char* key, int port) {
        if (status == kQorManErrAttributeNotSupported) return;
        mWarnings.push_back(formatAddress(mHandle) + ": reading " + what(key, port) +
                            " failed with " + formatStatus(status));
    }

    std::int32_t mSession;
    std::int32_t mHandle;
    std::vector<std::string>& mWarnings;
};

sDevice readDevice(std::int32_t session, std::int32_t handle, std::vector<std::string>& warnings) {
    cDeviceReader reader(session, handle, warnings);
    sDevice device;
    device.handle = handle;
    // This loop also fills portCount, so it has to run before the ports are read.
    for (const sNumberAttribute& field : kNumberAttributes)
        device.*field.member = reader.number(field.attribute, field.key);
    for (const sTextAttribute& field : kTextAttributes)
        device.*field.member = reader.text(field.attribute, field.key);
    // Port indexes are one byte of the attribute identifier.
    const std::int32_t count = device.portCount.value_or(0);
    // A missing count reads as 0 and gives no ports. The loop stops after index 255, since 256
    // would carry into the next byte and ask for another attribute; `ports` can therefore be
    // shorter than portCount says.
    for (std::int32_t index = 0; index < count && index <= 0xFF; ++index) {
        sPort port;
        port.index = index;
        const std::uint32_t offset = static_cast<std::uint32_t>(index);
        for (const sPortNumberAttribute& field : kPortNumberAttributes)
            port.*field.member = reader.number(field.attribute + offset, field.key, index);
        for (const sPortTextAttribute& field : kPortTextAttributes)
            port.*field.member = reader.text(field.attribute + offset, field.key, index);
        device.ports.push_back(std::move(port));
    }
    return device;
}

}  // namespace

// The devices come in the order of the session's handles, one for each handle, even where every
// attribute failed.
std::vector<sDevice> readDevices(const cSession& session, std::vector<std::string>& warnings) {
    const std::vector<std::int32_t> handles = session.deviceHandles();
    std::vector<sDevice> devices;
    devices.reserve(handles.size());
    for (const std::int32_t handle : handles)
        devices.push_back(readDevice(session.handle(), handle, warnings));
    return devices;
}

}  // namespace qorls
