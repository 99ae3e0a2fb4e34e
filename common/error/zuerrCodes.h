// Status codes of the platform layer and the support code, beside the manager's own codes of the
// public header.
#ifndef ZUQOR_COMMON_ERROR_ZUERRCODES_H
#define ZUQOR_COMMON_ERROR_ZUERRCODES_H

#include "zuqorDeliverable.h"

#include <zuqor/qorManager.h>

#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace zuerr {

// Platform layer.
constexpr std::int32_t kZuPemoErrMemoryFull = -52000;
constexpr const char kMemoryFullConstant[] = "zupemoerr_memoryFull";
constexpr std::int32_t kZuPemoErrInvalidParameter = -52005;  // a library or symbol failed to load
constexpr const char kInvalidParameterConstant[] = "zupemoerr_invalidParameter";
constexpr std::int32_t kZuPemoErrPlatform = -52006;  // relocation, device match or property open
constexpr std::int32_t kZuPemoErrNoSuchDirectory = -52008;
constexpr std::int32_t kZuPemoErrBufferTooSmall = -52019;
constexpr std::int32_t kZuPemoErrReadFailed = -52024;

// INI file class and file listing.
constexpr std::int32_t kIniFileErrNoDocument = -313314;
constexpr std::int32_t kIniFileErrNoPath = -313315;
constexpr std::int32_t kIniFileErrUnreadable = -313316;
constexpr std::int32_t kIniFileErrNotOpen = -313317;
constexpr std::int32_t kIniFileErrReadOnly = -313318;
constexpr std::int32_t kIniFileErrRefused = -313319;
constexpr std::int32_t kIniFileErrNotANumber = -313320;
constexpr std::int32_t kIniFileErrNoSection = -313321;
constexpr std::int32_t kIniFileErrNoKey = -313322;
constexpr std::int32_t kIniFileErrBadNumber = -313323;
constexpr std::int32_t kIniFileErrNoModificationCheck = -313328;
constexpr std::int32_t kGlobErrNoPattern = -313326;
constexpr std::int32_t kGlobErrFailed = -313327;
constexpr std::int32_t kGlobWarnNoMatch = 313300;

// The PCI plug-in's state files.
constexpr std::int32_t kStateErrLockTimeout = -313329;     // another process held the lock too long
constexpr std::int32_t kStateErrNotRegularFile = -313330;  // a link, FIFO, directory or device

// Slot paths.
constexpr std::int32_t kSlotPathErrNoStep = -313324;
constexpr std::int32_t kSlotPathErrSyntax = -313325;

// A mutex could not be created; recorded with this source and line wherever it happens.
constexpr std::int32_t kZuPemoErrMutex = -52003;
constexpr const char kMutexErrorSource[] = "synchronization";
constexpr std::int32_t kMutexErrorLine = 588;

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE

#endif
