// The layout of an attribute identifier, the same for the manager's and the plug-ins'
// identifiers: the value type (bits 24-31), the attribute number (bits 8-23) and a downstream
// port index (bits 0-7).
#ifndef ZUQOR_COMMON_ATTRIBUTE_ATTRIBUTEID_H
#define ZUQOR_COMMON_ATTRIBUTE_ATTRIBUTEID_H

#include "zuqorDeliverable.h"

#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace nAttributeId {

constexpr std::uint32_t kIndexMask = 0xFFu;

// Message of an index given to an attribute that has none.
constexpr const char kNonIndexableMessage[] =
    "Tried to specify an index on a non-indexable attribute.";

// The port index.
constexpr std::uint32_t indexOf(std::uint32_t attribute) { return attribute & kIndexMask; }
// The identifier with its index byte cleared: type and number.
constexpr std::uint32_t baseOf(std::uint32_t attribute) { return attribute & ~kIndexMask; }
// The attribute number alone.
constexpr std::uint32_t numberOf(std::uint32_t attribute) { return (attribute >> 8) & 0xFFFFu; }
// Whether the identifier carries an index, which an attribute without ports refuses.
constexpr bool hasIndex(std::uint32_t attribute) { return indexOf(attribute) != 0; }

}  // namespace nAttributeId
}  // namespace ZUQOR_NAMESPACE

#endif
