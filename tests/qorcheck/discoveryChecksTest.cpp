// qorcheck's discovery check on qorsim sandboxes: recognised devices as sound notes, a look-alike
// that is not taken as an anchor as a warning, an abandoned device as an error naming its PCI
// address and the ports read; only valid model files take part, and nothing is written or waited
// for in the state directory.
#include "../pciPlugin/modelText.h"
#include "../pciPlugin/topologyText.h"
#include "checksSandbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qorcheckTest {
namespace {

using pciPluginTest::bridge;
using pciPluginTest::machine;
using pciPluginTest::sModelText;
using tLines = std::vector<std::string>;

tLines describeAll(const std::vector<tJson>& findings) {
    tLines lines;
    for (const tJson& finding : findings) lines.push_back(describe(finding));
    return lines;
}

std::string shippedModels() { return ZUQOR_EXAMPLE_MODELS; }

void installModel(const zuqorTest::cQorsimSandbox& sandbox, const std::string& name,
                  const std::string& text) {
    zuqorTest::writeFile(sandbox.root() + "/usr/lib/zuqormanager/hardwareregistration/" + name,
                         text);
}

// The switch box, x4 per label.
sModelText boxModel(const std::string& labels) { return pciPluginTest::switchBox(labels, 4); }

std::string boxOnRootPort() {
    return machine({bridge(
        "01.0", "7a7a:0001",
        {bridge("00.0", "1e5a:0500",
                {bridge("00.0", "1e5a:0501", {}, 4), bridge("01.0", "1e5a:0501", {}, 4)}, 4)})});
}

TEST(DiscoveryCheck, NotesEveryDeviceOfTheShippedExampleAsRecognised) {
    const zuqorTest::cQorsimSandbox sandbox(
        zuqorTest::readFile(std::string(ZUQOR_EXAMPLE_TOPOLOGIES) + "/hostCardAndSwitchBox.json"),
        {"--models", shippedModels()});
    const std::vector<tJson> findings = findingsOf(sandbox.root(), "discovery");
    EXPECT_EQ(describeAll(findings),
              (tLines{"note address=0000:01:00.0 model=QOR Host Card X1 device=QOR1: recognised "
                      "as QOR1, a new name for position MR00:00,08",
                      "note address=0000:06:00.0 model=QOR Link Adapter A1 device=QLA1: "
                      "recognised as QLA1, a new name for position MR00:00,08,00,00,00,08",
                      "note address=0000:03:00.0 model=QOR Switch Box S4 device=QOR2: recognised "
                      "as QOR2, a new name for position MR00:00,00,00,08",
                      "note model=QOR ExpressCard E1: no bridge or device of this machine "
                      "carries the anchor identifiers 1e5a:0300:1e5a:0030"}));
    for (const tJson& finding : findings) EXPECT_TRUE(finding["sound"].get<bool>());
}

// A machine with none of the models' anchors: each model says which identifiers it looked for,
// and one note, shown without --verbose, says why the plug-in finds nothing.
TEST(DiscoveryCheck, SaysWhenNoModelsAnchorIsOnTheMachine) {
    const zuqorTest::cQorsimSandbox sandbox(
        machine({bridge("01.0", "7a7a:0001", {pciPluginTest::endpoint("00.0", "8086:1533")})}));
    installModel(sandbox, "box.ini", pciPluginTest::render(boxModel("U,1,2")));
    const std::vector<tJson> findings = findingsOf(sandbox.root(), "discovery");
    ASSERT_EQ(findings.size(), 2u) << ::testing::PrintToString(describeAll(findings));
    EXPECT_EQ(describe(findings[0]),
              "note model=Box: no bridge or device of this machine carries the anchor "
              "identifiers 1e5a:0500:0000:0000");
    EXPECT_TRUE(findings[0]["sound"].get<bool>());
    EXPECT_EQ(describe(findings[1]),
              "note: no bridge or device of this machine carries the anchor identifiers of the "
              "one valid model, so the PCI plug-in finds no device");
    EXPECT_FALSE(findings[1]["sound"].get<bool>());
    EXPECT_NE(findings[1]["advice"].get<std::string>().find("lspci -nnv"), std::string::npos);
}

// Both state locks held by this process: a check that took either would wait and then fail.
// The remembered name is told as such, and the names file and the directory stay as they were.
TEST(DiscoveryCheck, ReadsRememberedNamesWithoutLockingOrWritingTheStateFiles) {
    const zuqorTest::cQorsimSandbox sandbox(
        zuqorTest::readFile(std::string(ZUQOR_EXAMPLE_TOPOLOGIES) + "/hostCardAndSwitchBox.json"),
        {"--models", shippedModels()});
    const std::string state = sandbox.root() + "/var/lib/zuqormanager/";
    const std::string names =
        "[MR00:00,08]\nModel = \"QOR Host Card X1\"\nTerminalName = \"QOR7\"\n";
    zuqorTest::writeFile(state + "zuqorpci.ini", names);
    zuqorTest::writeFile(state + "zuqorpci.loc", "");
    std::vector<int> held;
    for (const char* file : {"zuqorpci.loc", "zuqorpci.ini"}) {
        const int descriptor = open((state + file).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(descriptor, 0) << file;
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(descriptor, F_SETLK, &whole), 0) << file;
        held.push_back(descriptor);
    }
    // Only the model and discovery checks run with --models.
    const std::vector<tJson> findings =
        findingsOf(sandbox.root(), "discovery", {"--models", shippedModels()});
    for (const int descriptor : held) close(descriptor);

    // The three devices, then the ExpressCard model that nothing on this machine carries.
    ASSERT_EQ(findings.size(), 4u) << ::testing::PrintToString(describeAll(findings));
    EXPECT_EQ(describe(findings[0]),
              "note address=0000:01:00.0 model=QOR Host Card X1 device=QOR7: recognised as QOR7, "
              "the name remembered for position MR00:00,08");
    EXPECT_EQ(subjectOf(findings[2], "device"), "QOR1") << "the lowest free number, in memory";
    EXPECT_EQ(zuqorTest::readFile(state + "zuqorpci.ini"), names);
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(state))
        entries.insert(entry.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{"zuqorpci.ini", "zuqorpci.loc"}));
}

