// When the plug-in writes its names file: only when a run changes its bytes. Runs of the sandbox
// plug-in in separate processes, as tools run on one machine, watching the file's inode, times and
// bytes; and a state directory that the process may not write, which still names every device
// whose name is stored.
#include "../support/ordinaryUser.h"
#include "../support/qorsimSandbox.h"
#include "../support/reachableCopy.h"
#include "topologyText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pciPluginTest {
namespace {

const char kPlugin[] = ZUQOR_SANDBOX_PCI_PLUGIN;
const char kStateDirectory[] = "/var/lib/zuqormanager";
using zuqorTest::runAsOrdinaryUser;

// A machine whose root ports 01.0, 02.0, ... each hold one host card.
std::unique_ptr<zuqorTest::cQorsimSandbox> cardsOnRootPorts(int cards) {
    const std::string card =
        bridge("00.0", "1e5a:0200:1e5a:0010", {bridge("00.0", "1e5a:0201:1e5a:0010", {})});
    std::vector<std::string> rootPorts;
    for (int port = 1; port <= cards; ++port)
        rootPorts.push_back(bridge("0" + std::to_string(port) + ".0", "7a7a:0001", {card}));
    auto sandbox = std::make_unique<zuqorTest::cQorsimSandbox>(machine(rootPorts));
    const std::string models = sandbox->root() + "/usr/lib/zuqormanager/hardwareregistration";
    std::filesystem::create_directories(models);
    std::filesystem::copy_file(std::string(ZUQOR_EXAMPLE_MODELS) + "/qorHostCardX1.ini",
                               models + "/qorHostCardX1.ini");
    return sandbox;
}

std::string namesFile(const zuqorTest::cQorsimSandbox& sandbox) {
    return sandbox.root() + kStateDirectory + "/zuqorpci.ini";
}

// Each run's devices, one line per run, from `runs` initializations in a process of its own.
std::string runPlugin(const zuqorTest::cQorsimSandbox& sandbox, int runs) {
    const zuqorTest::cTemporaryDirectory scratch;
    const zuqorTest::sProgramResult result = zuqorTest::runProgram(
        {ZUQOR_PCI_PLUGIN_RUNNER, sandbox.root(), kPlugin, std::to_string(runs)}, scratch.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return result.out;
}

// The names file's modification time set long past, so that any write shows in it.
void age(const std::string& file) {
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
}

struct sFileState {
    ino_t inode = 0;
    struct timespec modified = {};
    std::string bytes;
};

sFileState stateOf(const std::string& file) {
    struct stat info = {};
    EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
    return {info.st_ino, info.st_mtim, zuqorTest::readFile(file)};
}

bool unchanged(const sFileState& before, const sFileState& after) {
    return before.inode == after.inode && before.modified.tv_sec == after.modified.tv_sec &&
           before.modified.tv_nsec == after.modified.tv_nsec && before.bytes == after.bytes;
}

const char kOneCard[] = "01:00.0 QOR1\n";
const char kTwoCards[] = "01:00.0 QOR1, 04:00.0 QOR2\n";

TEST(NamesFileWrites, OnlyARunThatChangesTheNamesWritesTheFile) {
    const auto oneCardSandbox = cardsOnRootPorts(1);
    const zuqorTest::cQorsimSandbox& oneCard = *oneCardSandbox;
    const std::string names = namesFile(oneCard);
    EXPECT_EQ(runPlugin(oneCard, 1), kOneCard);
    const sFileState first = stateOf(names);
    EXPECT_NE(first.bytes.find("TerminalName = \"QOR1\""), std::string::npos) << first.bytes;

    age(names);
    const sFileState aged = stateOf(names);
    EXPECT_EQ(runPlugin(oneCard, 3), std::string(kOneCard) + kOneCard + kOneCard);
    EXPECT_TRUE(unchanged(aged, stateOf(names))) << "written by runs that found only known names";

    // The same file on a machine with a second card: its new name is saved, once.
    const auto twoCardsSandbox = cardsOnRootPorts(2);
    const zuqorTest::cQorsimSandbox& twoCards = *twoCardsSandbox;
    const std::string moreNames = namesFile(twoCards);
    zuqorTest::writeFile(moreNames, first.bytes);
    age(moreNames);
    const sFileState copied = stateOf(moreNames);
    EXPECT_EQ(runPlugin(twoCards, 1), kTwoCards);
    const sFileState saved = stateOf(moreNames);
    EXPECT_FALSE(unchanged(copied, saved));
    EXPECT_EQ(saved.bytes.rfind(first.bytes, 0), 0u) << "the known entry first, as it was";
    EXPECT_NE(saved.bytes.find("TerminalName = \"QOR2\""), std::string::npos) << saved.bytes;

    age(moreNames);
    const sFileState agedAgain = stateOf(moreNames);
    EXPECT_EQ(runPlugin(twoCards, 2), std::string(kTwoCards) + kTwoCards);
    EXPECT_TRUE(unchanged(agedAgain, stateOf(moreNames)));
}

TEST(NamesFileWrites, AStateDirectoryThatCannotBeWrittenStillNamesEveryKnownDevice) {
    const auto twoCards = cardsOnRootPorts(2);
    const zuqorTest::cQorsimSandbox& sandbox = *twoCards;
    EXPECT_EQ(runPlugin(sandbox, 1), kTwoCards);
    const std::string state = sandbox.root() + kStateDirectory;
    const std::string names = namesFile(sandbox);
    ASSERT_EQ(chmod(sandbox.directory().c_str(), 0755), 0);
    ASSERT_EQ(chmod(names.c_str(), 0444), 0);
    ASSERT_EQ(chmod(state.c_str(), 0555), 0);
    age(names);
    const sFileState before = stateOf(names);
    // The runner, and the plug-in with the libraries beside it, where the ordinary user can
    // reach them.
    const zuqorTest::cReachableCopy reachable(
        {ZUQOR_PCI_PLUGIN_RUNNER, std::filesystem::path(kPlugin).parent_path().string()});

    const int result = runAsOrdinaryUser([&] {
        const zuqorTest::cLoaderPathToCopy loaderPath(reachable);
        const zuqorTest::cTemporaryDirectory scratch;
        const zuqorTest::sProgramResult run = zuqorTest::runProgram(
            {reachable.of(ZUQOR_PCI_PLUGIN_RUNNER), sandbox.root(), reachable.of(kPlugin), "1"},
            scratch.path());
        std::fputs(run.err.c_str(), stderr);
        return run.exitStatus != 0 ? 1 : run.out == kTwoCards ? 0 : 2;
    });
    chmod(state.c_str(), 0755);
    EXPECT_EQ(result, 0) << "1: the initialization failed, 2: a device lost its name";
    EXPECT_TRUE(unchanged(before, stateOf(names)));
}

}  // namespace
}  // namespace pciPluginTest
