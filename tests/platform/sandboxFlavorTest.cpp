// The sandbox flavor reads the machine's places below the working directory: the device tree,
// and every standard directory through the sandbox's relocation library.
#include "../support/temporaryDirectory.h"
#include "platform/tDeviceIterator.h"
#include "platform/tStandardDirectoryTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace ZUQOR_NAMESPACE::nZUPEMO000;

// Gives an empty text when the directory can't be determined.
std::string workingDirectory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? path : "";
}

TEST(SandboxFlavor, StandardDirectoriesLieBelowTheWorkingDirectory) {
    const std::string cwd = workingDirectory();
    EXPECT_EQ(standardDirectoryTable().buildStatus().code, 0);
    EXPECT_EQ(getDirectoryOrThrow("libdir"), cwd + "/usr/lib");
    // The whole default path is kept behind the working directory: /usr/lib/x86_64-linux-gnu
    // becomes <cwd>/usr/lib/x86_64-linux-gnu.
    EXPECT_EQ(getDirectoryOrThrow("multiarchlibdir"), cwd + "/usr/lib/x86_64-linux-gnu");
    EXPECT_EQ(getDirectoryOrThrow("sharedstatedir"), cwd + "/var/lib");
    // The default stays without the prefix even though a lookup of the same name gives the
    // relocated path.
    EXPECT_STREQ(standardDirectoryTable().defaultValue("libdir"), "/usr/lib");
}

TEST(SandboxFlavor, TheDeviceTreeLiesBelowTheWorkingDirectory) {
    const zuqorTest::cTemporaryDirectory temporary;
    const std::string& base = temporary.path();
    const std::string previous = workingDirectory();
    ASSERT_EQ(std::system(("mkdir -p '" + base + "/proc/driver/zu/card0/busProperties'").c_str()),
              0);
    std::ofstream(base + "/proc/driver/zu/card0/busProperties/busType") << "pci ";
    // The iterator below is given no root, so the process has to stand in the prepared directory
    // before it is constructed.
    ASSERT_EQ(chdir(base.c_str()), 0);

    tStatus status;
    tDeviceIterator devices(&status);
    ASSERT_FALSE(devices.isEnd());
    // The path is relative, without a leading slash; that is what ties the walk to the working
    // directory.
    EXPECT_EQ(std::string(devices.currentPath()), "proc/driver/zu/card0");
    char type[4] = {};
    devices.readBusProperty("busType", type, sizeof type, nullptr, &status);
    // The value is four bytes without a terminator, so the length must be given explicitly.
    EXPECT_EQ(std::string(type, 4), "pci ");
    EXPECT_TRUE(devices.advance().isEnd());
    EXPECT_EQ(status.code, 0);

    // Go back before the temporary directory's object is destroyed at the end of the test.
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

}  // namespace
