// The sandbox's rule for a standard directory: the working directory of the process stands for
// the root of the file system, so a directory is the working directory followed by its default.
// The sandbox flavor's standard directory table and the sandbox's relocation library both apply
// it, so that the directories are the same whether or not the relocation library loads.
#ifndef ZUQOR_COMMON_PLATFORM_BELOWWORKINGDIRECTORY_H
#define ZUQOR_COMMON_PLATFORM_BELOWWORKINGDIRECTORY_H

#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace zuqorStandardDirectories {

// Writes the working directory followed by `value` (a default, which starts with "/") into the
// `size` bytes of `buffer`; the root as working directory adds nothing. False when the working
// directory cannot be read or the result with its NUL does not fit.
inline bool belowWorkingDirectory(const char* value, char* buffer, std::size_t size) {
    if (getcwd(buffer, size) == nullptr) return false;
    const std::size_t prefix = std::strcmp(buffer, "/") == 0 ? 0 : std::strlen(buffer);
    const std::size_t length = std::strlen(value);
    if (prefix + length + 1 > size) return false;
    std::memcpy(buffer + prefix, value, length + 1);
    return true;
}

}  // namespace zuqorStandardDirectories

#endif
