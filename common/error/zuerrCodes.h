// Status codes of the platform layer and the support code in this namespace, taken from the one
// list of every status code, and the texts that go with some of them in error descriptions.
#ifndef ZUQOR_COMMON_ERROR_ZUERRCODES_H
#define ZUQOR_COMMON_ERROR_ZUERRCODES_H

#include "zuqorDeliverable.h"

#include <zuqor/qorStatus.h>

#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace zuerr {

// The codes of the platform layer and of the support code (INI files, file listing, slot paths,
// the state files) under their zuerr:: names.
#define ZUERR_USE_STATUS_(name, code, meaning) using ::name;
ZUQOR_STATUS_LIST_PLATFORM(ZUERR_USE_STATUS_)
ZUQOR_STATUS_LIST_SUPPORT(ZUERR_USE_STATUS_)
#undef ZUERR_USE_STATUS_

// The error constants under which the platform layer reports kZuPemoErrMemoryFull and
// kZuPemoErrInvalidParameter.
constexpr const char kMemoryFullConstant[] = "zupemoerr_memoryFull";
constexpr const char kInvalidParameterConstant[] = "zupemoerr_invalidParameter";

// kZuPemoErrMutex is recorded with this source and line wherever a mutex cannot be created.
constexpr const char kMutexErrorSource[] = "synchronization";
constexpr std::int32_t kMutexErrorLine = 588;

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE

#endif
