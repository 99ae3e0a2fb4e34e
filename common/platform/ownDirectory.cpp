#include "platform/ownDirectory.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifndef ZUQOR_COMPANIONS_FROM_OWN_DIRECTORY
#error "ZUQOR_COMPANIONS_FROM_OWN_DIRECTORY must say whether the flavor loads its libraries by path"
#endif

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {
namespace {

sOwnDirectory failed(std::string failure) { return {"", std::move(failure)}; }

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file of the object that holds this function: the shared library's name as the loader
// opened it, or the program itself, whose link map has no name.
bool holdingFile(std::string& file, bool& program, std::string& failure) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&holdingFile), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        failure = "the loader cannot name the object that holds this code";
        return false;
    }
    program = map->l_name == nullptr || map->l_name[0] == '\0';
    if (!program) {
        file = map->l_name;
        return true;
    }
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        failure = std::string("/proc/self/exe: ") + std::strerror(errno);
        return false;
    }
    file.assign(self, static_cast<std::size_t>(length));
    return true;
}

sOwnDirectory findOwnDirectory() {
    std::string file;
    bool program = false;
    std::string failure;
    if (!holdingFile(file, program, failure)) return failed(failure);
    std::string directory = parentOf(file);
    if (program) {
        const std::string parent = parentOf(directory);
        directory = (parent == "/" ? "" : parent) + "/lib";
    }
    char resolved[PATH_MAX];
    if (realpath(directory.c_str(), resolved) == nullptr) {
        return failed(directory + ": " + std::strerror(errno));
    }
    return {resolved, ""};
}

}  // namespace

const sOwnDirectory& ownDirectory() {
    static const sOwnDirectory directory = findOwnDirectory();
    return directory;
}

#if ZUQOR_COMPANIONS_FROM_OWN_DIRECTORY
namespace {

// While the deliverable is loaded, the loader's name for it is still relative to the working
// directory of that moment.
const struct sToldAtLoad {
    sToldAtLoad() { ownDirectory(); }
} kToldAtLoad;

}  // namespace
#endif

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE
