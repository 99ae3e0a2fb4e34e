// What qorls knows of a device: every attribute that the manager reports, read once. A value
// that the device does not have is left empty.
#ifndef QORLS_SDEVICE_H
#define QORLS_SDEVICE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorls {

struct sPort {
    std::int32_t index = 0;
    std::optional<std::string> name;
    std::optional<std::string> slotPath;
    std::optional<std::int32_t> linkWidth;
    std::optional<std::int32_t> linkParam;
    std::optional<std::int32_t> maxLinkWidth;
    std::optional<std::int32_t> maxLinkGeneration;
    std::optional<std::int32_t> secondaryBus;
};

struct sDevice {
    std::int32_t handle = 0;
    std::optional<std::int32_t> pciBusNumber;
    std::optional<std::int32_t> pciDeviceNumber;
    std::optional<std::int32_t> pciFunctionNumber;
    std::optional<std::int32_t> depth;
    std::optional<std::int32_t> portCount;
    std::optional<std::int32_t> category;
    std::optional<std::int32_t> linkWidthPerLabel;
    std::optional<std::int32_t> value09;
    std::optional<std::int32_t> value0A;
    std::optional<std::string> deviceName;
    std::optional<std::string> terminalDeviceName;
    std::optional<std::string> terminalPortName;
    std::optional<std::string> modelName;
    std::optional<std::string> upstreamDeviceName;
    std::optional<std::string> upstreamPortName;
    std::optional<std::string> upstreamPortSlotPath;
    std::vector<sPort> ports;
};

// "BB:DD.F" of a device handle (bus << 16 | device << 8 | function), in hexadecimal.
std::string formatAddress(std::int32_t handle);

// A value as the text outputs print it: "-" when the device has none.
std::string orDash(const std::optional<std::string>& text);
std::string orDash(const std::optional<std::int32_t>& number);

// The category's name where the system defines one ("PCI", ...), otherwise its number.
std::string categoryText(std::int32_t category);

// The category of a name categoryText() gives ("PCI", in any case), of a decimal number, or of
// "category N" as the views write a category without a name.
std::optional<std::int32_t> categoryNumber(const std::string& text);

}  // namespace qorls

#endif
