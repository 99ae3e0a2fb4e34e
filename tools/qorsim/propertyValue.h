// The raw bytes of a property of a driver-published device.
#ifndef QORSIM_PROPERTYVALUE_H
#define QORSIM_PROPERTYVALUE_H

#include "jsonValues.h"

#include <string>

namespace qorsim {

// A number becomes 4 bytes little-endian (negative ones as int32), a text its bytes followed by
// one NUL, {"hex": "0a0b"} exactly those bytes.
std::string encodeProperty(const tJson& value, const std::string& where);

}  // namespace qorsim

#endif
