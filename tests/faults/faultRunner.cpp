// One application run in a sandbox, as the fault tests need it: opens a session, lists and reads
// every device, closes the session, and after each of these calls asks a child process whether
// the PCI plug-in's cross-process lock is free:
//     faultRunner SANDBOX MANAGER_LIBRARY [twice]
//     faultRunner SANDBOX PLUGIN_LIBRARY plugin
// It enters SANDBOX and loads the library from there. With "twice" it opens a second session
// while the first is open, reads the first one's devices again, and closes the second, then the
// first; the transcript's parts begin with the lines "session 1", "session 2", "again 1",
// "close 2" and "close 1". With "plugin" it drives the PCI plug-in's own C functions as the
// manager does: initialize, count, each device, finalize. Standard output is a transcript, one
// line per observation, that faultTranscript.h reads:
//     initialize STATUS
//     handles STATUS COUNT HANDLE...
//     attribute HANDLE ID STATUS VALUE        (VALUE: the rest of the line; "" when not written)
//     finalize STATUS
//     after STATUS                            (the handle count query at the end)
//     count STATUS COUNT                      (plug-in)
//     device INDEX BB:DD.F TERMINALNAME MODEL (plug-in; MODEL: the rest of the line)
//     lock AFTER free|held|missing|unknown    (AFTER: initialize, queries or finalize)
// Exit status 0 when the transcript is complete, 2 on a usage or loading error.
#include "../e2e/e2eSandbox.h"
#include "../pciPlugin/pciPluginLibrary.h"
#include "../support/managerAttributes.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

const char kLockFile[] = "var/lib/zuqormanager/zuqorpci.loc";

// The lock as another process sees it: only a process that does not hold a POSIX record lock
// learns of it through F_GETLK.
const char* lockState() {
    // The child must not write out what this process has buffered.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int descriptor = open(kLockFile, O_RDWR | O_CLOEXEC);
        if (descriptor < 0) _exit(2);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(descriptor, F_GETLK, &lock) != 0) _exit(3);
        _exit(lock.l_type == F_UNLCK ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "unknown";
    switch (WEXITSTATUS(status)) {
    case 0: return "free";
    case 1: return "held";
    case 2: return "missing";
    default: return "unknown";
    }
}

void reportLock(const char* after) { std::printf("lock %s %s\n", after, lockState()); }

using zuqorTest::kDeviceNumbers;
using zuqorTest::kDeviceTexts;
using zuqorTest::kPortNumbers;
using zuqorTest::kPortTexts;

void readNumber(const sManagerApi& manager, std::int32_t session, std::int32_t handle,
                std::uint32_t attribute) {
    std::int32_t value = 0;
    const std::int32_t status = manager.getDeviceAttributeI32(session, handle, attribute, &value);
    std::printf("attribute %d 0x%08x %d %s\n", handle, attribute, status,
                status == 0 ? std::to_string(value).c_str() : "");
}

void readText(const sManagerApi& manager, std::int32_t session, std::int32_t handle,
              std::uint32_t attribute) {
    char value[kQorManTextBufferSize] = {};
    const std::int32_t status = manager.getDeviceAttributeUTF8(session, handle, attribute, value);
    std::printf("attribute %d 0x%08x %d %s\n", handle, attribute, status, status == 0 ? value : "");
}

void readDevice(const sManagerApi& manager, std::int32_t session, std::int32_t handle) {
    for (const std::uint32_t attribute : kDeviceNumbers)
        readNumber(manager, session, handle, attribute);
    for (const std::uint32_t attribute : kDeviceTexts)
        readText(manager, session, handle, attribute);
    std::int32_t ports = 0;
    if (manager.getDeviceAttributeI32(session, handle, kQorManAttrDsPortCount, &ports) != 0) return;
    for (std::int32_t port = 0; port < ports; ++port) {
        for (const std::uint32_t attribute : kPortNumbers)
            readNumber(manager, session, handle, attribute + static_cast<std::uint32_t>(port));
        for (const std::uint32_t attribute : kPortTexts)
            readText(manager, session, handle, attribute + static_cast<std::uint32_t>(port));
    }
}

}  // namespace

