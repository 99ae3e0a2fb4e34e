// Finds plain PCI devices (not bridges) by their four identifiers among the devices that the
// platform's kernel driver publishes.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_IPEMODEVICEFINDER_H
#define ZUQOR_QORMANAGERPCIPLUGIN_IPEMODEVICEFINDER_H

#include "platform/tDeviceIterator.h"
#include "sPciIds.h"

#include <vector>

namespace ZUQOR_NAMESPACE {

class iPEMODeviceFinder {
public:
    // Appends the address of every published PCI device with these identifiers, in enumeration
    // order; entries already in `found` stay. Throws when the enumeration cannot start.
    virtual void findDevices(const sPciIds& ids, std::vector<sPciAddress>& found) = 0;
    // Both write `out` only when every property read succeeds, and throw zuerr::Exception with
    // the failed read's status otherwise.
    virtual void readPciIds(nZUPEMO000::tDeviceIterator& device, sPciIds& out) = 0;
    virtual void readPciAddress(nZUPEMO000::tDeviceIterator& device, sPciAddress& out) = 0;

protected:
    ~iPEMODeviceFinder() = default;
};

}  // namespace ZUQOR_NAMESPACE

#endif
