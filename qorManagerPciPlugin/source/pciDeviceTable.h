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

// Both start at the null check (the caller has checked that the table exists). The two answers
// that the manager asks for routinely and that carry no "Message", no value (-388804) and an
// unknown attribute base (-388802), are returned as that status; a value gives kQorManSuccess.
// Every other failure throws zuerr::Exception, or the std::out_of_range of a device or port
// index, so that the export's catch ladder turns it into its status. The value or text is
// written only on success, except that a text too long for the buffer leaves "" there.
std::int32_t answerAttributeI32(const tDeviceTable& devices, std::uint32_t device,
                                std::uint32_t attribute, std::int32_t* value);
std::int32_t answerAttributeUTF8(const tDeviceTable& devices, std::uint32_t device,
                                 std::uint32_t attribute, char* buffer);

}  // namespace nPciDeviceTable
}  // namespace ZUQOR_NAMESPACE

#endif
