// Status codes of the platform layer and the support code, beside the manager's own codes of the
// public header.
#ifndef ZUQOR_COMMON_ERROR_ZUERRCODES_H
#define ZUQOR_COMMON_ERROR_ZUERRCODES_H

#include "zuqorDeliverable.h"

#include <zuqor/qorManager.h>

#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace zuerr {

// A mutex could not be created; recorded with this source and line wherever it happens.
constexpr std::int32_t kZuPemoErrMutex = -52003;
constexpr const char kMutexErrorSource[] = "synchronization";
constexpr std::int32_t kMutexErrorLine = 588;

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE

#endif
