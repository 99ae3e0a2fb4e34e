// The sandbox flavor reads the machine's places below the working directory: the device tree, and
// every standard directory, with the sandbox's relocation library and without it. It loads the
// libraries that come with it only from its own directory, which for this program, linking the
// code itself, is the sandbox flavor's lib/ beside its bin/.
#include "../support/descriptionMember.h"
#include "../support/temporaryDirectory.h"
#include "../support/workingDirectory.h"
#include "platform/ownDirectory.h"
#include "platform/standardDirectoryDefaults.h"
#include "platform/tDeviceIterator.h"
#include "platform/tStandardDirectoryTable.h"
#include "platform/zudynlib.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace ZUQOR_NAMESPACE::nZUPEMO000;
using ZUQOR_NAMESPACE::zuerr::Status;
using zuqorTest::member;

// Gives an empty text when the directory can't be determined.
std::string workingDirectory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? path : "";
}

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : "";
}

// The value of `name` in `table`, or "<code>" when the lookup fails.
std::string valueOf(const tStandardDirectoryTable& table, const char* name) {
    Status status;
    tString value;
    table.lookup(name, value, status);
    return status.code < 0 ? "<" + std::to_string(status.code) + ">" : value.c_str();
}

// Every entry, its value and its built-in default, is `root` followed by the default of the
// installed flavor; the root directory adds nothing.
void expectBelow(const tStandardDirectoryTable& table, const std::string& root) {
    const std::string prefix = root == "/" ? "" : root;
    EXPECT_EQ(table.buildStatus().code, 0);
    EXPECT_EQ(table.size(), zuqorStandardDirectories::kDefaultCount);
    for (const auto& entry : zuqorStandardDirectories::kDefaults) {
        EXPECT_EQ(valueOf(table, entry.name), prefix + entry.value) << entry.name;
        EXPECT_EQ(table.defaultValue(entry.name), prefix + entry.value) << entry.name;
    }
}

const std::string kNoRelocationLibrary = "/nonexistent/libzurelocations.so.0";

TEST(SandboxFlavor, StandardDirectoriesLieBelowTheWorkingDirectoryWithOrWithoutRelocation) {
    const std::string cwd = workingDirectory();
    SCOPED_TRACE("the process-wide table, relocated by the sandbox's relocation library");
    expectBelow(standardDirectoryTable(), cwd);
    EXPECT_EQ(getDirectoryOrThrow("multiarchlibdir"), cwd + "/usr/lib/x86_64-linux-gnu");

    const struct {
        const char* what;
        std::string relocationLibrary;
    } cases[] = {
        {"no relocation library", kNoRelocationLibrary},
        {"one that relocates nothing",
         std::string(ZUQOR_TEST_LIBRARY_DIR) + "/librelocateNothing.so"},
        {"the sandbox's own", std::string(ZUQOR_SANDBOX_LIBRARY_DIR) + "/libzurelocations.so.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectBelow(tStandardDirectoryTable(c.relocationLibrary.c_str()), cwd);
    }
}

TEST(SandboxFlavor, DirectoriesFollowTheWorkingDirectoryOfTheMomentTheTableIsBuilt) {
    const zuqorTest::cTemporaryDirectory temporary;
    for (const std::string& directory : {std::string("/"), temporary.path()}) {
        SCOPED_TRACE(directory);
        const zuqorTest::cWorkingDirectory inside(directory);
        const std::string cwd = workingDirectory();
        expectBelow(tStandardDirectoryTable(kNoRelocationLibrary.c_str()), cwd);
    }
}

TEST(SandboxFlavor, AWorkingDirectoryWithoutRoomForTheDirectoriesFailsEveryLookup) {
    // Longer than the 255 bytes that the relocation library may answer: the built-in defaults
    // fail as the relocation would, and the absolute defaults never stand in.
    const zuqorTest::cTemporaryDirectory temporary;
    std::string deep = temporary.path();
    while (deep.size() < tStandardDirectoryTable::kRelocationBufferSize) {
        deep += "/" + std::string(40, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << deep;
    }
    const zuqorTest::cWorkingDirectory inside(deep);
    const std::string sandboxRelocations =
        std::string(ZUQOR_SANDBOX_LIBRARY_DIR) + "/libzurelocations.so.0";
    for (const std::string& library : {kNoRelocationLibrary, sandboxRelocations}) {
        SCOPED_TRACE(library);
        const tStandardDirectoryTable table(library.c_str());
        EXPECT_EQ(table.buildStatus().code, kZuPemoErrPlatform);
        for (const char* name : {"libdir", "multiarchlibdir", "sharedstatedir"}) {
            EXPECT_EQ(valueOf(table, name), "<" + std::to_string(kZuPemoErrPlatform) + ">");
        }
    }
}

TEST(SandboxFlavor, CompanionLibrariesComeOnlyFromTheLibrariesBesideTheProgram) {
    const std::string libraries = realPath(ZUQOR_SANDBOX_LIBRARY_DIR);
    ASSERT_FALSE(libraries.empty());
    EXPECT_EQ(ownDirectory().path, libraries) << ownDirectory().failure;
    EXPECT_EQ(companionPath("libzupcibrd.so.1"), libraries + "/libzupcibrd.so.1");

    // The C library is on every loader's search, but not beside the sandbox libraries.
    Status status;
    const std::unique_ptr<void, std::function<void(void*)>> library(
        zudynlib_loadCompanion("libc.so.6", kDynamicLibraryFlags, status),
        [](void* handle) { if (handle != nullptr) zudynlib_unload(handle); });
    EXPECT_EQ(library.get(), nullptr);
    EXPECT_EQ(status.code, kZuPemoErrInvalidParameter);
    ASSERT_NE(status.description, nullptr);
    EXPECT_EQ(member(status.description, "zudynlib_debug/path"), libraries + "/libc.so.6");
    EXPECT_NE(member(status.description, "internal_error/string")
                  .find(libraries + "/libc.so.6: cannot open shared object file"),
              std::string::npos)
        << status.description;
}

TEST(SandboxFlavor, TheDeviceTreeLiesBelowTheWorkingDirectory) {
    const zuqorTest::cTemporaryDirectory temporary;
    const std::string& base = temporary.path();
    ASSERT_EQ(std::system(("mkdir -p '" + base + "/proc/driver/zu/card0/busProperties'").c_str()),
              0);
    std::ofstream(base + "/proc/driver/zu/card0/busProperties/busType") << "pci ";
    const zuqorTest::cWorkingDirectory inside(base);

    tStatus status;
    tDeviceIterator devices(&status);
    ASSERT_FALSE(devices.isEnd());
    EXPECT_EQ(std::string(devices.currentPath()), "proc/driver/zu/card0");
    char type[4] = {};
    devices.readBusProperty("busType", type, sizeof type, nullptr, &status);
    EXPECT_EQ(std::string(type, 4), "pci ");
    EXPECT_TRUE(devices.advance().isEnd());
    EXPECT_EQ(status.code, 0);
}

}  // namespace
