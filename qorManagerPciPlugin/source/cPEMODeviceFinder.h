// The device finder over the driver's device tree of this flavor.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CPEMODEVICEFINDER_H
#define ZUQOR_QORMANAGERPCIPLUGIN_CPEMODEVICEFINDER_H

#include "iPEMODeviceFinder.h"

namespace ZUQOR_NAMESPACE {

class cPEMODeviceFinder : public iPEMODeviceFinder {
public:
    // "busType" of a PCI device: the four characters "pci ", read little-endian. The value
    // 0x20706369 is taken as the same mark, since that number is how the mark is also written
    // down as a 32-bit value.
    static constexpr std::uint32_t kPciBusType = 0x20696370;
    static constexpr std::uint32_t kPciBusTypeValue = 0x20706369;
    static bool isPciBusType(std::uint32_t busType) {
        return busType == kPciBusType || busType == kPciBusTypeValue;
    }

    void findDevices(const sPciIds& ids, std::vector<sPciAddress>& found) override;
    void readPciIds(nZUPEMO000::tDeviceIterator& device, sPciIds& out) override;
    void readPciAddress(nZUPEMO000::tDeviceIterator& device, sPciAddress& out) override;
};

}  // namespace ZUQOR_NAMESPACE

#endif
