// Maps the manager's attribute identifiers (see attribute/attributeId.h) onto a session's
// devices.
#ifndef ZUQOR_QORMANAGER_QORATTRIBUTEDISPATCH_H
#define ZUQOR_QORMANAGER_QORATTRIBUTEDISPATCH_H

#include "cQorCache.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZUQOR_NAMESPACE {

// The value of a numeric attribute of the device `handle` for the exported getter: 0 with
// `*value` written, or, with `*value` untouched, -388802 for an unknown identifier, a misplaced
// or out-of-range index or an unknown device, and -388804 when the device has no value. Nothing
// is thrown for these answers, only a failure of a live query.
std::int32_t copyNumericAttribute(const cQorCache& cache, std::int32_t handle,
                                  std::uint32_t attribute, std::int32_t* value);

// The size protocol of the handle list: with `handles` null or `*count` below the number of
// devices, stores that number and returns -388806; otherwise writes the handles in ascending
// address order, leaves `*count` as it is and returns 0.
std::int32_t copyDeviceHandles(const cQorCache& cache, std::int32_t* handles, std::size_t* count);

// A text attribute copied with its NUL into `value` (kQorManTextBufferSize bytes), errno 0. A text
// that does not fit is not cut: `value` becomes empty and errno ERANGE. Returns the statuses of
// copyNumericAttribute, "_" giving -388804 (only a live query's failure is thrown), touching
// neither `value` nor errno then.
std::int32_t copyTextAttribute(const cQorCache& cache, std::int32_t handle, std::uint32_t attribute,
                               char* value);

}  // namespace ZUQOR_NAMESPACE

#endif
