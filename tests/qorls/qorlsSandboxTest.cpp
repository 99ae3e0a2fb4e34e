// qorls end to end: the sandbox flavor of the program run inside qorsim sandboxes.
#include "../e2e/e2eSandbox.h"
#include "../plugins/portLinkFixtures.h"
#include "../support/qorsimSandbox.h"
#include "../support/workingDirectory.h"
#include "qorlsRecords.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zuqorTest::sProgramResult;

// Passed with the text of a topology, so that the sandbox gets the example models too. The
// sandboxes built from "{}" go without them.
std::vector<std::string> exampleOptions() { return {"--models", ZUQOR_EXAMPLE_MODELS}; }

// Gives the contents and not the path, because the sandbox constructors take the JSON text itself.
std::string exampleTopology(const std::string& name) {
    return zuqorTest::readFile(std::string(ZUQOR_EXAMPLE_TOPOLOGIES) + "/" + name);
}

// qorls with `arguments`, run with `root` as its working directory.
sProgramResult runQorls(const std::string& root, const std::vector<std::string>& arguments,
                        const std::string& program = ZUQOR_SANDBOX_QORLS) {
    // Declared before `inside`, so it is destroyed after it: the working directory is given up
    // first, and the scratch directory goes last.
    const zuqorTest::cTemporaryDirectory scratch;
    // The sandbox flavor takes its working directory for the root of the machine, so this line
    // alone decides which sandbox qorls lists. No --root is passed here.
    const zuqorTest::cWorkingDirectory inside(root);
    // `program` need not be qorls: the terminal tests pass "script" and name the sandbox qorls
    // inside its arguments, and the missing library test passes a copy of qorls.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return zuqorTest::runProgram(argv, scratch.path());
}

// GoogleTest builds a new fixture object for each TEST_F, so each test starts with its own sandbox
// and without the names that another test's runs saved. The machine is one chain: the card at
// 01:00.0, the box at 03:00.0 and a function at 05:00.0.
class QorlsOnTheExample : public ::testing::Test {
protected:
    QorlsOnTheExample()
        : mSandbox(exampleTopology("hostCardAndSwitchBox.json"), exampleOptions()) {}
    zuqorTest::cQorsimSandbox mSandbox;
};

// Compared whole, so blanks and the last newline count. A device stands under its port, three
// columns further in. Those columns hold "|" while another port of the same device follows, as
// under port 1 of the box, and blanks after the last port, whose branch is "\-" instead of "+-".
const char kExampleTree[] =
    "01:00.0 QOR1: QOR Host Card X1 (PCI)\n"
    "\\- port 1 (bus 03)\n"
    "   \\- 03:00.0 QOR2: QOR Switch Box S4 (SwitchboxQor, x4 per label)\n"
    "      +- port 1 (bus 05): x4\n"
    "      |  \\- 05:00.0 QOR2Port1Dev1: QOR Network Function N1 (category 2)\n"
    "      +- port 2 (bus 06): x4\n"
    "      +- port 3 (bus 07): x4\n"
    "      \\- port 4 (bus 08): x4\n";

TEST_F(QorlsOnTheExample, DrawsTheChainsAsATreeInAsciiWhenNotOnATerminal) {
    // Without arguments qorls draws the tree. Its output is captured here and is no terminal,
    // which is what selects the ASCII branches.
    const sProgramResult result = runQorls(mSandbox.root(), {});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, kExampleTree);
    // Standard error must stay empty even on the first run, when no names file exists yet.
    EXPECT_EQ(result.err, "");
    // The names were saved: a second run shows the same.
    EXPECT_EQ(runQorls(mSandbox.root(), {"--ascii"}).out, kExampleTree);
}