TEST(DiscoveryCheck, NamesTheAddressOfAnAbandonedDeviceWithThePortsRead) {
    const zuqorTest::cQorsimSandbox sandbox(boxOnRootPort());
    installModel(sandbox, "box.ini", pciPluginTest::render(boxModel("U,1,2,3")));
    const std::vector<tJson> findings = findingsOf(sandbox.root(), "discovery");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(describe(findings[0]),
              "error address=0000:01:00.0 model=Box: left out: The number of labels is more than "
              "the number of ports.; the model's labels are U,1,2,3, one per x4; the upstream "
              "port is x4; ports read: 1 on bus 3 x4, 2 on bus 4 x4");
    EXPECT_NE(findings[0]["advice"].get<std::string>().find("ConnectorLabels"), std::string::npos);
}

TEST(DiscoveryCheck, WarnsOfALookAlikeThatIsNotTakenAsAnAnchor) {
    const sModelText shared = pciPluginTest::lookAlikeSwitch();
    const std::string full = pciPluginTest::lookAlikeSwitchBridges();
    const zuqorTest::cQorsimSandbox sandbox(
        machine({bridge("01.0", "7a7a:0001", {full}),
                 bridge("02.0", "7a7a:0001", {bridge("00.0", "1e5a:0400", {})})}));
    installModel(sandbox, "shared.ini", pciPluginTest::render(shared));
    const std::vector<tJson> findings = findingsOf(sandbox.root(), "discovery");
    ASSERT_EQ(findings.size(), 2u) << ::testing::PrintToString(describeAll(findings));
    EXPECT_EQ(describe(findings[0]),
              "warning address=0000:05:00.0 model=Shared: carries the identifiers of the model's "
              "anchor but is not taken as one: the look-alike that map \"d0f0\" leads to, at "
              "MR00:00,00,10, is not there");
    EXPECT_EQ(subjectOf(findings[1], "address"), "0000:01:00.0");
    EXPECT_TRUE(findings[1]["sound"].get<bool>());
}

// A broken file of the box takes no part; the directory of --models replaces the installed one.
TEST(DiscoveryCheck, TakesOnlyValidModelsOfTheDirectoryInUse) {
    const zuqorTest::cQorsimSandbox sandbox(boxOnRootPort());
    std::string broken = pciPluginTest::render(boxModel("U,1,2"));
    broken.replace(broken.find("DeviceCategory=SwitchboxQor"), 27, "DeviceCategory=Switchbox");
    installModel(sandbox, "broken.ini", broken);
    EXPECT_TRUE(findingsOf(sandbox.root(), "discovery").empty());

    zuqorTest::cTemporaryDirectory models;
    zuqorTest::writeFile(models.path() + "/box.ini", pciPluginTest::render(boxModel("U,1,2")));
    const std::vector<tJson> findings =
        findingsOf(sandbox.root(), "discovery", {"--models", models.path()});
    EXPECT_EQ(describeAll(findings),
              (tLines{"note address=0000:01:00.0 model=Box device=QOR1: recognised as QOR1, a new "
                      "name for position MR00:00,08"}));
}

}  // namespace
}  // namespace qorcheckTest
