// Initializes the sandbox PCI plug-in in a sandbox again and again, as many processes do at once
// on one machine, and prints each run's devices on one line:
//     pciPluginRunner SANDBOX PLUGIN RUNS
// Exit status 0 when every run succeeded, 1 otherwise (the failing status on standard error).
#include "pciPluginLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SANDBOX PLUGIN RUNS\n", argv[0]);
        return 2;
    }
    try {
        pciPluginTest::cPciPluginLibrary plugin(argv[1], argv[2]);
        const int runs = std::atoi(argv[3]);
        for (int run = 0; run < runs; ++run) {
            const std::int32_t status = plugin.initialize();
            if (status != 0) {
                std::fprintf(stderr, "initialize: %d\n", status);
                return 1;
            }
            std::string line;
            const std::int64_t count = plugin.count();
            for (std::int64_t device = 0; device < count; ++device)
                line +=
                    (device == 0 ? "" : ", ") + plugin.describe(static_cast<std::uint32_t>(device));
            std::printf("%s\n", line.c_str());
            plugin.finalize();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
