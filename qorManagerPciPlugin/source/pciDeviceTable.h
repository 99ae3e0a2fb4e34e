// The two attribute queries over the device table: every check of an attribute identifier in
// its fixed order, and the delivery of a text into the caller's 256-byte buffer.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_PCIDEVICETABLE_H
#define ZUQOR_QORMANAGERPCIPLUGIN_PCIDEVICETABLE_H

#include "sPciDeviceRecord.h"

#include <cstdint>
#include <vector>

namespace ZUQOR_NAMESPACE {
namespace nPciDeviceTable {

using tDeviceTable = std::vector<sPciDeviceRecord>;

// Both start at the null check (the caller has checked that the table exists) and report by
// throwing zuerr::Exception, or the std::out_of_range of a device or port index. The value or
// text is written only on success, except that a text too long for the buffer leaves "" there.
void getAttributeI32(const tDeviceTable& devices, std::uint32_t device, std::uint32_t attribute,
                     std::int32_t* value);
void getAttributeUTF8(const tDeviceTable& devices, std::uint32_t device, std::uint32_t attribute,
                      char* buffer);

}  // namespace nPciDeviceTable
}  // namespace ZUQOR_NAMESPACE

#endif
