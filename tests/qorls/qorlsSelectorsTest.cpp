// qorls end to end on the demo machine: devices selected by name and address, what a selection
// without a match does, where the output goes and how it fails.
#include "../support/qorsimSandbox.h"
#include "../support/workingDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using zuqorTest::sProgramResult;
using tNames = std::vector<std::string>;

// `program` with `arguments`, run with `directory` as its working directory.
sProgramResult runIn(const std::string& directory, const std::vector<std::string>& arguments,
                     const std::string& program = ZUQOR_SANDBOX_QORLS) {
    const zuqorTest::cTemporaryDirectory scratch;
    // Also the directory from which relative arguments count: the test of -o below looks for
    // list.txt here.
    const zuqorTest::cWorkingDirectory inside(directory);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return zuqorTest::runProgram(argv, scratch.path());
}

tNames deviceNames(const std::string& json) {
    const nlohmann::json document = nlohmann::json::parse(json);
    tNames names;
    // Keeps the document's order, so the comparisons with these names check the order of the
    // devices as well as the choice.
    for (const nlohmann::json& device : document.at("devices"))
        names.push_back(device.at("deviceName"));
    return names;
}

// Each test gets a demo machine of its own, so names saved by the runs of one test do not reach
// the next.
class QorlsSelectors : public testing::Test {
protected:
    QorlsSelectors()
        : mDemo(zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json"),
                {"--models", ZUQOR_EXAMPLE_MODELS}) {}

    sProgramResult qorls(const std::vector<std::string>& arguments) const {
        return runIn(mDemo.root(), arguments);
    }

    // The device names that --json gives for `selectors`.
    tNames namesOf(std::vector<std::string> selectors) const {
        // `selectors` is a copy, so the option can be appended without touching the caller's
        // table.
        selectors.push_back("--json");
        const sProgramResult result = qorls(selectors);
        // Status 0 also says that every selector found something; one without a match would turn
        // it into 1.
        EXPECT_EQ(result.exitStatus, 0) << selectors[0] << ": " << result.err;
        return deviceNames(result.out);
    }

    zuqorTest::cQorsimSandbox mDemo;
};

