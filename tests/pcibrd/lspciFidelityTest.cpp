// The trees that qorsim writes read the same through lspci as through our bridge library.
#include "../support/qorsimSandbox.h"
#include "bridgePaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

namespace {

TEST(LspciFidelity, TheExampleSandboxDrawsTheSameBridgeTree) {
    zuqorTest::cQorsimSandbox sandbox(
        zuqorTest::readFile(ZUQOR_QORSIM_EXAMPLES "/switchTree.json"));
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The sandbox flavor finds sys/ through the working directory, so the library must run between
    // the two chdir calls.
    ASSERT_EQ(chdir(sandbox.root().c_str()), 0);
    const std::set<std::string> ours = bridgePathsFromLibrary();
    // Going back comes before the comparisons and before the sandbox is destroyed.
    ASSERT_EQ(chdir(previous), 0);

    std::string unexpected;
    const std::set<std::string> drawn =
        bridgePathsFromLspci(sandbox.root() + "/sys/bus/pci", unexpected);
    EXPECT_EQ(unexpected, "");
    // Without this lower bound, two empty sets would compare equal and the test would pass on
    // nothing.
    EXPECT_GE(ours.size(), 5u) << "the example has a two-level switch tree";
    EXPECT_EQ(ours, drawn);
}

}  // namespace
