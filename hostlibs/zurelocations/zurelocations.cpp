// The sandbox's relocation library: the working directory of the process stands for the root of
// the file system, so every standard directory is the working directory followed by its default.
#include "platform/belowWorkingDirectory.h"
#include "platform/standardDirectoryDefaults.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) int get_relocated_dir(const char* name,
                                                                        char* buffer, int size) {
    if (name == nullptr || buffer == nullptr || size <= 0) return -1;
    for (const auto& entry : zuqorStandardDirectories::kDefaults) {
        if (std::strcmp(entry.name, name) != 0) continue;
        return zuqorStandardDirectories::belowWorkingDirectory(entry.value, buffer,
                                                               static_cast<std::size_t>(size))
                   ? 1
                   : -1;
    }
    return 0;
}
