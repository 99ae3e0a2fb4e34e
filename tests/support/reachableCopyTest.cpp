// The copies that ordinary users run in tests: made from a build below a directory that only its
// owner may enter, as a home directory is, they run for an ordinary user with the libraries
// beside them, while the originals stay out of that user's reach.
#include "ordinaryUser.h"
#include "qorsimSandbox.h"
#include "reachableCopy.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using zuqorTest::cReachableCopy;
using zuqorTest::cTemporaryDirectory;

const std::string kSandboxLibraries = fs::path(ZUQOR_SANDBOX_MANAGER).parent_path().string();

// The sandbox qorls with its libraries, as bin/ and lib/ of a build in `directory`.
void buildIn(const std::string& directory) {
    fs::create_directories(directory + "/bin");
    zuqorTest::copyExecutable(ZUQOR_SANDBOX_QORLS, directory + "/bin/qorls");
    fs::copy(kSandboxLibraries, directory + "/lib",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// `qorls --version` as the ordinary user, without a loader path, so that the libraries come
// from beside the program: its exit status, 127 when it cannot be started.
int versionAsOrdinaryUser(const std::string& qorls) {
    return zuqorTest::runAsOrdinaryUser([&] {
        unsetenv("LD_LIBRARY_PATH");
        const cTemporaryDirectory scratch;
        return zuqorTest::runProgram({qorls, "--version"}, scratch.path()).exitStatus;
    });
}

TEST(ReachableCopy, RunsForAnOrdinaryUserWhatLiesBelowAPrivateDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as an ordinary user";
    const cTemporaryDirectory home("zuqorHome");  // 0700, as mkdtemp makes it
    const std::string build = home.file("build");
    buildIn(build);
    const cReachableCopy reachable({build + "/bin/qorls", build + "/lib/"});

    EXPECT_EQ(versionAsOrdinaryUser(build + "/bin/qorls"), 127) << "the original was reachable";
    EXPECT_EQ(versionAsOrdinaryUser(reachable.of(build + "/bin/qorls")), 0);
    EXPECT_EQ(reachable.of(build + "/lib/libzuqormgr.so.15"),
              reachable.path() + "/lib/libzuqormgr.so.15");
    EXPECT_TRUE(fs::is_symlink(reachable.of(build + "/lib/libzuqormgr.so.15")));
}

TEST(ReachableCopy, LeadsTheLoaderPathToTheDirectoriesCopiedWhole) {
    const cTemporaryDirectory build;
    buildIn(build.path());
    const cReachableCopy reachable({build.file("bin/qorls"), build.file("lib")});
    const std::string lib = reachable.path() + "/lib";
    const struct {
        std::string given, led;
    } cases[] = {
        {build.file("lib"), lib},
        {"/usr/lib:" + build.file("lib/") + "::" + build.file("bin"),
         "/usr/lib:" + lib + "::" + build.file("bin")},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(reachable.searchPathOf(c.given), c.led) << c.given;

    const char* const before = getenv("LD_LIBRARY_PATH");
    const std::string previous = before == nullptr ? "" : before;
    ASSERT_EQ(setenv("LD_LIBRARY_PATH", build.file("lib").c_str(), 1), 0);
    {
        const zuqorTest::cLoaderPathToCopy loaderPath(reachable);
        EXPECT_STREQ(getenv("LD_LIBRARY_PATH"), lib.c_str());
    }
    EXPECT_STREQ(getenv("LD_LIBRARY_PATH"), build.file("lib").c_str());
    if (before == nullptr)
        unsetenv("LD_LIBRARY_PATH");
    else
        setenv("LD_LIBRARY_PATH", previous.c_str(), 1);
    EXPECT_THROW(reachable.of(build.file("bin/qorcheck")), std::out_of_range);
    EXPECT_THROW(cReachableCopy({build.file("bin/qorls"), build.file("bin")}), std::runtime_error)
        << "two copies of qorls in one place";
}

}  // namespace
