// Opens and closes sessions of the sandbox flavor's manager library inside a sandbox, as an
// application does, and prints the devices of each session on one line:
//     stressManagerRunner SANDBOX MANAGER RUNS [--nobody]
// Each line is "BB:DD.F name, ..." in handle order, the name being the device name attribute.
// With --nobody the program first becomes uid and gid 65534 and makes sure that it may create
// nothing in the state directory, so that saves take the in-place path.
// Exit status: 0 every run succeeded; 1 a run failed (its status on standard error); 2 a usage
// error; 77 the unprivileged situation could not be arranged.
#include "../e2e/e2eSandbox.h"

#include <dlfcn.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kCannotArrange = 77;
const char kStateDirectory[] = "var/lib/zuqormanager";

bool becomeNobody() {
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// Run inside the sandbox, as nobody: the state directory is closed to new files. Whether the
// state files are open for writing is for the libraries to find out.
bool stateDirectoryClosed() { return access(kStateDirectory, W_OK) != 0; }

void bindManager(void* library, sManagerApi& api) {
    if (const char* missing = bindManagerApi(library, api))
        throw std::runtime_error(std::string("missing ") + missing);
}

std::string address(std::int32_t handle) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x.%x", (handle >> 16) & 0xff, (handle >> 8) & 0xff,
                  handle & 0xff);
    return text;
}

// One session: its devices on one line, or false with the failing status reported.
bool runSession(const sManagerApi& api, std::string& line) {
    std::int32_t session = 0;
    const std::int32_t opened = api.initialize(kQorManInitDefault, &session);
    if (opened != kQorManSuccess) {
        std::fprintf(stderr, "initialize: %d\n", opened);
        return false;
    }
    std::size_t count = 0;
    std::vector<std::int32_t> handles;
    std::int32_t listed = api.getDeviceHandles(session, nullptr, &count);
    if (listed == kQorManErrInsufficientBufferSize) {
        handles.resize(count);
        listed =
            count == 0 ? kQorManSuccess : api.getDeviceHandles(session, handles.data(), &count);
    }
    if (listed != kQorManSuccess) {
        std::fprintf(stderr, "getDeviceHandles: %d\n", listed);
        api.finalize(session);
        return false;
    }
    line.clear();
    for (std::size_t k = 0; k < handles.size(); ++k) {
        char name[kQorManTextBufferSize] = {};
        const std::int32_t status =
            api.getDeviceAttributeUTF8(session, handles[k], kQorManAttrDeviceName, name);
        line += (k == 0 ? "" : ", ") + address(handles[k]) + " " +
                (status == kQorManSuccess ? std::string(name) : "status " + std::to_string(status));
    }
    api.finalize(session);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool nobody = argc == 5 && std::strcmp(argv[4], "--nobody") == 0;
    if (argc != 4 && !nobody) {
        std::fprintf(stderr, "usage: %s SANDBOX MANAGER RUNS [--nobody]\n", argv[0]);
        return 2;
    }
    if (nobody && !becomeNobody()) {
        std::perror("cannot become nobody");
        return kCannotArrange;
    }
    try {
        // The library reads the sandbox as its root only when it is loaded inside it. The
        // process ends there: where it started, nobody may be unable to return.
        if (chdir(argv[1]) != 0) {
            std::perror(argv[1]);
            return 1;
        }
        if (nobody && !stateDirectoryClosed()) {
            std::fprintf(stderr, "the state directory is writable for nobody\n");
            return kCannotArrange;
        }
        void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 1;
        }
        sManagerApi api;
        bindManager(library, api);
        const int runs = std::atoi(argv[3]);
        for (int run = 0; run < runs; ++run) {
            std::string line;
            if (!runSession(api, line)) return 1;
            std::printf("%s\n", line.c_str());
            // A killed process should leave what the lines before it promise.
            std::fflush(stdout);
        }
        dlclose(library);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
