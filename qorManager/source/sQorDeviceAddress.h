// The PCI address of a device, the key of every device map, and its handle form.
#ifndef ZUQOR_QORMANAGER_SQORDEVICEADDRESS_H
#define ZUQOR_QORMANAGER_SQORDEVICEADDRESS_H

#include "zuqorDeliverable.h"

#include <cstdint>
#include <tuple>

namespace ZUQOR_NAMESPACE {

struct sQorDeviceAddress {
    std::uint8_t bus = 0;
    std::uint8_t device = 0;
    std::uint8_t function = 0;

    // Bits 24-31 of a handle are ignored.
    static sQorDeviceAddress fromHandle(std::int32_t handle) {
        const auto bits = static_cast<std::uint32_t>(handle);
        return {static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 8),
                static_cast<std::uint8_t>(bits)};
    }
    std::int32_t toHandle() const {
        return static_cast<std::int32_t>(std::uint32_t{bus} << 16 | std::uint32_t{device} << 8 |
                                         function);
    }

    friend bool operator<(const sQorDeviceAddress& a, const sQorDeviceAddress& b) {
        return std::tie(a.bus, a.device, a.function) < std::tie(b.bus, b.device, b.function);
    }
    friend bool operator==(const sQorDeviceAddress& a, const sQorDeviceAddress& b) {
        return a.bus == b.bus && a.device == b.device && a.function == b.function;
    }
};

}  // namespace ZUQOR_NAMESPACE

#endif
