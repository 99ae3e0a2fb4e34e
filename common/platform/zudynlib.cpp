#include "platform/zudynlib.h"

#include "error/zuerrCodes.h"
#include "platform/ownDirectory.h"

#ifndef ZUQOR_COMPANIONS_FROM_OWN_DIRECTORY
#error "ZUQOR_COMPANIONS_FROM_OWN_DIRECTORY must say whether the flavor loads its libraries by path"
#endif

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {
namespace {

constexpr const char kSource[] = "dynload";

struct sRequest {
    const char* debug;        // what failed
    const char* subjectName;  // "path" or "zudynlib_symbol"
    const char* subject;      // as the caller passed it
};

// Records -52005 with the request and what `api` said, then clears the loader's pending error.
void recordFailure(zuerr::Status& status, int line, const sRequest& request,
                   const char* loaderText, const char* api = "dlerror") {
    if (status.setError(zuerr::kZuPemoErrInvalidParameter,
                        {kSource, line, ZUQOR_COMPONENT, zuerr::kInvalidParameterConstant})) {
        zuerr::Status detail;
        detail.appendMember("debug", request.debug);
        detail.appendMember(request.subjectName, request.subject ? request.subject : "");
        status.appendObjectMember("zudynlib_debug", detail);

        zuerr::Status internal;
        internal.appendMember("api", api);
        internal.appendMember("string", loaderText ? loaderText : "");
        status.appendObjectMember("internal_error", internal);
    }
    dlerror();
}

}  // namespace

void* zudynlib_load(const char* path, int flags, zuerr::Status& status) {
    if (status.code < 0) return nullptr;
    void* handle = dlopen(path, flags);
    if (handle == nullptr) {
        recordFailure(status, __LINE__, {"failed to zudynlib_load library", "path", path},
                      dlerror());
    }
    return handle;
}

void* zudynlib_symbol(void* handle, const char* name, zuerr::Status& status) {
    if (status.code < 0) return nullptr;
    dlerror();  // only the loader's error tells a missing symbol from one whose address is null
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        if (const char* loaderText = dlerror()) {
            recordFailure(status, __LINE__, {"failed to get symbol", "zudynlib_symbol", name},
                          loaderText);
        }
    }
    return address;
}

std::string companionPath(const char* fileName) {
    if (!ZUQOR_COMPANIONS_FROM_OWN_DIRECTORY) return fileName;
    const sOwnDirectory& own = ownDirectory();
    return own.path.empty() ? std::string() : own.path + "/" + fileName;
}

void* zudynlib_loadCompanion(const char* fileName, int flags, zuerr::Status& status) {
    if (status.code < 0) return nullptr;
    const std::string path = companionPath(fileName);
    if (path.empty()) {
        // Without its own directory the sandbox flavor loads nothing rather than search.
        recordFailure(status, __LINE__, {"failed to zudynlib_load library", "path", fileName},
                      ownDirectory().failure.c_str(), "dladdr");
        return nullptr;
    }
    return zudynlib_load(path.c_str(), flags, status);
}

void zudynlib_unload(void* handle) { dlclose(handle); }

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE
