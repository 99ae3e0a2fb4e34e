// Texts from a stranger's model files and kernel driver through every view of the sandbox qorls
// that is meant for people, and through its messages on standard error: each device keeps its
// lines, and every text shows escaped, nothing of it reaching the terminal as a command.
#include "../support/hostileDemo.h"
#include "../support/qorsimSandbox.h"
#include "../support/workingDirectory.h"
#include "qorlsRecords.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zuqorTest::sProgramResult;

sProgramResult runQorls(const std::string& root, const std::vector<std::string>& arguments) {
    const zuqorTest::cTemporaryDirectory scratch;
    const zuqorTest::cWorkingDirectory inside(root);
    std::vector<std::string> argv{ZUQOR_SANDBOX_QORLS};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return zuqorTest::runProgram(argv, scratch.path());
}

enum class eLayout { lines, indentedByTabs, records };

// The output without the tabs that the view itself writes: those that indent the verbose list,
// and the one after each record's key.
std::string withoutLayoutTabs(const std::string& output, eLayout layout) {
    std::istringstream lines(output);
    std::string result, line;
    while (std::getline(lines, line)) {
        if (layout == eLayout::indentedByTabs) line.erase(0, line.find_first_not_of('\t'));
        if (layout == eLayout::records && line.find(":\t") != std::string::npos)
            line.replace(line.find(":\t"), 2, ": ");
        result += line + '\n';
    }
    return result;
}

// The keys of each record, to compare the records of two machines.
std::vector<std::set<std::string>> recordKeys(const std::string& output) {
    std::vector<std::set<std::string>> keys;
    for (const zuqorTest::tRecord& record : zuqorTest::parseRecords(output)) {
        keys.emplace_back();
        for (const auto& entry : record) keys.back().insert(entry.first);
    }
    return keys;
}

// The demo machine twice: with the hostile texts, and with plain ones in the same places.
class QorlsHostileTexts : public ::testing::Test {
protected:
    QorlsHostileTexts()
        : mHostile(ZUQOR_EXAMPLE_DEMO, ZUQOR_EXAMPLE_MODELS, zuqorTest::hostileDemoTexts()),
          mPlain(ZUQOR_EXAMPLE_DEMO, ZUQOR_EXAMPLE_MODELS, zuqorTest::plainDemoTexts()) {}

    zuqorTest::cDemoWithTexts mHostile;
    zuqorTest::cDemoWithTexts mPlain;
};

TEST_F(QorlsHostileTexts, EveryViewKeepsItsLinesAndShowsEachTextEscaped) {
    const struct {
        std::vector<std::string> arguments;
        eLayout layout;
    } views[] = {
        {{"-t"}, eLayout::lines},           {{"-tv"}, eLayout::lines},
        {{"-tvv"}, eLayout::lines},         {{"-l"}, eLayout::lines},
        {{"-lv"}, eLayout::indentedByTabs}, {{"-lvv"}, eLayout::indentedByTabs},
        {{"-m"}, eLayout::records},         {{"-mv"}, eLayout::records},
    };
    for (const auto& view : views) {
        const std::string& option = view.arguments[0];
        const sProgramResult hostile = runQorls(mHostile.root(), view.arguments);
        const sProgramResult plain = runQorls(mPlain.root(), view.arguments);
        ASSERT_EQ(hostile.exitStatus, 0) << option << hostile.err;
        ASSERT_EQ(plain.exitStatus, 0) << option << plain.err;
        EXPECT_EQ(hostile.err, "") << option;
        // Every device has as many lines as with plain texts: none was broken or forged.
        EXPECT_EQ(zuqorTest::lineCount(hostile.out), zuqorTest::lineCount(plain.out))
            << option << "\n"
            << hostile.out;
        EXPECT_EQ(zuqorTest::unsafeIn(withoutLayoutTabs(hostile.out, view.layout)), "")
            << option << "\n"
            << hostile.out;
        if (view.layout == eLayout::records) {
            EXPECT_EQ(recordKeys(hostile.out), recordKeys(plain.out)) << option;
        }
        // The demo machine shows each text in every view: as a model, device or port name.
        for (const zuqorTest::sHostileText& text : zuqorTest::hostileTexts()) {
            const std::string& expected =
                view.layout == eLayout::records ? text.recorded : text.shown;
            EXPECT_NE(hostile.out.find(expected), std::string::npos)
                << option << ": " << text.what << "\n"
                << hostile.out;
        }
    }
}

TEST_F(QorlsHostileTexts, MessagesEscapeTheDevicesTextsAndTheOperands) {
    const zuqorTest::sHostileText& terminalName = zuqorTest::hostileText("U+009B in UTF-8");
    const zuqorTest::sHostileText& lineFeed = zuqorTest::hostileText("a line feed");
    const struct {
        std::vector<std::string> arguments;
        int exitStatus;
        std::vector<std::string> shown;
    } cases[] = {
        // The terminal names here, among them a hostile one.
        {{"Nope\x1b[2J"}, 1, {"qorls: Nope\\e[2J: no device has this name", terminalName.shown}},
        // The name that differs only in case is offered.
        {{"c" + terminalName.bytes.substr(1) + "1"}, 1, {"did you mean " + terminalName.shown}},
        // The models here, two of them from the driver with a carriage return and a line feed.
        {{"--model", "Nope*"},
         1,
         {"the models here are", lineFeed.shown,
          zuqorTest::hostileText("a carriage return").shown}},
        {{"--json=\x1b[2J\n"}, 2, {"not \"\\e[2J\\n\""}},
    };
    for (const auto& c : cases) {
        const sProgramResult result = runQorls(mHostile.root(), c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.arguments[0] << result.err;
        EXPECT_EQ(zuqorTest::lineCount(result.err), 1u) << result.err;
        EXPECT_EQ(zuqorTest::unsafeIn(result.err), "") << result.err;
        for (const std::string& shown : c.shown) {
            EXPECT_NE(result.err.find(shown), std::string::npos) << shown << "\n" << result.err;
        }
    }
}

}  // namespace
