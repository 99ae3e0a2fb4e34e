// The PCI identifiers and address that the plug-in matches and reports.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_SPCIIDS_H
#define ZUQOR_QORMANAGERPCIPLUGIN_SPCIIDS_H

#include "zuqorDeliverable.h"

#include <cstdint>

namespace ZUQOR_NAMESPACE {

// The four identifiers, in the order in which every part of the plug-in lists them.
struct sPciIds {
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::uint16_t subsystemVendorId = 0;
    std::uint16_t subsystemId = 0;

    friend bool operator==(const sPciIds& a, const sPciIds& b) {
        return a.vendorId == b.vendorId && a.deviceId == b.deviceId &&
               a.subsystemVendorId == b.subsystemVendorId && a.subsystemId == b.subsystemId;
    }
    friend bool operator!=(const sPciIds& a, const sPciIds& b) { return !(a == b); }
};

// 255, 255, 255 stands for an address not yet known.
struct sPciAddress {
    std::uint8_t bus = 255;
    std::uint8_t device = 255;
    std::uint8_t function = 255;

    friend bool operator==(const sPciAddress& a, const sPciAddress& b) {
        return a.bus == b.bus && a.device == b.device && a.function == b.function;
    }
    friend bool operator!=(const sPciAddress& a, const sPciAddress& b) { return !(a == b); }
};

}  // namespace ZUQOR_NAMESPACE

#endif
