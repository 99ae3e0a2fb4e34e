#include "configDecoder.h"

namespace qorsim {
namespace {

constexpr std::size_t kVendorId = 0x00;
constexpr std::size_t kDeviceId = 0x02;
constexpr std::size_t kStatus = 0x06;
constexpr std::uint16_t kStatusCapabilityList = 0x10;
constexpr std::size_t kRevision = 0x08;
constexpr std::size_t kClassCode = 0x09;  // programming interface, subclass, base class
constexpr std::size_t kHeaderType = 0x0E;
constexpr std::size_t kSecondaryBus = 0x19;  // also the CardBus bus of a CardBus bridge
constexpr std::size_t kSubordinateBus = 0x1A;
constexpr std::size_t kSubsystemVendorId = 0x2C;
constexpr std::size_t kSubsystemId = 0x2E;
constexpr std::size_t kCardBusCapabilityList = 0x14;
constexpr std::size_t kCardBusSubsystemVendorId = 0x40;
constexpr std::size_t kCardBusSubsystemId = 0x42;
constexpr std::size_t kCapabilityList = 0x34;
constexpr std::uint8_t kEndpointHeader = 0;
constexpr std::uint8_t kBridgeHeader = 1;
constexpr std::uint8_t kCardBusHeader = 2;

// Capabilities lie after the 64 bytes of the header; as the kernel does, at most 48 are
// followed, so that a list that loops ends.
constexpr std::size_t kFirstCapability = 0x40;
constexpr int kMostCapabilities = 48;

constexpr std::uint8_t kSubsystemCapability = 0x0D;  // bridges: subsystem vendor at +4, id at +6
constexpr std::uint8_t kPciExpressCapability = 0x10;
constexpr std::size_t kExpressFlags = 0x02;      // bits 7:4: device/port type
constexpr std::size_t kLinkCapabilities = 0x0C;  // bits 3:0 max speed, 9:4 max width
constexpr std::size_t kLinkStatus = 0x12;        // bits 3:0 speed, 9:4 negotiated width
constexpr std::size_t kExpressLinkEnd = 0x14;    // the link registers end here
constexpr unsigned kRootComplexEndpoint = 0x9;   // port types without link registers
constexpr unsigned kRootComplexEventCollector = 0xA;

std::uint8_t byteAt(const std::string& config, std::size_t offset) {
    return offset < config.size() ? static_cast<std::uint8_t>(config[offset]) : 0;
}

std::uint16_t wordAt(const std::string& config, std::size_t offset) {
    return static_cast<std::uint16_t>(byteAt(config, offset) | byteAt(config, offset + 1) << 8);
}

// The link fields of a PCI Express function, as the kernel's link files show them.
void decodeLink(const std::string& config, sPciFunction& function) {
    const std::optional<std::size_t> express = findCapability(config, kPciExpressCapability);
    if (!express || *express + kExpressLinkEnd > config.size()) return;
    const unsigned portType = (wordAt(config, *express + kExpressFlags) >> 4) & 0xF;
    // The kernel reads the link registers of a function without them as zero.
    const bool hasLink = portType != kRootComplexEndpoint && portType != kRootComplexEventCollector;
    const std::uint16_t capabilities = hasLink ? wordAt(config, *express + kLinkCapabilities) : 0;
    const std::uint16_t status = hasLink ? wordAt(config, *express + kLinkStatus) : 0;
    function.linkWidth = (status >> 4) & 0x3F;
    function.linkSpeed = linkSpeedText(status & 0xF);
    function.maxLinkWidth = (capabilities >> 4) & 0x3F;
    function.maxLinkSpeed = linkSpeedText(capabilities & 0xF);
}

}  // namespace

std::string linkSpeedText(unsigned speed) {
    static const char* const kSpeeds[] = {"2.5 GT/s PCIe",  "5.0 GT/s PCIe",  "8.0 GT/s PCIe",
                                          "16.0 GT/s PCIe", "32.0 GT/s PCIe", "64.0 GT/s PCIe"};
    return speed >= 1 && speed <= 6 ? kSpeeds[speed - 1] : "Unknown";
}

std::optional<std::size_t> findCapability(const std::string& config, std::uint8_t id) {
    if (!(wordAt(config, kStatus) & kStatusCapabilityList)) return std::nullopt;
    const std::uint8_t header = byteAt(config, kHeaderType) & 0x7F;
    std::size_t position =
        byteAt(config, header == kCardBusHeader ? kCardBusCapabilityList : kCapabilityList);
    for (int followed = 0; followed < kMostCapabilities; ++followed) {
        position &= ~std::size_t{3};
        if (position < kFirstCapability || position + 2 > config.size()) return std::nullopt;
        const std::uint8_t found = byteAt(config, position);
        if (found == 0xFF) return std::nullopt;
        if (found == id) return position;
        position = byteAt(config, position + 1);
    }
    return std::nullopt;
}

sPciFunction decodeConfigSpace(const std::string& config) {
    sPciFunction function;
    function.config = config;
    function.vendorId = wordAt(config, kVendorId);
    function.deviceId = wordAt(config, kDeviceId);
    function.revision = byteAt(config, kRevision);
    function.classCode = static_cast<std::uint32_t>(byteAt(config, kClassCode + 2)) << 16 |
                         static_cast<std::uint32_t>(byteAt(config, kClassCode + 1)) << 8 |
                         byteAt(config, kClassCode);
    const std::uint8_t header = byteAt(config, kHeaderType) & 0x7F;
    if (header == kEndpointHeader) {
        function.subsystemVendorId = wordAt(config, kSubsystemVendorId);
        function.subsystemId = wordAt(config, kSubsystemId);
    } else if (header == kBridgeHeader) {
        // A PCI-to-PCI bridge names its subsystem in a capability, when it has one.
        if (const auto subsystem = findCapability(config, kSubsystemCapability);
            subsystem && *subsystem + 8 <= config.size()) {
            function.subsystemVendorId = wordAt(config, *subsystem + 4);
            function.subsystemId = wordAt(config, *subsystem + 6);
        }
    } else if (header == kCardBusHeader) {
        function.subsystemVendorId = wordAt(config, kCardBusSubsystemVendorId);
        function.subsystemId = wordAt(config, kCardBusSubsystemId);
    }
    // The kernel gives CardBus bridges the bus files of a bridge too, and nests the functions
    // of their CardBus bus in them.
    function.bridge = header == kBridgeHeader || header == kCardBusHeader;
    if (function.bridge) {
        function.secondaryBus = byteAt(config, kSecondaryBus);
        function.subordinateBus = byteAt(config, kSubordinateBus);
    }
    decodeLink(config, function);
    return function;
}

}  // namespace qorsim
