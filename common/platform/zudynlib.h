// The one way the libraries open other libraries at run time. Never throws: a failure goes into
// the caller's status with what the loader said, and the caller decides whether it is fatal.
#ifndef ZUQOR_COMMON_PLATFORM_ZUDYNLIB_H
#define ZUQOR_COMMON_PLATFORM_ZUDYNLIB_H

#include "error/zuerrStatus.h"

#include <dlfcn.h>

#include <string>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {

// The loader flags of every caller: resolve everything now, and let later libraries see these
// symbols.
constexpr int kDynamicLibraryFlags = RTLD_NOW | RTLD_GLOBAL;

// The library's handle, or null with -52005 in `status`. Does nothing when `status` already
// holds an error.
void* zudynlib_load(const char* path, int flags, zuerr::Status& status);
// Loads `fileName`, a library that comes with this deliverable (the bridge library, the
// relocation library). The installed flavor takes it through the loader's search; the sandbox
// flavor only as the file of that name in ownDirectory(), never through the search, so that it
// cannot meet the machine's copy. A failure is recorded as zudynlib_load records it, with the
// path that was tried.
void* zudynlib_loadCompanion(const char* fileName, int flags, zuerr::Status& status);
// The path that zudynlib_loadCompanion opens for `fileName`, or "" when the sandbox flavor cannot
// tell its own directory.
std::string companionPath(const char* fileName);
// The symbol's address, or null with -52005 in `status`. A symbol whose address is null is no
// failure here.
void* zudynlib_symbol(void* handle, const char* name, zuerr::Status& status);
void zudynlib_unload(void* handle);

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE

#endif