// The terminal alone is not enough: the command also sets a UTF-8 locale, since under LC_ALL=C
// qorls keeps to ASCII on a terminal as well.
TEST_F(QorlsOnTheExample, UsesBoxDrawingCharactersOnATerminal) {
    // script(1) gives qorls a terminal as standard output; the terminal ends lines with CR LF.
    const sProgramResult result = runQorls(
        mSandbox.root(),
        {"-qc", "LC_ALL=C.UTF-8 " ZUQOR_SANDBOX_QORLS " -s 03:00.0 -t", "/dev/null"}, "script");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Here -s with -t starts the tree at the box, so the card above it is not drawn and the box's
    // ports move to the left margin.
    EXPECT_EQ(result.out,
              "03:00.0 QOR2: QOR Switch Box S4 (SwitchboxQor, x4 per label)\r\n"
              "\u251c\u2500 port 1 (bus 05): x4\r\n"
              "\u2502  \u2514\u2500 05:00.0 QOR2Port1Dev1: QOR Network Function N1 (category 2)\r\n"
              "\u251c\u2500 port 2 (bus 06): x4\r\n"
              "\u251c\u2500 port 3 (bus 07): x4\r\n"
              "\u2514\u2500 port 4 (bus 08): x4\r\n");
    // --ascii holds on a terminal too.
    const sProgramResult ascii =
        runQorls(mSandbox.root(),
                 {"-qc", ZUQOR_SANDBOX_QORLS " -s 03:00.0 -t --ascii", "/dev/null"}, "script");
    // rfind(text, 0) can match at position 0 alone, so a result of 0 means "starts with"; the
    // other tests use the same idiom. The prefix reaches to the first branch, "+-", which is
    // enough to tell ASCII from box drawing.
    EXPECT_EQ(ascii.out.rfind(
                  "03:00.0 QOR2: QOR Switch Box S4 (SwitchboxQor, x4 per label)\r\n+- port 1", 0),
              0u)
        << ascii.out;
}

// What -s shows depends on the output: the table and the JSON hold the device itself, while the
// tree and the graph take in what hangs below it. So 03:00.0 gives one table row, but two nodes
// and an edge with --dot.
TEST_F(QorlsOnTheExample, SelectsOneDeviceOrItsSubtree) {
    const struct {
        std::vector<std::string> arguments;
        std::string out;
        // Rows that expect success leave this out; the two that ask for 7f:00.0 set it to 1.
        int exitStatus = 0;
    } cases[] = {
        {{"-s", "03:00.0"},
         "ADDRESS  NAME  MODEL              CATEGORY      DEPTH  UPSTREAM     PORTS\n"
         "03:00.0  QOR2  QOR Switch Box S4  SwitchboxQor  0      QOR1 port 1  4\n"},
        {{"-s", "5:0.0", "-t"}, "05:00.0 QOR2Port1Dev1: QOR Network Function N1 (category 2)\n"},
        {{"-s", "03:00.0", "--dot"},
         "digraph qorls {\n"
         "    node [shape=box];\n"
         "    \"03:00.0\" [label=\"QOR2\\nQOR Switch Box S4\\n03:00.0\"];\n"
         "    \"05:00.0\" [label=\"QOR2Port1Dev1\\nQOR Network Function N1\\n05:00.0\"];\n"
         "    \"03:00.0\" -> \"05:00.0\" [label=\"port 1 (bus 05)\\nx4\"];\n"
         "}\n"},
        // An address without a device: the output is empty and the status says so.
        {{"-s", "7f:00.0", "--tree"}, "", 1},
        {{"-s", "7f:00.0", "--json"}, "{\n  \"formatVersion\": 2,\n  \"devices\": []\n}\n", 1},
    };
    // The rows share one sandbox, so later rows run with the names that the first one saved. The
    // row with "5:0.0" also shows that leading zeros may be left out of an address.
    for (const auto& testCase : cases) {
        const sProgramResult result = runQorls(mSandbox.root(), testCase.arguments);
        // arguments[1] is the address in each row, which names the failing case. A new row has to
        // keep "-s" first for that.
        EXPECT_EQ(result.exitStatus, testCase.exitStatus) << testCase.arguments[1] << result.err;
        EXPECT_EQ(result.out, testCase.out)
            << testCase.arguments[1] << " " << testCase.arguments.back();
    }
    const sProgramResult one = runQorls(mSandbox.root(), {"-s", "03:00.0", "--json"});
    const nlohmann::json document = nlohmann::json::parse(one.out);
    // Must stop the test on a mismatch: `document` is const, and indexing a const JSON array
    // beyond its end is undefined. One entry is right although 05:00.0 hangs below the box, since
    // --json lists no subtree.
    ASSERT_EQ(document.at("devices").size(), 1u);
    EXPECT_EQ(document["devices"][0].at("deviceName"), "QOR2");
}

