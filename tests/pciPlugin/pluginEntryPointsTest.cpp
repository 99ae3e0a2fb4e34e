// The plug-in's five C functions, called as the manager calls them, on the sandbox flavor of the
// library inside qorsim sandboxes: the life of the cache, discovery once per initialization, the
// model files read once per load, and many processes initializing at once on one machine.
#include "../support/qorsimSandbox.h"
#include "pciPluginLibrary.h"
#include "topologyText.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace pciPluginTest {
namespace {

const char kPlugin[] = ZUQOR_SANDBOX_PCI_PLUGIN;

void addModel(const zuqorTest::cQorsimSandbox& sandbox, const std::string& name) {
    const std::string directory = sandbox.root() + "/usr/lib/zuqormanager/hardwareregistration";
    std::filesystem::create_directories(directory);
    std::filesystem::copy_file(std::string(ZUQOR_EXAMPLE_MODELS) + "/" + name,
                               directory + "/" + name);
}

// A host card on a root port and, on the card's cable, a switch box with four x4 ports.
std::string hostCardAndBox() {
    std::vector<std::string> ports;
    for (const char* slot : {"00.0", "01.0", "02.0", "03.0"})
        ports.push_back(bridge(slot, "1e5a:0101:1e5a:0020", {}, 4));
    return bridge("01.0", "7a7a:0001",
                  {bridge("00.0", "1e5a:0200:1e5a:0010",
                          {bridge("00.0", "1e5a:0201:1e5a:0010",
                                  {bridge("00.0", "1e5a:0100:1e5a:0020", ports, 4)})})});
}

TEST(PluginEntryPoints, AnswerWithoutACacheAndAfterFinalizing) {
    zuqorTest::cQorsimSandbox sandbox(machine({hostCardAndBox()}));
    addModel(sandbox, "qorHostCardX1.ini");
    cPciPluginLibrary plugin(sandbox.root(), kPlugin);
    std::int32_t value = 7;
    char text[kQorPluginTextBufferSize] = "unchanged";

    EXPECT_EQ(plugin.getDeviceCount(nullptr), kQorManErrInvalidParam);
    EXPECT_EQ(plugin.count(), kQorManErrSoftwareFault);
    EXPECT_EQ(plugin.getDeviceAttributeI32(0, kQorPluginAttrPciBusNumber, &value),
              kQorManErrSoftwareFault);
    EXPECT_EQ(plugin.getDeviceAttributeUTF8(0, kQorPluginAttrModelName, text),
              kQorManErrSoftwareFault);
    plugin.finalize();
    EXPECT_EQ(plugin.count(), kQorManErrSoftwareFault);

    ASSERT_EQ(plugin.initialize(), 0);
    EXPECT_EQ(plugin.getDeviceCount(nullptr), kQorManErrInvalidParam);
    ASSERT_EQ(plugin.count(), 1);
    EXPECT_EQ(plugin.describe(0), "01:00.0 QOR1");
    EXPECT_EQ(plugin.getDeviceAttributeUTF8(0, kQorPluginAttrModelName, text), 0);
    EXPECT_STREQ(text, "QOR Host Card X1");
    EXPECT_EQ(value, 7) << "nothing written by the failed queries";

    plugin.finalize();
    plugin.finalize();
    EXPECT_EQ(plugin.count(), kQorManErrSoftwareFault);
    EXPECT_EQ(plugin.getDeviceAttributeI32(0, kQorPluginAttrPciBusNumber, &value),
              kQorManErrSoftwareFault);
}

TEST(PluginEntryPoints, DiscoverOncePerInitializationAndAgainAfterFinalizing) {
    zuqorTest::cQorsimSandbox sandbox(machine({hostCardAndBox()}));
    addModel(sandbox, "qorHostCardX1.ini");
    cPciPluginLibrary plugin(sandbox.root(), kPlugin);
    ASSERT_EQ(plugin.initialize(), 0);
    ASSERT_EQ(plugin.count(), 1);

    // Without its PCI tree the machine has no bridge; only a new discovery would notice.
    std::filesystem::rename(sandbox.root() + "/sys", sandbox.root() + "/sys.away");
    EXPECT_EQ(plugin.initialize(), 0);
    EXPECT_EQ(plugin.count(), 1);
    EXPECT_EQ(plugin.describe(0), "01:00.0 QOR1");

    plugin.finalize();
    EXPECT_EQ(plugin.initialize(), 0) << "no device found is no failure";
    EXPECT_EQ(plugin.count(), 0);
    plugin.finalize();

    std::filesystem::rename(sandbox.root() + "/sys.away", sandbox.root() + "/sys");
    EXPECT_EQ(plugin.initialize(), 0);
    EXPECT_EQ(plugin.describe(0), "01:00.0 QOR1") << "the name remembered at that position";
    plugin.finalize();
}

TEST(PluginEntryPoints, ReadTheModelFilesOncePerLoad) {
    zuqorTest::cQorsimSandbox sandbox(machine({hostCardAndBox()}));
    {
        cPciPluginLibrary plugin(sandbox.root(), kPlugin);
        EXPECT_EQ(plugin.initialize(), 0);
        EXPECT_EQ(plugin.count(), 0) << "no model file yet: the next initialization looks again";
        plugin.finalize();
        addModel(sandbox, "qorHostCardX1.ini");
        EXPECT_EQ(plugin.initialize(), 0);
        EXPECT_EQ(plugin.count(), 1);
        plugin.finalize();
        addModel(sandbox, "qorSwitchBoxS4.ini");
        EXPECT_EQ(plugin.initialize(), 0);
        EXPECT_EQ(plugin.count(), 1) << "the models are loaded already";
        plugin.finalize();
    }
    cPciPluginLibrary reloaded(sandbox.root(), kPlugin);
    EXPECT_EQ(reloaded.initialize(), 0);
    EXPECT_EQ(reloaded.count(), 2) << "a new load reads the box's model too";
    reloaded.finalize();
}

TEST(PluginEntryPoints, LeaveNoCacheWhenTheStateDirectoryIsMissing) {
    zuqorTest::cQorsimSandbox sandbox(machine({hostCardAndBox()}));
    addModel(sandbox, "qorHostCardX1.ini");
    const std::string state = sandbox.root() + "/var/lib/zuqormanager";
    std::filesystem::remove_all(state);
    cPciPluginLibrary plugin(sandbox.root(), kPlugin);
    // Without a lock file to take, the names are only read, and there is no names file to read.
    EXPECT_EQ(plugin.initialize(), kIniFileErrUnreadable);
    EXPECT_EQ(plugin.count(), kQorManErrSoftwareFault);

    std::filesystem::create_directories(state);
    EXPECT_EQ(plugin.initialize(), 0);
    EXPECT_EQ(plugin.count(), 1);
    EXPECT_TRUE(std::filesystem::exists(state + "/zuqorpci.loc"));
    plugin.finalize();
}

// A save that cannot write (here: the process may not grow a file beyond the names file's
// present size) fails the initialization and leaves the names file exactly as it was.
TEST(PluginEntryPoints, KeepTheNamesFileWhenTheSaveFails) {
    zuqorTest::cQorsimSandbox sandbox(machine({hostCardAndBox()}));
    addModel(sandbox, "qorHostCardX1.ini");
    const std::string names = sandbox.root() + "/var/lib/zuqormanager/zuqorpci.ini";
    const std::string before =
        "[MR00:00,50]\nModel = \"QOR Host Card X1\"\nTerminalName = \"QOR1\"\n";
    std::ofstream(names) << before;

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{before.size(), before.size()};
        setrlimit(RLIMIT_FSIZE, &limit);
        cPciPluginLibrary plugin(sandbox.root(), kPlugin);
        const std::int32_t status = plugin.initialize();
        const bool noCache = plugin.count() == kQorManErrSoftwareFault;
        _exit(status == kIniFileErrRefused && noCache ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "initialize should fail with the save's status and leave no cache";
    EXPECT_EQ(zuqorTest::readFile(names), before);
    for (const auto& entry :
         std::filesystem::directory_iterator(sandbox.root() + "/var/lib/zuqormanager"))
        EXPECT_NE(entry.path().filename().string().rfind("ini$$", 0), 0u)
            << "a temporary file left";

    cPciPluginLibrary plugin(sandbox.root(), kPlugin);
    ASSERT_EQ(plugin.initialize(), 0);
    EXPECT_EQ(plugin.describe(0), "01:00.0 QOR2") << "QOR1 is still taken by the remembered entry";
    plugin.finalize();
}

// The sections of a names file: slot path to terminal name, for sections that hold both keys in
// the form the plug-in writes them.
std::map<std::string, std::string> namesOf(const std::string& text) {
    std::map<std::string, std::string> names;
    std::istringstream lines(text);
    std::string section, line;
    bool model = false;
    const std::string nameKey = "TerminalName = \"";
    while (std::getline(lines, line)) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            model = false;
        } else if (line.rfind("Model = \"", 0) == 0 && line.back() == '"') {
            model = true;
        } else if (model && line.rfind(nameKey, 0) == 0 && line.back() == '"') {
            names[section] = line.substr(nameKey.size(), line.size() - nameKey.size() - 1);
        }
    }
    return names;
}

