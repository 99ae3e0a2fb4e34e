// The bridge library as both libraries load it, with RTLD_NOW | RTLD_GLOBAL, then all of its
// functions bound: the installed flavor takes it by its name through the loader's search, the
// sandbox flavor by path from the directory of its own libraries, nowhere else.
#include "checkSupport.h"
#include "checks.h"
#include "loaderText.h"
#include "pciBrdWrapper/cPciBrdDynLib.h"
#include "platform/ownDirectory.h"
#include "platform/zudynlib.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

namespace qorcheck {
namespace {

namespace nLib = ZUQOR_NAMESPACE::nZUPEMO000;
using ZUQOR_NAMESPACE::nZuPciBrdWrapper_15_0::kPciBridgeLibrary;

constexpr const char kCheck[] = "bridge-library";

// Each function that the binding needs and the library lacks.
std::vector<std::string> missingFunctions(void* library) {
    std::vector<std::string> missing;
#define QORCHECK_LOOK_UP(returnType, name, parameters) \
    if (dlsym(library, "ZuPciBrd_" #name) == nullptr) missing.push_back("ZuPciBrd_" #name);
    ZUPCIBRD_FUNCTIONS(QORCHECK_LOOK_UP)
#undef QORCHECK_LOOK_UP
    return missing;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

bool missingFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) != 0 && errno == ENOENT;
}

bool sameFile(const std::string& one, const std::string& other) {
    struct stat first {}, second {};
    return stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Why the library did not load, in plain words; `path` is the file that was tried, empty when
// the sandbox flavor cannot tell its own directory.
std::string loadFailure(const std::string& path, const ZUQOR_NAMESPACE::zuerr::Status& loading) {
    if (path.empty()) {
        return "this program cannot tell the directory of its libraries (" +
               nLib::ownDirectory().failure +
               "), and the sandbox flavor loads the bridge library from nowhere else";
    }
    if (path.find('/') != std::string::npos && missingFile(path)) {
        return "the bridge library " + path + " is missing (the loader says: " +
               loaderText(loading) + ")";
    }
    return "the dynamic loader cannot load the bridge library (" + loaderText(loading) + ")";
}

// The bridge library that the build put beside this program's own libraries (the lib/ beside its
// bin/, which its run path names); "" when there is none there, as for an installed program,
// which takes whatever the loader's search finds.
std::string buildsOwnLibrary() {
    const std::string& directory = nLib::ownDirectory().path;
    if (directory.empty()) return "";
    const std::string path = directory + "/" + kPciBridgeLibrary;
    return missingFile(path) ? "" : path;
}

}  // namespace

std::string loadedPath(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return "";
    }
    return map->l_name;
}

void checkBridgeLibrary(const sCheckOptions&, cFindings& findings) {
    const std::string tried = nLib::companionPath(kPciBridgeLibrary);
    ZUQOR_NAMESPACE::zuerr::Status loading;
    void* handle = nLib::zudynlib_loadCompanion(kPciBridgeLibrary, nLib::kDynamicLibraryFlags,
                                                loading);
    if (handle == nullptr) {
        report(findings, eSeverity::kError, kCheck, fileSubject(tried.empty() ? kPciBridgeLibrary
                                                                               : tried),
               loadFailure(tried, loading) +
                   ", so the manager cannot start and no device is reported",
#ifdef ZUQOR_QORCHECK_SANDBOX
               "keep the sandbox libraries together: libzupcibrd.so.1 belongs in the lib/ "
               "directory beside this program's bin/"
#else
               "install it (make install puts it in the library directory) and run ldconfig, "
               "or put its directory in /etc/ld.so.conf.d/"
#endif
        );
        return;
    }
    const std::string path = loadedPath(handle);
    sSubject loaded = fileSubject(path.empty() ? kPciBridgeLibrary : path);

    // The binding itself decides; the look-ups only name every function it would miss.
    ZUQOR_NAMESPACE::zuerr::Status binding;
    { const ZUQOR_NAMESPACE::nZuPciBrdWrapper_15_0::cPciBrdDynLib bound(binding); }
    if (binding.code < 0) {
        const std::vector<std::string> missing = missingFunctions(handle);
        report(findings, eSeverity::kError, kCheck, loaded,
               missing.empty() ? "the bridge library does not bind (" + loaderText(binding) +
                                     "), so the manager cannot start"
                               : "the bridge library lacks " + std::to_string(missing.size()) +
                                     " of its 18 "
                                     "functions (" +
                                     joined(missing) + "), so the manager cannot start",
               "this is not the bridge library the system was built for: install the one of "
               "this build");
    } else {
        reportSound(findings, kCheck, loaded,
                    "the bridge library loads from here and binds all 18 functions");
    }

    // Said without --verbose: the libraries in this program use another PCI tree than the build
    // beside it would show.
    const std::string own = buildsOwnLibrary();
    if (!own.empty() && !path.empty() && !sameFile(path, own)) {
        report(findings, eSeverity::kNote, kCheck, loaded,
               "the loader's search found this bridge library, not this build's own " + own,
               "the loader's path leads elsewhere (LD_LIBRARY_PATH, or a sanitizer build, whose "
               "dlopen does not see this program's run path); unset LD_LIBRARY_PATH to use the "
               "build's own");
    }
    nLib::zudynlib_unload(handle);
}

}  // namespace qorcheck