TEST_F(QorlsOnTheExample, RefusesABadCommandLineWithoutOpeningASession) {
    // The rows are an unknown option, a category name that does not exist and two output forms at
    // once. The first row spells out its type so that the element type of the list can be deduced;
    // the others convert to it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--bogus"}, {"--category", "Box"}, {"-l", "--dot"}}) {
        const sProgramResult result = runQorls(mSandbox.root(), arguments);
        // Status 2 stands for a bad command line, apart from the 1 that a selection without a
        // match or a failed session gives.
        EXPECT_EQ(result.exitStatus, 2) << arguments[0];
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("see qorls --help"), std::string::npos) << result.err;
    }
    // No session ran, so the PCI plug-in gave no names yet.
    EXPECT_EQ(zuqorTest::readFile(mSandbox.root() + "/var/lib/zuqormanager/zuqorpci.ini"), "");
    // Help that was asked for goes to standard output with status 0, unlike the hint to it above,
    // which goes to standard error.
    const sProgramResult help = runQorls(mSandbox.root(), {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("Usage: qorls", 0), 0u);
    EXPECT_EQ(runQorls(mSandbox.root(), {"--version"}).out, "qorls " ZUQOR_VERSION "\n");
}

// Three chains, drawn in the order of their addresses. Between them they show an empty port, a
// full link, a degraded link and chassis connected one behind the other.
TEST(Qorls, DrawsTheDemoMachine) {
    const zuqorTest::cQorsimSandbox demo(zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json"),
                                         exampleOptions());
    const sProgramResult result = runQorls(demo.root(), {"--tree"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Names count along the chain that starts at a port of the box, not from the direct parent:
    // 08:00.1 hangs on 06:00.1, yet it is QOR3Port2Dev2, the second device behind port 2 of QOR3.
    // Port 4 is degraded on both counts, with 2 of 4 lanes and 5 of 8 GT/s. The card ports give no
    // link data, so just their bus is shown.
    EXPECT_EQ(result.out,
              "01:00.0 QOR1: QOR Host Card X1 (PCI)\n"
              "\\- port 1 (bus 03)\n"
              "   \\- 03:00.0 QOR3: QOR Switch Box S4 (SwitchboxQor, x4 per label)\n"
              "      +- port 1 (bus 05): no link\n"
              "      +- port 2 (bus 06): x4, 8 GT/s\n"
              "      |  \\- 06:00.1 QOR3Port2Dev1: QOR Expansion Chassis C1 (category 2)\n"
              "      |     \\- port Out (bus 08)\n"
              "      |        \\- 08:00.1 QOR3Port2Dev2: QOR Expansion Chassis C1 (category 2)\n"
              "      |           \\- port Out (bus 0a)\n"
              "      +- port 3 (bus 0d): no link\n"
              "      \\- port 4 (bus 0e): x2 of x4, 5 of 8 GT/s, degraded\n"
              "         \\- 0e:00.0 QOR3Port4Dev1: QOR Capture Module M1 (category 3)\n"
              "10:00.0 QOR2: QOR Host Card X1 (PCI)\n"
              "\\- port 1 (bus 12)\n"
              "   \\- 12:00.0 QOR2Port1Dev1: QOR Capture Module M1 (category 3)\n"
              "13:00.0 QXC1: QOR ExpressCard E1 (Expresscard)\n"
              "\\- port 1 (bus 14)\n"
              "   \\- 14:00.0 QXC1Port1Dev1: QOR Capture Module M1 (category 3)\n");
}

// The whole JSON document of the demo machine, kept beside its topology. The second run reads the
// names file that the first one wrote, so both must give the same document.
TEST(Qorls, GivesTheDemoMachineAsTheExpectedJson) {
    const std::string expectedText = zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.expected.json");
    // Parsing an empty text would throw; stopping here names the file instead.
    ASSERT_FALSE(expectedText.empty()) << "cannot read demo.expected.json";
    const nlohmann::json expected = nlohmann::json::parse(expectedText);
    const zuqorTest::cQorsimSandbox demo(zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json"),
                                         exampleOptions());
    // Both runs use the one sandbox built above; a sandbox for each run would leave the second
    // without a names file to read.
    for (const char* run : {"first", "second"}) {
        const sProgramResult result = runQorls(demo.root(), {"--json"});
        // Ends the test before the parse below, which would throw on the output of a failed run
        // and hide the message in `err`.
        ASSERT_EQ(result.exitStatus, 0) << run << " run: " << result.err;
        EXPECT_EQ(result.err, "") << run << " run";
        const nlohmann::json document = nlohmann::json::parse(result.out);
        // Compares values and not text: indentation and the order of keys do not matter, the order
        // of array elements does. The patch lists the steps that turn the expected document into
        // the one received, and is worked out only when the check fails.
        EXPECT_EQ(document, expected) << run << " run; the difference as a JSON patch:\n"
                                      << nlohmann::json::diff(expected, document).dump(2);
    }
}

// The outputs meant for scripts, read as a script reads them.
TEST(Qorls, GivesTheDemoMachineAsRecordsShortJsonAndAListWithoutHeadings) {
    const zuqorTest::cQorsimSandbox demo(zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json"),
                                         exampleOptions());
    const sProgramResult records = runQorls(demo.root(), {"-m"});
    ASSERT_EQ(records.exitStatus, 0) << records.err;
    const std::vector<zuqorTest::tRecord> parsed = zuqorTest::parseRecords(records.out);
    // Nine is the number of devices in the demo tree. The check must be fatal, because the records
    // are indexed below.
    ASSERT_EQ(parsed.size(), 9u) << records.out;
    // Records follow the order of the tree: 0 is the card at 01:00.0, 1 the box below it and 2 the
    // chassis at 06:00.1.
    const zuqorTest::tRecord& box = parsed[1];
    // The keys number ports from 0, the labels from 1: Port0 is the tree's "port 1" without a
    // link, and Port3 is the degraded "port 4", as Port3Label says. ParentPort holds a label, the
    // card's port 1. Name is the box's own name, while ChainName gives its place in the card's
    // chain. Keys that are not in this table go unchecked.
    const std::pair<const char*, const char*> values[] = {
        {"Address", "03:00.0"},
        {"Name", "QOR3"},
        {"Model", "QOR Switch Box S4"},
        {"Category", "SwitchboxQor"},
        {"ChainName", "QOR1Port1Dev1"},
        {"Parent", "01:00.0"},
        {"ParentPort", "1"},
        {"LanesPerLabel", "4"},
        {"Ports", "4"},
        {"Port0Link", "no link"},
        {"Port0LinkState", "down"},
        {"Port1Bus", "06"},
        {"Port1Link", "x4, 8 GT/s"},
        {"Port1Devices", "06:00.1"},
        {"Port2Bus", "0d"},
        {"Port3Label", "4"},
        {"Port3Link", "x2 of x4, 5 of 8 GT/s, degraded"},
        {"Port3LinkState", "degraded"},
        {"Port3Speed", "5"},
        {"Port3MaxSpeed", "8"},
    };
    for (const auto& [key, value] : values) {
        const auto found = box.find(key);
        // Fatal, since the next line reads through `found`.
        ASSERT_NE(found, box.end()) << key;
        EXPECT_EQ(found->second, value) << key;
    }
    // Slot paths belong to the verbose records: -v below does give one for port 3 of the same box.
    EXPECT_EQ(box.count("Port0SlotPath"), 0u);
    // A category without a name is written as "category" and its number, as in the tree.
    EXPECT_EQ(parsed[2].at("Category"), "category 2");
    // A card at the top of a chain has no parent, and its record leaves the key out; parseRecords
    // would fail on a key with an empty value.
    EXPECT_EQ(parsed[0].count("Parent"), 0u);
    // The name as selector narrows the output to one record, and -v adds raw numbers to the
    // readable values: SwitchboxQor above is category number 12 here.
    const sProgramResult raw = runQorls(demo.root(), {"-m", "-v", "QOR3"});
    ASSERT_EQ(raw.exitStatus, 0) << raw.err;
    const std::vector<zuqorTest::tRecord> rawParsed = zuqorTest::parseRecords(raw.out);
    ASSERT_EQ(rawParsed.size(), 1u);
    EXPECT_EQ(rawParsed[0].at("CategoryNumber"), "12");
    EXPECT_EQ(rawParsed[0].at("Port3LinkParam"), "2");
    EXPECT_EQ(rawParsed[0].at("Port3SlotPath"), "MR00:18,00,00,00,08");

    const sProgramResult shortJson = runQorls(demo.root(), {"--json=short"});
    ASSERT_EQ(shortJson.exitStatus, 0) << shortJson.err;
    // The first newline must be the last character, so the whole document stands on one line.
    EXPECT_EQ(shortJson.out.find('\n'), shortJson.out.size() - 1);
    // The short form may differ from the full one in layout alone, so it is held against the same
    // expected document.
    EXPECT_EQ(nlohmann::json::parse(shortJson.out),
              nlohmann::json::parse(zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.expected.json")));

    const sProgramResult list = runQorls(demo.root(), {"-l", "--no-headings"});
    ASSERT_EQ(list.exitStatus, 0) << list.err;
    // With the headings gone, the first line is already a device. Two blanks part the columns.
    EXPECT_EQ(list.out.rfind("01:00.0  QOR1  ", 0), 0u) << list.out;
    // One line for each of the nine devices; a heading would make it ten.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 9);
}

// Finding nothing on a whole machine is a valid answer with status 0. A selector that matches
// nothing gives 1 instead, as the rows with 7f:00.0 show.
TEST(Qorls, ReportsAMachineWithoutDevicesAsSuccess) {
    const zuqorTest::cQorsimSandbox empty("{}");
    const sProgramResult tree = runQorls(empty.root(), {});
    EXPECT_EQ(tree.exitStatus, 0) << tree.err;
    EXPECT_EQ(tree.out, "No device found.\n");
    const sProgramResult json = runQorls(empty.root(), {"--json"});
    EXPECT_EQ(json.exitStatus, 0);
    // at() throws on a missing key, so "devices" has to be there as an empty array for scripts
    // that loop over it.
    EXPECT_TRUE(nlohmann::json::parse(json.out).at("devices").empty());
}

// The paths that qorls names on standard error as the places where the libraries looked.
std::vector<std::string> placesNamed(const std::string& err) {
    std::vector<std::string> paths;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        // The three blanks after the colon mark a line that names a place. The path is what
        // follows the last blank, so "qorls:   WORDS /a/b/" gives "/a/b/". This holds as long as
        // the sandbox's path has no blank in it. The prefix ends in a blank, so rfind always finds
        // one.
        if (line.rfind("qorls:   ", 0) == 0) paths.push_back(line.substr(line.rfind(' ') + 1));
    }
    return paths;
}

// A session without devices says where the libraries looked, below the sandbox's root, and what
// tells why; the listing and the exit status stay as they were, in every output.
TEST(Qorls, SaysWhereItLookedWhenItFindsNoDevice) {
    namespace fs = std::filesystem;
    const zuqorTest::cQorsimSandbox sandbox(exampleTopology("hostCardAndSwitchBox.json"),
                                            exampleOptions());
    // With symbolic links resolved, the root can be compared as text with the paths in the
    // messages, which qorls builds from its own working directory.
    const fs::path root = fs::canonical(sandbox.root());
    // The example's files where the libraries read them, less what reports its devices.
    const fs::path registration = root / "usr/lib/x86_64-linux-gnu/zuqormanager/registration";
    const fs::path models = root / "usr/lib/zuqormanager/hardwareregistration";
    const fs::path driver = root / "proc/driver/zu";
    // These three checks make sure that the example really has a registration, models and driver
    // entries at these paths. Otherwise the removals below might change nothing, and the test
    // would no longer show what it claims.
    ASSERT_TRUE(fs::is_regular_file(registration / "zuqorpci.ini"));
    ASSERT_FALSE(fs::is_empty(models));
    ASSERT_FALSE(fs::is_empty(driver));
    fs::remove(registration / "zuqorpci.ini");
    // Empties the directory but keeps it, because each place that qorls names is checked to be an
    // existing directory.
    for (const fs::directory_entry& device : fs::directory_iterator(driver))
        fs::remove_all(device.path());

    // The explanation on standard error is the same for the three outputs. Standard output is
    // compared for the tree and the JSON; for --list, the status and the messages are checked.
    for (const std::string shown : {"--tree", "--list", "--json"}) {
        SCOPED_TRACE(shown);
        const sProgramResult result = runQorls(root.string(), {shown});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        if (shown == "--tree") {
            EXPECT_EQ(result.out, "No device found.\n");
        } else if (shown == "--json") {
            EXPECT_TRUE(nlohmann::json::parse(result.out).at("devices").empty());
        }
        EXPECT_NE(result.err.find("qorls: no device found in the sandbox " + root.string() +
                                  " (this qorls takes its working directory for the root"),
                  std::string::npos)
            << result.err;
        const std::vector<std::string> named = placesNamed(result.err);
        // Together with the five lookups below, this means that each place is named once and no
        // other is named.
        EXPECT_EQ(named.size(), 5u) << result.err;
        std::set<fs::path> places;
        for (const std::string& place : named) {
            // The slash after the root keeps out a sibling directory whose name merely begins like
            // the sandbox's, as well as the real machine's directories.
            EXPECT_EQ(place.rfind(root.string() + "/", 0), 0u) << place;
            EXPECT_TRUE(fs::is_directory(place)) << place << " is no directory of the sandbox";
            // The named paths end in a slash, and parent_path() of "/a/b/" is "/a/b", so this
            // strips the slash and not the last directory. A path named without it would be stored
            // one level too high and be missed below.
            places.insert(fs::path(place).parent_path());
        }
        for (const fs::path& place : {registration, models, driver, root / "sys/bus/pci/devices",
                                      root / "var/lib/zuqormanager"}) {
            EXPECT_EQ(places.count(place), 1u) << place << " is not named:\n" << result.err;
        }
        EXPECT_NE(result.err.find("to learn why a device is missing, run "), std::string::npos);
        EXPECT_NE(result.err.find("qorcheck in this directory"), std::string::npos) << result.err;
    }
}

// The values that the interface itself gives, key by key of the JSON document.
void expectSameAsTheInterface(const sManagerApi& manager, std::int32_t session,
                              const nlohmann::json& device) {
    // The handle was written by another process. It can be used in this session because the caller
    // compares it with the session's own handle at the same position first.
    const std::int32_t handle = device.at("handle");
    // An attribute that the device does not support becomes a JSON null, which is how the document
    // must show it too. The check of the status is an EXPECT because the ASSERT macros return
    // without a value, which a function with a result cannot do.
    const auto number = [&](std::uint32_t attribute) -> nlohmann::json {
        std::int32_t value = 0;
        const std::int32_t status =
            manager.getDeviceAttributeI32(session, handle, attribute, &value);
        if (status == kQorManErrAttributeNotSupported) return nullptr;
        EXPECT_EQ(status, kQorManSuccess) << std::hex << attribute;
        return value;
    };
    // The counterpart of `number` for text: the interface fills a buffer of fixed size, and the
    // string takes it up to the terminating zero.
    const auto text = [&](std::uint32_t attribute) -> nlohmann::json {
        char value[kQorManTextBufferSize];
        const std::int32_t status =
            manager.getDeviceAttributeUTF8(session, handle, attribute, value);
        if (status == kQorManErrAttributeNotSupported) return nullptr;
        EXPECT_EQ(status, kQorManSuccess) << std::hex << attribute;
        return std::string(value);
    };
    const std::string address = device.at("address");
    // The interface is asked while this table is being built, one call for each row. A new key of
    // the document that mirrors an attribute needs a row here to be compared.
    const struct {
        const char* key;
        nlohmann::json expected;
    } fields[] = {
        {"pciBusNumber", number(kQorManAttrPciBusNumber)},
        {"pciDeviceNumber", number(kQorManAttrPciDeviceNumber)},
        {"pciFunctionNumber", number(kQorManAttrPciFunctionNumber)},
        {"deviceCategory", number(kQorManAttrDeviceCategory)},
        {"depth", number(kQorManAttrDepth)},
        {"linkWidthPerLabel", number(kQorManAttrLinkWidthPerLabel)},
        {"deviceValue09", number(kQorManAttrDeviceValue09)},
        {"deviceValue0A", number(kQorManAttrDeviceValue0A)},
        {"downstreamPortCount", number(kQorManAttrDsPortCount)},
        {"deviceName", text(kQorManAttrDeviceName)},
        {"modelName", text(kQorManAttrModelName)},
        {"terminalDeviceName", text(kQorManAttrTerminalDeviceName)},
        {"terminalPortName", text(kQorManAttrTerminalPortName)},
        {"upstreamDeviceName", text(kQorManAttrUpstreamDeviceName)},
        {"upstreamPortName", text(kQorManAttrUpstreamPortName)},
        {"upstreamPortSlotPath", text(kQorManAttrUpstreamPortSlotPath)},
    };
    // at() throws when a key is missing, so an unsupported attribute has to be present as null;
    // leaving it out is not the same.
    for (const auto& field : fields)
        EXPECT_EQ(device.at(field.key), field.expected) << address << " " << field.key;
    const nlohmann::json& ports = device.at("downstreamPorts");
    // Leaves just this function when it fails; the caller goes on with its own checks of the
    // device.
    ASSERT_EQ(ports.size(), device.at("downstreamPortCount").get<std::size_t>()) << address;
    // A port's attributes are numbered from a base for each kind, plus the port's index from 0:
    // the name of the fourth port is kQorManAttrDsPortName + 3. That is why the index in the
    // document must match the position in the array.
    for (std::uint32_t index = 0; index < ports.size(); ++index) {
        const nlohmann::json& port = ports[index];
        EXPECT_EQ(port.at("index"), index);
        EXPECT_EQ(port.at("name"), text(kQorManAttrDsPortName + index)) << address;
        EXPECT_EQ(port.at("slotPath"), text(kQorManAttrDsPortSlotPath + index)) << address;
        EXPECT_EQ(port.at("linkWidth"), number(kQorManAttrDsPortLinkWidth + index)) << address;
        EXPECT_EQ(port.at("linkParam"), number(kQorManAttrDsPortLinkParam + index)) << address;
        EXPECT_EQ(port.at("maxLinkWidth"), number(kQorManAttrDsPortMaxLinkWidth + index))
            << address;
        EXPECT_EQ(port.at("maxLinkGeneration"), number(kQorManAttrDsPortMaxLinkGeneration + index))
            << address;
        EXPECT_EQ(port.at("secondaryBus"), number(kQorManAttrDsPortSecondaryBus + index))
            << address;
    }
}

TEST(Qorls, JsonHoldsWhatTheInterfaceReports) {
    for (const std::string& topology :
         {std::string(ZUQOR_EXAMPLE_TOPOLOGIES "/hostCardAndSwitchBox.json"),
          std::string(ZUQOR_EXAMPLE_TOPOLOGIES "/expressCardAndSwitchBox.json"),
          std::string(ZUQOR_EXAMPLE_DEMO "/demo.json")}) {
        // This sandbox also gives access to the manager interface inside the test process, so the
        // same machine can be read twice: by qorls as a program and by the calls below.
        const cE2eSandbox sandbox(zuqorTest::readFile(topology), exampleOptions());
        const sProgramResult result = runQorls(sandbox.root(), {"--json"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const nlohmann::json document = nlohmann::json::parse(result.out);
        EXPECT_EQ(document.at("formatVersion"), 2);

        const sManagerApi& manager = sandbox.manager();
        std::int32_t session = 0;
        ASSERT_EQ(manager.initialize(kQorManInitDefault, &session), kQorManSuccess);
        std::size_t count = 0;
        // Called without a buffer to learn the number of handles, which sizes the vector. The
        // second call fills it, and its status is the one that counts.
        manager.getDeviceHandles(session, nullptr, &count);
        std::vector<std::int32_t> handles(count);
        ASSERT_EQ(manager.getDeviceHandles(session, handles.data(), &count), kQorManSuccess);
        // A machine with a single device would leave the comparison of parents and ports below
        // with little to do.
        ASSERT_GT(count, 1u) << topology;
        ASSERT_EQ(document.at("devices").size(), count) << topology;
        for (std::size_t i = 0; i < count; ++i) {
            const nlohmann::json& device = document["devices"][i];
            // Position by position, so the document must keep the order in which the interface
            // lists the devices.
            EXPECT_EQ(device.at("handle"), handles[i]) << topology;
            expectSameAsTheInterface(manager, session, device);
            // The parent is the device whose port has the upstream port's slot path; that port
            // is the parent port and lists the device among its devices.
            if (device.at("parent").is_null()) {
                // Both are null or neither is: a device without a parent cannot have a parent
                // port.
                EXPECT_TRUE(device.at("parentPort").is_null()) << device.at("address");
                continue;
            }
            const std::string parent = device.at("parent");
            // The checks in the loops run only for a port that matches. Without this flag, a
            // parent address that fits no device, or a slot path that fits no port, would pass
            // unnoticed.
            bool found = false;
            for (const nlohmann::json& other : document["devices"])
                if (other.at("address") == parent)
                    for (const nlohmann::json& port : other.at("downstreamPorts")) {
                        // The slot path is what joins the two ends: the device's upstream port and
                        // the parent's downstream port carry the same one. Other ports of the
                        // parent are passed over.
                        if (port.at("slotPath") != device.at("upstreamPortSlotPath")) continue;
                        found = true;
                        EXPECT_EQ(device.at("parentPort").at("index"), port.at("index"));
                        EXPECT_EQ(device.at("parentPort").at("name"), port.at("name"));
                        const nlohmann::json& onPort = port.at("devices");
                        EXPECT_NE(std::find(onPort.begin(), onPort.end(), device.at("address")),
                                  onPort.end())
                            << device.at("address");
                    }
            EXPECT_TRUE(found) << device.at("address");
        }
        // Closes the session while its sandbox still exists; `sandbox` is destroyed at the end of
        // each pass.
        manager.finalize(session);
    }
}

// What a user looking for a cabling fault sees of a plug-in's ports; from a plug-in that does not
// know the maxima, the widths as before.
TEST(Qorls, ShowsLinksThatAreDownOrDegraded) {
    // The same card twice, with and without the maxima. Port 3 runs one lane: with a maximum of
    // four it is "x1 of x4, degraded", without it there is nothing to measure against and it is
    // plain "x1". Likewise port 2 is called "no link" only in the first case.
    const struct {
        bool withMaxima;
        const char* tree;
    } cases[] = {
        {true,
         "01:00.0 T: Card (category 1)\n"
         "+- port 1: x4, 8 GT/s\n"
         "+- port 2: no link\n"
         "\\- port 3: x1 of x4, degraded\n"},
        {false,
         "01:00.0 T: Card (category 1)\n"
         "+- port 1: x4\n"
         "+- port 2\n"
         "\\- port 3: x1\n"},
    };
    for (const auto& c : cases) {
        // The topology is empty, so the card from the plug-in is the one device in the tree.
        const cE2eSandbox sandbox("{}", zuqorTest::cardWithPortLinks(c.withMaxima));
        const sProgramResult result = runQorls(sandbox.root(), {});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, c.tree) << "with maxima: " << c.withMaxima;
        // Only the state files of the PCI plug-in, which this machine lacks, are warned about.
        EXPECT_EQ(result.err.find("reading"), std::string::npos) << result.err;
    }
}

TEST(Qorls, SaysSoWhenThePciBridgeLibraryIsMissing) {
    // qorls and the manager library without the bridge library beside them: the sandbox flavor
    // looks for it nowhere else, also where the machine has one on the loader's path.
    const zuqorTest::cTemporaryDirectory copy;
    // bin and lib side by side give the copies a small installation of their own, which lacks
    // nothing but the bridge library. mkdir makes one level at a time, and `copy` already exists.
    ASSERT_EQ(mkdir((copy.path() + "/bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((copy.path() + "/lib").c_str(), 0755), 0);
    zuqorTest::copyExecutable(ZUQOR_SANDBOX_QORLS, copy.path() + "/bin/qorls");
    // Named by its soname, because that is the name under which the loader looks for a shared
    // library.
    zuqorTest::copyExecutable(ZUQOR_SANDBOX_MANAGER, copy.path() + "/lib/" ZUQOR_SANDBOX_MANAGER_SONAME);

    const zuqorTest::cQorsimSandbox sandbox(exampleTopology("hostCardAndSwitchBox.json"),
                                            exampleOptions());
    const sProgramResult result = runQorls(sandbox.root(), {}, copy.path() + "/bin/qorls");
    // The manager library itself was found and called: the failure comes from opening the session,
    // and qorls passes its status on as text.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    // The number comes from the constant, so the test follows a change of its value; the symbolic
    // name in brackets is fixed text.
    const std::string loadFailure = "qorls: opening a session failed with status " +
                                    std::to_string(kZuPemoErrInvalidParameter) +
                                    " (zupemoerr_invalidParameter): ";
    // The failure must be the first thing on standard error; the name of the missing library may
    // stand anywhere after it.
    EXPECT_EQ(result.err.rfind(loadFailure, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("libzupcibrd.so.1"), std::string::npos);
}

}  // namespace