struct sOpened {
    bool open = false;
    std::int32_t session = -1;
    std::vector<std::int32_t> handles;
};

// initialize, then the handles and every device's attributes.
sOpened openSession(const sManagerApi& manager) {
    sOpened opened;
    const std::int32_t status = manager.initialize(kQorManInitDefault, &opened.session);
    std::printf("initialize %d\n", status);
    reportLock("initialize");
    opened.open = status >= 0;
    if (!opened.open) return opened;
    std::size_t count = 0;
    std::int32_t listed = manager.getDeviceHandles(opened.session, nullptr, &count);
    opened.handles.resize(count);
    if (listed == kQorManErrInsufficientBufferSize && count != 0)
        listed = manager.getDeviceHandles(opened.session, opened.handles.data(), &count);
    else if (listed == kQorManErrInsufficientBufferSize)
        listed = 0;
    std::printf("handles %d %zu", listed, opened.handles.size());
    for (const std::int32_t handle : opened.handles) std::printf(" %d", handle);
    std::printf("\n");
    for (const std::int32_t handle : opened.handles) readDevice(manager, opened.session, handle);
    reportLock("queries");
    return opened;
}

void closeSession(const sManagerApi& manager, const sOpened& opened) {
    if (!opened.open) return;
    std::printf("finalize %d\n", manager.finalize(opened.session));
    reportLock("finalize");
}

// One session; or two, the first read again once the second is open, which makes the plug-ins
// enumerate anew.
int runManager(const char* sandbox, const char* path, bool twice) {
    if (chdir(sandbox) != 0) {
        std::perror(sandbox);
        return 2;
    }
    // The manager library takes its standard directories from the working directory when it is
    // loaded, so it is loaded only now.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    sManagerApi manager;
    if (library == nullptr || bindManagerApi(library, manager) != nullptr) {
        std::fprintf(stderr, "%s\n", library == nullptr ? dlerror() : "missing function");
        return 2;
    }

    if (twice) std::printf("session 1\n");
    const sOpened first = openSession(manager);
    if (twice) {
        std::printf("session 2\n");
        const sOpened second = openSession(manager);
        std::printf("again 1\n");
        for (const std::int32_t handle : first.handles) readDevice(manager, first.session, handle);
        reportLock("queries");
        std::printf("close 2\n");
        closeSession(manager, second);
        std::printf("close 1\n");
    }
    closeSession(manager, first);
    std::size_t after = 0;
    std::printf("after %d\n", manager.getDeviceHandles(first.session, nullptr, &after));
    std::fflush(stdout);
    dlclose(library);
    return 0;
}

int runPlugin(const char* sandbox, const char* path) {
    try {
        const pciPluginTest::cPciPluginLibrary plugin(sandbox, path);
        std::printf("initialize %d\n", plugin.initialize());
        reportLock("initialize");
        const std::int64_t count = plugin.count();
        std::printf("count %lld %lld\n", static_cast<long long>(count < 0 ? count : 0),
                    static_cast<long long>(count < 0 ? 0 : count));
        for (std::int64_t device = 0; device < count; ++device) {
            const auto index = static_cast<std::uint32_t>(device);
            char model[kQorPluginTextBufferSize] = {};
            plugin.getDeviceAttributeUTF8(index, kQorPluginAttrModelName, model);
            std::printf("device %u %s %s\n", index, plugin.describe(index).c_str(), model);
        }
        plugin.finalize();
        reportLock("finalize");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 2;
    }
    std::fflush(stdout);
    return 0;
}

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[3] : "";
    if (argc < 3 || argc > 4 || (argc == 4 && mode != "plugin" && mode != "twice")) {
        std::fprintf(stderr, "usage: %s SANDBOX LIBRARY [plugin|twice]\n", argv[0]);
        return 2;
    }
    return mode == "plugin" ? runPlugin(argv[1], argv[2])
                            : runManager(argv[1], argv[2], mode == "twice");
}
