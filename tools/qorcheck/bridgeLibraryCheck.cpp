// The bridge library as both libraries load it, with RTLD_NOW | RTLD_GLOBAL, then all of its
// functions bound: the installed flavor takes it by its name through the loader's search, the
// sandbox flavor by path from the directory of its own libraries, nowhere else.
#include "checkSupport.h"
#include "checks.h"
#include "loaderText.h"
#include "pciBrdWrapper/cPciBrdDynLib.h"
#include "platform/zudynlib.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace qorcheck {
namespace {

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

}  // namespace

std::string loadedPath(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return "";
    }
    return map->l_name;
}

void checkBridgeLibrary(const sCheckOptions&, cFindings& findings) {
    namespace nLib = ZUQOR_NAMESPACE::nZUPEMO000;
    using ZUQOR_NAMESPACE::nZuPciBrdWrapper_15_0::kPciBridgeLibrary;
    const sSubject library = fileSubject(kPciBridgeLibrary);

    ZUQOR_NAMESPACE::zuerr::Status loading;
    void* handle = nLib::zudynlib_loadCompanion(kPciBridgeLibrary, nLib::kDynamicLibraryFlags,
                                                loading);
    if (handle == nullptr) {
        report(findings, eSeverity::kError, kCheck, library,
               "the dynamic loader cannot load the bridge library (" + loaderText(loading) +
                   "), so the manager cannot start and no device is reported",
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
    nLib::zudynlib_unload(handle);
}

}  // namespace qorcheck
