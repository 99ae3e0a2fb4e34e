/*
 * Expands a wildcard pattern with the C library's glob and appends the paths to the caller's
 * vector, giving each outcome other than success its own status code; a status that already holds
 * an error makes the call do nothing.
 */
#include "inifile/globFiles.h"

#include "error/zuerrCodes.h"

#include <glob.h>

#include <new>

namespace ZUQOR_NAMESPACE {
namespace {

constexpr const char kSource[] = "Filesystem";

void record(nZUPEMO000::tStatus* status, std::int32_t code, int line) {
    if (status != nullptr) status->record(code, ZUQOR_COMPONENT, kSource, line);
}

}  // namespace

void globFiles(const char* pattern, std::vector<std::string>& out, nZUPEMO000::tStatus* status) {
    if (nZUPEMO000::holdsError(status)) return;
    if (pattern == nullptr || pattern[0] == '\0') {
        record(status, zuerr::kGlobErrNoPattern, __LINE__);
        return;
    }
    // Zeroed, so that the globfree at the end is harmless even when glob stored nothing.
    glob_t matches = {};
    const int result = glob(pattern, 0, nullptr, &matches);
    if (result == GLOB_NOMATCH) {
        record(status, zuerr::kGlobWarnNoMatch, __LINE__);
    } else if (result != 0) {
        record(status, zuerr::kGlobErrFailed, __LINE__);
    } else {
        for (std::size_t i = 0; i < matches.gl_pathc && !nZUPEMO000::holdsError(status); ++i) {
            try {
                out.emplace_back(matches.gl_pathv[i]);
            } catch (const std::bad_alloc&) {
                // Paths appended before memory ran out stay in out, and the break still reaches
                // globfree.
                record(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
                break;
            }
        }
    }
    globfree(&matches);
}

}  // namespace ZUQOR_NAMESPACE