// Processes that initialize at once wait for each other's lock: every run of every process sees
// the same names, and the names file holds each position once with its own number.
TEST(PluginEntryPoints, GiveTheSameNamesToManyProcessesAtOnce) {
    const std::string card =
        bridge("00.0", "1e5a:0200:1e5a:0010", {bridge("00.0", "1e5a:0201:1e5a:0010", {})});
    std::vector<std::string> rootPorts;
    for (const char* slot : {"01.0", "02.0", "03.0", "04.0", "05.0"})
        rootPorts.push_back(bridge(slot, "7a7a:0001", {card}));
    zuqorTest::cQorsimSandbox sandbox(machine(rootPorts));
    addModel(sandbox, "qorHostCardX1.ini");

    constexpr int kProcesses = 6;
    std::vector<zuqorTest::sProgramResult> results(kProcesses);
    std::vector<std::unique_ptr<zuqorTest::cTemporaryDirectory>> scratch;
    for (int k = 0; k < kProcesses; ++k)
        scratch.push_back(std::make_unique<zuqorTest::cTemporaryDirectory>());
    std::vector<std::thread> threads;
    for (int k = 0; k < kProcesses; ++k) {
        threads.emplace_back([&, k] {
            results[k] = zuqorTest::runProgram(
                {ZUQOR_PCI_PLUGIN_RUNNER, sandbox.root(), kPlugin, "12"}, scratch[k]->path());
        });
    }
    for (auto& thread : threads) thread.join();

    const std::string expected =
        "01:00.0 QOR1, 04:00.0 QOR2, 07:00.0 QOR3, 0a:00.0 QOR4, "
        "0d:00.0 QOR5\n";
    for (const auto& result : results) {
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::istringstream lines(result.out);
        int runs = 0;
        for (std::string line; std::getline(lines, line); ++runs) EXPECT_EQ(line + "\n", expected);
        EXPECT_EQ(runs, 12);
    }
    const auto names =
        namesOf(zuqorTest::readFile(sandbox.root() + "/var/lib/zuqormanager/zuqorpci.ini"));
    std::set<std::string> given;
    for (const auto& entry : names) given.insert(entry.second);
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(given, (std::set<std::string>{"QOR1", "QOR2", "QOR3", "QOR4", "QOR5"}));
}

}  // namespace
}  // namespace pciPluginTest
