#include "sandboxLibraries.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace qorcheck {

#ifdef ZUQOR_QORCHECK_SANDBOX
namespace {

// The canonical form of `path`, "" when it cannot be resolved (then nothing of it can load).
std::string resolved(const std::string& path) {
    const std::unique_ptr<char, decltype(&free)> canonical(realpath(path.c_str(), nullptr), &free);
    return canonical ? std::string(canonical.get()) : std::string();
}

bool isBelow(const std::string& path, const std::string& directory) {
    if (directory == "/") return true;
    return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
           path[directory.size()] == '/';
}

// The sandbox PCI plug-in that belongs to this program: lib/ beside its bin/.
std::string ownPciPlugin() {
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return "";
    const std::string path(program, static_cast<std::size_t>(length));
    return resolved(path.substr(0, path.rfind('/')) + "/../lib/libzuqorpci.so");
}

}  // namespace

std::string foreignSandboxLibrary(const std::string& library) {
    if (library.empty() || library.front() != '/') return "";
    const std::string file = resolved(library);
    const std::string sandbox = resolved(".");
    if (file.empty() || sandbox.empty() || !isBelow(file, sandbox)) return "";
    return file == ownPciPlugin() ? "" : file;
}
#else
// The machine flavor examines the machine itself: no sandbox holds its libraries.
std::string foreignSandboxLibrary(const std::string&) { return ""; }
#endif

}  // namespace qorcheck
