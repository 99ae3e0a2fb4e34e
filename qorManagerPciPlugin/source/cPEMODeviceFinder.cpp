#include "cPEMODeviceFinder.h"

#include "error/tStatus.h"
#include "error/tStatusConversion.h"
#include "platform/littleEndian.h"

#include <cstddef>
#include <cstdint>
#include <exception>

namespace ZUQOR_NAMESPACE {
namespace {

// Every property the finder reads is a 32-bit number.
constexpr std::size_t kValueSize = 4;

// A value shorter than four bytes keeps zeros in its upper bytes; a longer one fails the read.
std::uint32_t readValue(const nZUPEMO000::tDeviceIterator& device, const char* name,
                        nZUPEMO000::tStatus& status) {
    unsigned char bytes[kValueSize] = {};
    device.readBusProperty(name, bytes, sizeof bytes, nullptr, &status);
    return nZUPEMO000::littleEndianU32(bytes);
}

// Each read has a status of its own, so the error thrown is that of the property that failed.
std::uint32_t readRequiredValue(const nZUPEMO000::tDeviceIterator& device, const char* name) {
    nZUPEMO000::tStatus status;
    const std::uint32_t value = readValue(device, name, status);
    zuerr::throwIfError(status);
    return value;
}

std::uint16_t low16(std::uint32_t value) { return static_cast<std::uint16_t>(value & 0xFFFFu); }
std::uint8_t low8(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0xFFu); }

}  // namespace

void cPEMODeviceFinder::findDevices(const sPciIds& ids, std::vector<sPciAddress>& found) {
    nZUPEMO000::tStatus status;
    nZUPEMO000::tDeviceIterator devices(&status);
    zuerr::throwIfError(status);

    for (; !devices.isEnd(); devices.advance()) {
        nZUPEMO000::tStatus busStatus;
        const std::uint32_t busType = readValue(devices, "busType", busStatus);
        if (nZUPEMO000::holdsError(&busStatus) || !isPciBusType(busType)) continue;

        // One device that cannot be read must not cost the others.
        try {
            sPciIds deviceIds;
            readPciIds(devices, deviceIds);
            if (deviceIds != ids) continue;
            sPciAddress address;
            readPciAddress(devices, address);
            found.push_back(address);
        } catch (const std::exception&) {
            continue;
        }
    }
}

void cPEMODeviceFinder::readPciIds(nZUPEMO000::tDeviceIterator& device, sPciIds& out) {
    const std::uint32_t vendorId = readRequiredValue(device, "pciVendorID");
    const std::uint32_t deviceId = readRequiredValue(device, "pciDeviceID");
    const std::uint32_t subsystemVendorId = readRequiredValue(device, "pciSubsystemVendorID");
    const std::uint32_t subsystemId = readRequiredValue(device, "pciSubsystemID");
    out.vendorId = low16(vendorId);
    out.deviceId = low16(deviceId);
    out.subsystemVendorId = low16(subsystemVendorId);
    out.subsystemId = low16(subsystemId);
}

void cPEMODeviceFinder::readPciAddress(nZUPEMO000::tDeviceIterator& device, sPciAddress& out) {
    const std::uint32_t bus = readRequiredValue(device, "pciBusNumber");
    const std::uint32_t deviceNumber = readRequiredValue(device, "pciDeviceNumber");
    const std::uint32_t function = readRequiredValue(device, "pciFunctionNumber");
    out.bus = low8(bus);
    out.device = low8(deviceNumber);
    out.function = low8(function);
}

}  // namespace ZUQOR_NAMESPACE
