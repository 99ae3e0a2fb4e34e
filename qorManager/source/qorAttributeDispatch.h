// Maps the manager's attribute identifiers onto a session's devices. An identifier is the value
// type (bits 24-31), the attribute number (bits 8-23) and a downstream port index (bits 0-7).
#ifndef ZUQOR_QORMANAGER_QORATTRIBUTEDISPATCH_H
#define ZUQOR_QORMANAGER_QORATTRIBUTEDISPATCH_H

#include "cQorCache.h"

#include <cstdint>
#include <string>

namespace ZUQOR_NAMESPACE {

// Message of an index given to an attribute that has none.
constexpr const char kNonIndexableMessage[] =
    "Tried to specify an index on a non-indexable attribute.";

// The value of a numeric attribute of the device `handle`. Raises -388802 for an unknown
// identifier, a misplaced or out-of-range index or an unknown device, and -388804 when the
// device has no value.
std::int32_t readNumericAttribute(const cQorCache& cache, std::int32_t handle,
                                  std::uint32_t attribute);

// The same for a text attribute; "_" raises -388804.
std::string readTextAttribute(const cQorCache& cache, std::int32_t handle, std::uint32_t attribute);

}  // namespace ZUQOR_NAMESPACE

#endif
