/*
 * Finds the sandbox plug-in by its fixed position relative to the running executable, which Linux
 * gives as the link /proc/self/exe.
 */
#include "pluginPath.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace qorsim {

std::string pciPluginPathBeside(const std::string& executablePath) {
    const std::filesystem::path executable(executablePath);
    // "/b/bin/qorsim" gives "/b/sandbox/lib/libzuqorpci.so"; whether the file exists is not
    // checked.
    return (executable.parent_path() / ".." / "sandbox" / "lib" / "libzuqorpci.so")
        .lexically_normal()
        .string();
}

std::string defaultPciPluginPath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink cuts a long path without an error, so a full buffer counts as too long.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path - 1)
        throw std::runtime_error(std::string("cannot tell where qorsim lies (") +
                                 (length < 0 ? std::strerror(errno) : "path too long") +
                                 "); name the plug-in with --pci-plugin");
    // readlink writes no NUL; one byte was kept free for it.
    path[length] = '\0';
    return pciPluginPathBeside(path);
}

}  // namespace qorsim
