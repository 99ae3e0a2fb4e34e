// The sandbox's relocation library: the working directory of the process stands for the root of
// the file system, so every standard directory is the working directory followed by its default.
#include "platform/standardDirectoryDefaults.h"

#include <unistd.h>

#include <cstring>

extern "C" __attribute__((visibility("default"))) int get_relocated_dir(const char* name,
                                                                        char* buffer, int size) {
    if (name == nullptr || buffer == nullptr || size <= 0) return -1;
    for (const auto& entry : zuqorStandardDirectories::kDefaults) {
        if (std::strcmp(entry.name, name) != 0) continue;
        if (getcwd(buffer, static_cast<std::size_t>(size)) == nullptr) return -1;
        const std::size_t used = std::strlen(buffer);
        // The root directory as working directory adds nothing before the default.
        const std::size_t prefix = std::strcmp(buffer, "/") == 0 ? 0 : used;
        const std::size_t length = std::strlen(entry.value);
        if (prefix + length + 1 > static_cast<std::size_t>(size)) return -1;
        std::memcpy(buffer + prefix, entry.value, length + 1);
        return 1;
    }
    return 0;
}
