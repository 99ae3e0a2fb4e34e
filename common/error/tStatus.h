// The platform layer's fixed-size status record. Support routines record into it instead of
// throwing and do nothing when it already holds an error, so callers chain several calls on one
// record and check it once.
#ifndef ZUQOR_COMMON_ERROR_TSTATUS_H
#define ZUQOR_COMMON_ERROR_TSTATUS_H

#include "zuqorDeliverable.h"

#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {

struct tStatus {
    // A record whose size field is below this carries a code only.
    static constexpr std::uint64_t kFullSize = 216;
    static constexpr unsigned kComponentLength = 9;
    static constexpr unsigned kFileLength = 100;

    std::uint64_t structureSize = kFullSize;
    std::int64_t code = 0;
    char component[kComponentLength + 1] = {};
    char file[kFileLength + 1] = {};
    std::int64_t line = 0;
    char reserved[80] = {};

    bool isError() const { return code < 0; }
    bool isFullSize() const { return structureSize >= kFullSize; }

    // Applies the precedence rule; a replaced code also stores where it was raised. A file name
    // longer than kFileLength keeps its beginning and its end around "..".
    bool record(std::int64_t newCode, const char* componentName, const char* fileName,
                std::int64_t lineNumber);
    // Records the code and origin of `source`, and its reserved text when both are full-size.
    bool copyFrom(const tStatus& source);
};

static_assert(sizeof(tStatus) == tStatus::kFullSize, "the record layout is fixed");

// Support routines begin with this: a record that already holds an error makes them do nothing.
inline bool holdsError(const tStatus* status) { return status != nullptr && status->isError(); }

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE

#endif