// Names and addresses add up, and the result comes in machine order: QXC1, QOR2 and 01:00.0 give
// QOR1, QOR2, QXC1. --category and --model narrow it: category 3 with "12:" and "14:" leaves out
// QOR3Port4Dev1, which is of that category but on bus 0e. Parts of an address work too: "06:" is a
// bus, ".1" a function. "*capture*" finds "Capture", so case does not matter in a model pattern.
TEST_F(QorlsSelectors, SelectByNameAddressModelAndCategory) {
    const struct {
        std::vector<std::string> selectors;
        tNames names;
    } cases[] = {
        {{"QOR3"}, {"QOR3"}},
        {{"QOR1Port1Dev1"}, {"QOR3"}},  // the box's name in the card's chain
        {{"QOR3Port2Dev2"}, {"QOR3Port2Dev2"}},
        {{"-s", "03:00.0"}, {"QOR3"}},
        {{"0000:03:00.0"}, {"QOR3"}},
        {{"3:0.0"}, {"QOR3"}},
        {{"06:"}, {"QOR3Port2Dev1"}},
        {{"08:00"}, {"QOR3Port2Dev2"}},
        {{".1"}, {"QOR3Port2Dev1", "QOR3Port2Dev2"}},
        {{"QXC1", "QOR2", "-s", "01:00.0"}, {"QOR1", "QOR2", "QXC1"}},
        {{"--model", "*capture*"}, {"QOR3Port4Dev1", "QOR2Port1Dev1", "QXC1Port1Dev1"}},
        {{"--category", "Expresscard"}, {"QXC1"}},
        {{"--category=PCI", "--model=*X1"}, {"QOR1", "QOR2"}},
        {{"--category", "3", "12:", "14:"}, {"QOR2Port1Dev1", "QXC1Port1Dev1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(namesOf(c.selectors), c.names) << c.selectors[0];
}

TEST_F(QorlsSelectors, TheTreeAndTheGraphShowEverythingBelowASelectedDevice) {
    const sProgramResult tree = qorls({"-t", "QOR3"});
    ASSERT_EQ(tree.exitStatus, 0) << tree.err;
    EXPECT_EQ(tree.out.rfind("03:00.0 QOR3", 0), 0u) << tree.out;
    for (const char* below : {"QOR3Port2Dev1", "QOR3Port2Dev2", "QOR3Port4Dev1"})
        EXPECT_NE(tree.out.find(below), std::string::npos) << below << " in\n" << tree.out;
    // Nothing above the selected device is drawn, neither the card QOR1 nor its port.
    EXPECT_EQ(tree.out.find("QOR1"), std::string::npos) << tree.out;
    // A device below another selected one is drawn once, under it.
    const sProgramResult both = qorls({"-t", "QOR3", "QOR3Port2Dev2"});
    // The second selector must change nothing at all, so the two outputs are compared whole.
    EXPECT_EQ(both.out, tree.out);

    const sProgramResult graph = qorls({"--dot", "06:00.1"});
    ASSERT_EQ(graph.exitStatus, 0) << graph.err;
    // Graph nodes are known by their addresses, so the edge proves that the chassis below the
    // selected one is included.
    EXPECT_NE(graph.out.find("\"06:00.1\" -> \"08:00.1\""), std::string::npos) << graph.out;
    // The quotes belong to the text sought: it is the box's node that must not appear.
    EXPECT_EQ(graph.out.find("\"03:00.0\""), std::string::npos) << graph.out;
}

// One selector without a match is enough for status 1, but what the others found is still listed:
// "QOR3" with "7f:00.0" gives QOR3 and an error. A name must match in case, so "qor3" just gets a
// hint. A model pattern must cover the whole name, so "Switch" without stars finds nothing.
TEST_F(QorlsSelectors, ASelectorWithoutAMatchSaysWhyAndFails) {
    const struct {
        std::vector<std::string> arguments;
        // Sought anywhere in standard error, so a row may give a whole line or just its telling
        // part.
        std::string err;
        tNames listed;  // what the list still shows
    } cases[] = {
        {{"QOR9"},
         "qorls: QOR9: no device has this name, nor is it a PCI address; the terminal names "
         "here are QOR1, QOR2, QOR3, QXC1\n",
         {}},
        {{"qor3"}, "did you mean QOR3?", {}},
        {{"QOR3", "7f:00.0"}, "qorls: 7f:00.0: no device at this address\n", {"QOR3"}},
        {{"0001:03:00.0"}, "all in PCI domain 0000", {}},
        {{"QOR3", "--category", "PCI"}, "qorls: QOR3: left out by --category PCI\n", {}},
        {{"--model", "Switch"}, "--model \"Switch\": no device's model name matches", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--json");
        const sProgramResult result = qorls(arguments);
        EXPECT_EQ(result.exitStatus, 1) << c.arguments[0];
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // Even when nothing matches, the output has to be a complete JSON document, or the parse
        // in deviceNames would throw.
        EXPECT_EQ(deviceNames(result.out), c.listed) << c.arguments[0];
    }
    // A category that is no category is a bad command line, found before any session.
    EXPECT_EQ(qorls({"--category", "Box"}).exitStatus, 2);
}

TEST_F(QorlsSelectors, EveryOutputReportsAWriteFailureWithItsReason) {
    // The empty string stands for the default tree. QOR9 would give status 1 anyway, so for that
    // row the message is the real check.
    for (const char* arguments : {"--help", "--version", "", "-l", "--json", "--dot", "QOR9"}) {
        // /dev/full accepts the open and fails each write with ENOSPC. sh takes the argument after
        // the script as $0, so the program's path needs no quoting inside it. exec puts qorls in
        // the shell's place, so the status is that of qorls.
        const sProgramResult result = runIn(
            mDemo.root(),
            {"-c", std::string("exec \"$0\" ") + arguments + " >/dev/full", ZUQOR_SANDBOX_QORLS},
            "sh");
        EXPECT_EQ(result.exitStatus, 1) << arguments;
        EXPECT_NE(result.err.find("qorls: writing the output failed: No space left on device\n"),
                  std::string::npos)
            << arguments << ": " << result.err;
    }
}

TEST_F(QorlsSelectors, RootAndOutputFile) {
    const zuqorTest::cTemporaryDirectory elsewhere;
    // The listing that the runs from elsewhere, into a file and from the archive have to repeat
    // exactly.
    const sProgramResult inside = qorls({"-l"});
    ASSERT_EQ(inside.exitStatus, 0) << inside.err;
    // --root lists the sandbox from anywhere; a relative -o is from where qorls started.
    const sProgramResult rooted = runIn(elsewhere.path(), {"--root", mDemo.root(), "-l"});
    EXPECT_EQ(rooted.exitStatus, 0) << rooted.err;
    EXPECT_EQ(rooted.out, inside.out);
    const sProgramResult written =
        runIn(elsewhere.path(), {"--root=" + mDemo.root(), "-l", "-o", "list.txt"});
    EXPECT_EQ(written.exitStatus, 0) << written.err;
    // With -o, nothing may go to standard output as well.
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(zuqorTest::readFile(elsewhere.path() + "/list.txt"), inside.out);

    // A capture archive is replayed into a directory of its own, removed afterwards.
    const std::string archive = elsewhere.path() + "/machine.tar.gz";
    const sProgramResult captured =
        runIn(elsewhere.path(), {"--root", mDemo.root(), archive}, ZUQOR_QORCAPTURE);
    ASSERT_EQ(captured.exitStatus, 0) << captured.err;
    // Used as TMPDIR for the replay alone and empty until then, so anything left behind can be
    // seen. env sets the variable for qorls without changing the test's own environment.
    const zuqorTest::cTemporaryDirectory temporary;
    const sProgramResult replayed = runIn(
        elsewhere.path(),
        {"TMPDIR=" + temporary.path(), ZUQOR_SANDBOX_QORLS, "--root", archive, "-l"}, "env");
    EXPECT_EQ(replayed.exitStatus, 0) << replayed.err;
    EXPECT_EQ(replayed.out, inside.out);
    // ls -A also shows names that begin with a dot, so no output means that the directory is truly
    // empty.
    EXPECT_EQ(runIn(temporary.path(), {"-c", "ls -A"}, "sh").out, "");

    const sProgramResult missing = runIn(elsewhere.path(), {"--root", elsewhere.path() + "/no"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("cannot list the sandbox at " + elsewhere.path() +
                               "/no: No such file or directory"),
              std::string::npos)
        << missing.err;
}

TEST_F(QorlsSelectors, BoxDrawingOnlyOnATerminalWithAUtf8Locale) {
    // script(1) gives qorls a terminal as standard output.
    const auto onTerminal = [this](const char* locale) {
        // LC_ALL overrides the other locale variables, so the result does not depend on the
        // environment of the test run. The recording that script writes goes to /dev/null.
        return runIn(mDemo.root(),
                     {"-qc", std::string("LC_ALL=") + locale + " " ZUQOR_SANDBOX_QORLS " -t QOR2",
                      "/dev/null"},
                     "script");
    };
    const sProgramResult utf8 = onTerminal("C.UTF-8");
    ASSERT_EQ(utf8.exitStatus, 0) << utf8.err;
    EXPECT_NE(utf8.out.find("\u2514\u2500 "), std::string::npos) << utf8.out;
    const sProgramResult plain = onTerminal("C");
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(plain.out.find("\u2514"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("\\- "), std::string::npos) << plain.out;
}

// A reply is what bash puts after the last colon: for "03:0" it is "00.0", which makes 03:00.0. A
// word without a colon, such as "0", gets whole addresses.
TEST_F(QorlsSelectors, BashCompletesNamesAndAddressesThatHoldColons) {
    // bash splits "03:0" at ":" and replaces only what follows the last one.
    const struct {
        const char* line;
        const char* replies;
    } cases[] = {
        {"qorls -s 03:0", "00.0"},
        {"qorls 0", "01:00.0 03:00.0 06:00.1 08:00.1 0e:00.0"},
        {"qorls -t QOR3P", "QOR3Port2Dev1 QOR3Port2Dev2 QOR3Port4Dev1"},
        {"qorls 0000:", ""},
        {"qorls --category S", "SwitchboxQor"},
        {"qorls --no-h", "--no-headings"},
        {"qorls --ro", "--root"},
    };
    for (const auto& c : cases) {
        // Sets by hand what bash sets before it calls a completion, with the cursor at the end of
        // the line. COMP_WORDS holds only the program, so the typed words can come from COMP_LINE
        // alone. [*] joins the replies with blanks.
        const std::string script = std::string("source " ZUQOR_QORLS_COMPLETION "\n") +
                                   "COMP_LINE='" + c.line + "'; COMP_POINT=${#COMP_LINE}\n" +
                                   "COMP_WORDS=(" ZUQOR_SANDBOX_QORLS "); COMP_CWORD=1\n" +
                                   "_qorls; echo \"${COMPREPLY[*]}\"\n";
        const sProgramResult result = runIn(mDemo.root(), {"-c", script}, "bash");
        EXPECT_EQ(result.exitStatus, 0) << c.line << ": " << result.err;
        // echo ends its output with a newline even without a reply, so the row with "0000:"
        // expects an empty line.
        EXPECT_EQ(result.out, std::string(c.replies) + "\n") << c.line;
    }
}

}  // namespace
