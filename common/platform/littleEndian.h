// Numbers that the kernel driver's device tree stores as little-endian bytes.
#ifndef ZUQOR_COMMON_PLATFORM_LITTLEENDIAN_H
#define ZUQOR_COMMON_PLATFORM_LITTLEENDIAN_H

#include "zuqorDeliverable.h"

#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {

// The first four bytes, least significant first, whatever the byte order of the host.
inline std::uint32_t littleEndianU32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE

#endif
