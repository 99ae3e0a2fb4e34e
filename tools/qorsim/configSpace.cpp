/*
 * Produces the config bytes of a function: given bytes go out unchanged, otherwise a zeroed
 * 64-byte header is filled from the function's fields, with the header type choosing between
 * bridge buses and subsystem ids.
 */
#include "configSpace.h"

#include <cstdint>

namespace qorsim {
namespace {

constexpr std::size_t kVendorId = 0x00;
constexpr std::size_t kDeviceId = 0x02;
constexpr std::size_t kClassCode = 0x09;  // programming interface, subclass, base class
constexpr std::size_t kHeaderType = 0x0E;
constexpr std::size_t kPrimaryBus = 0x18;
constexpr std::size_t kSecondaryBus = 0x19;
constexpr std::size_t kSubordinateBus = 0x1A;
constexpr std::size_t kSubsystemVendorId = 0x2C;
constexpr std::size_t kSubsystemId = 0x2E;
constexpr std::uint8_t kEndpointHeader = 0;
constexpr std::uint8_t kBridgeHeader = 1;
constexpr std::uint8_t kMultiFunction = 0x80;

// Config space is little-endian whatever the host is: 0x1234 is stored as 34 12.
void putWord(std::string& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xff);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

}  // namespace

std::string configSpace(const sPciFunction& function, bool multiFunction) {
    // Given bytes win over the fields, and `multiFunction` has no effect on them.
    if (function.config) return *function.config;
    std::string bytes(kConfigHeaderBytes, '\0');
    putWord(bytes, kVendorId, function.vendorId);
    putWord(bytes, kDeviceId, function.deviceId);
    // Lowest byte first: class code 0x030200 puts 00, 02 and 03 at offsets 0x09 to 0x0B.
    for (std::size_t i = 0; i < 3; ++i)
        bytes[kClassCode + i] = static_cast<char>((function.classCode >> (8 * i)) & 0xff);
    std::uint8_t header = function.bridge ? kBridgeHeader : kEndpointHeader;
    // The flag shares the byte with the layout, so a bridge on a multi-function device reads 0x81.
    if (multiFunction) header |= kMultiFunction;
    bytes[kHeaderType] = static_cast<char>(header);
    if (function.bridge) {
        bytes[kPrimaryBus] = static_cast<char>(function.bus);
        bytes[kSecondaryBus] = static_cast<char>(function.secondaryBus);
        bytes[kSubordinateBus] = static_cast<char>(function.subordinateBus);
    } else {
        // In a bridge header these offsets belong to other registers, so only endpoints get the
        // ids here.
        putWord(bytes, kSubsystemVendorId, function.subsystemVendorId);
        putWord(bytes, kSubsystemId, function.subsystemId);
    }
    return bytes;
}

}  // namespace qorsim
