// qorcheck's two outputs: the lines with their summary, and the JSON document held to the schema
// that the man page gives, on findings made here and on a real run of the program.
#include "commandLine.h"
#include "report.h"

#include "../support/hostileTexts.h"
#include "../support/qorsimSandbox.h"
#include "../support/temporaryDirectory.h"
#include "../support/workingDirectory.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

using tJson = nlohmann::json;

// Everything wrong with `document` against format version 1, one problem a line; "" for none.
std::string schemaProblems(const tJson& document) {
    std::ostringstream problems;
    // Collects a problem instead of stopping at it, so a single call reports all the violations it
    // finds, and the returned text can serve as the failure message of a test.
    const auto expect = [&problems](bool holds, const std::string& problem) {
        if (!holds) problems << problem << '\n';
    };
    // The member lookups below need an object, so anything else ends the check here. That includes
    // the discarded value which a parse without exceptions yields for text that is not JSON.
    if (!document.is_object()) return "not an object\n";
    const std::set<std::string> top = {"formatVersion", "findings", "summary"};
    // Catches only members that do not belong. A missing one is found further down, where its
    // default of null fails the comparison or the type check.
    for (const auto& item : document.items()) expect(top.count(item.key()) == 1, item.key());
    expect(document.value("formatVersion", tJson()) == 1, "formatVersion is not 1");
    const tJson findings = document.value("findings", tJson());
    expect(findings.is_array(), "findings is not an array");
    int counts[3] = {0, 0, 0};
    const std::set<std::string> checks = {"machine",   "bridge-library", "registration", "model",
                                          "discovery", "state",          "driver"};
    const std::set<std::string> severities = {"error", "warning", "note"};
    // With findings that are no array the loop runs over an empty one, and the summary is then
    // held against three zeros.
    for (const tJson& finding : findings.is_array() ? findings : tJson::array()) {
        const std::string where = finding.dump() + ": ";
        // The count of six works together with the checks below, which each require one of the six
        // members by name: with all six present, a size of six leaves no room for an unknown one.
        expect(finding.is_object() && finding.size() == 6, where + "not six members");
        const std::string severity = finding.value("severity", "");
        expect(severities.count(severity) == 1, where + "severity");
        // The slots are errors, warnings and notes, and an unknown severity lands among the notes.
        // Turning the error of someFindings() into "fatal" therefore gives two problems: the
        // severity itself, and counts of 0, 1, 2 against a summary of 1, 1, 1.
        counts[severity == "error" ? 0 : severity == "warning" ? 1 : 2] += 1;
        expect(checks.count(finding.value("check", "")) == 1, where + "check");
        expect(finding.value("message", "") != "", where + "message empty or missing");
        // Unlike the message, the advice may be empty, but the member has to be there.
        expect(finding.contains("advice") && finding["advice"].is_string(), where + "advice");
        expect(finding.contains("sound") && finding["sound"].is_boolean(), where + "sound");
        // Sound implies note, not the reverse: a note that is not sound passes.
        expect(!finding.value("sound", false) || severity == "note", where + "a sound non-note");
        const tJson given = finding.value("subject", tJson());
        expect(given.is_object(), where + "subject is not an object");
        const tJson subject = given.is_object() ? given : tJson::object();
        for (const auto& item : subject.items()) {
            // A finding without a line has to leave the member out, as 0 is refused. The type is
            // tested first, so the comparison sees only integers.
            if (item.key() == "line") {
                expect(item.value().is_number_integer() && item.value() >= 1, where + "line");
            } else {
                // Parts of the subject that do not apply must be absent; an empty string counts as
                // a problem.
                expect(std::set<std::string>{"file", "address", "model", "device"}.count(
                           item.key()) == 1 &&
                           item.value().is_string() && item.value() != "",
                       where + "subject member " + item.key());
            }
        }
    }
    const tJson summary = document.value("summary", tJson());
    // Compares the whole object, so a missing or additional count fails as well. The counts come
    // from the findings in the document: when a sound note is left out, the summary must not count
    // it either.
    expect(summary == tJson{{"errors", counts[0]}, {"warnings", counts[1]}, {"notes", counts[2]}},
           "summary " + summary.dump() + " does not count the findings");
    return problems.str();
}

// One finding of each severity, in the order error, warning, note. The tests below rely on that
// order through the indices 0 to 2 and on the exact texts, so a change here has to be carried into
// them.
qorcheck::cFindings someFindings() {
    qorcheck::cFindings findings;
    qorcheck::sFinding error;
    error.severity = qorcheck::eSeverity::kError;
    error.check = "registration";
    error.subject.file = "/r/a.ini";
    error.subject.line = 3;
    error.message = "the library is missing";
    error.advice = "install it";
    findings.add(error);
    qorcheck::sFinding warning;
    warning.severity = qorcheck::eSeverity::kWarning;
    warning.check = "driver";
    // A subject without a file, and a finding without advice: its text line starts with the
    // address and ends after the message, with no semicolon.
    warning.subject.address = "0000:06:00.1";
    warning.subject.model = "M";
    warning.subject.device = "QOR1";
    warning.message = "two share it";
    findings.add(warning);
    qorcheck::sFinding sound;
    // The severity is left at its default, which the expected output shows to be a note.
    sound.check = "machine";
    sound.message = "fine";
    sound.sound = true;
    findings.add(sound);
    return findings;
}

TEST(QorcheckOutput, LinesNameSeverityCheckSubjectAndAdviceAndEndWithTheCounts) {
    // The two cases differ in the sound note and its count. The summaries also pin the singular
    // and plural forms: "1 note" but "0 notes".
    const struct {
        bool verbose;
        const char* expected;
    } cases[] = {
        {false,
         "error: [registration] /r/a.ini:3: the library is missing; install it\n"
         "warning: [driver] 0000:06:00.1, model M, device QOR1: two share it\n"
         "qorcheck: 1 error, 1 warning, 0 notes\n"},
        {true,
         "error: [registration] /r/a.ini:3: the library is missing; install it\n"
         "warning: [driver] 0000:06:00.1, model M, device QOR1: two share it\n"
         "note: [machine] fine\n"
         "qorcheck: 1 error, 1 warning, 1 note\n"},
    };
    for (const auto& test : cases) {
        std::ostringstream out;
        qorcheck::writeText(out, someFindings(), test.verbose);
        EXPECT_EQ(out.str(), test.expected);
    }
}

// A finding quotes file names, model and device names and the driver's texts: each shows
// escaped on its one line. The JSON document keeps them, only invalid UTF-8 replaced.
TEST(QorcheckOutput, EachLineShowsTheTextsItQuotesEscaped) {
    // Each text goes into all five places that a line quotes, so a place left unescaped shows up
    // for every text that needs escaping.
    qorcheck::cFindings findings;
    for (const zuqorTest::sHostileText& text : zuqorTest::hostileTexts()) {
        qorcheck::sFinding finding;
        finding.severity = qorcheck::eSeverity::kWarning;
        finding.check = "driver";
        finding.subject.file = "proc/driver/zu/" + text.bytes;
        finding.subject.model = text.bytes;
        finding.subject.device = text.bytes;
        finding.message = "reads \"" + text.bytes + "\"";
        finding.advice = text.bytes;
        findings.add(finding);
    }
    std::ostringstream out;
    qorcheck::writeText(out, findings, false);
    // One line for each finding plus the summary; a line feed printed raw would raise the count.
    EXPECT_EQ(zuqorTest::lineCount(out.str()), zuqorTest::hostileTexts().size() + 1) << out.str();
    EXPECT_EQ(zuqorTest::unsafeIn(out.str()), "") << out.str();
    std::istringstream lines(out.str());
    for (const zuqorTest::sHostileText& text : zuqorTest::hostileTexts()) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const std::string& shown = text.shown;
        EXPECT_EQ(line, "warning: [driver] proc/driver/zu/" + shown + ", model " + shown +
                            ", device " + shown + ": reads \"" + shown + "\"; " + shown)
            << text.what;
    }

    std::ostringstream json;
    qorcheck::writeJson(json, findings, false);
    const tJson document = tJson::parse(json.str());
    // Index 2 ties this to the order of hostileTexts(), where the line feed has to stay the third
    // entry.
    EXPECT_EQ(document["findings"][2]["subject"]["model"],
              zuqorTest::hostileText("a line feed").bytes);
}

TEST(QorcheckOutput, TheDocumentKeepsToItsSchemaAndLeavesTheSoundNotesToVerbose) {
    for (const bool verbose : {false, true}) {
        std::ostringstream out;
        qorcheck::writeJson(out, someFindings(), verbose);
        const tJson document = tJson::parse(out.str());
        EXPECT_EQ(schemaProblems(document), "") << out.str();
        EXPECT_EQ(document["findings"].size(), verbose ? 3u : 2u);
        // Comparing the whole subject also shows that the unset address, model and device are left
        // out.
        EXPECT_EQ(document["findings"][0]["subject"], (tJson{{"file", "/r/a.ini"}, {"line", 3}}));
    }
}

TEST(QorcheckOutput, TheValidatorRefusesWhatTheSchemaForbids) {
    std::ostringstream out;
    qorcheck::writeJson(out, someFindings(), true);
    const tJson good = tJson::parse(out.str());
    // Every change works on a fresh copy, so exactly one fault is judged at a time. That the
    // unchanged document has no problems is established by the test above; without it, a non-empty
    // result here would prove nothing.
    const auto broken = [&good](auto change) {
        tJson document = good;
        change(document);
        return schemaProblems(document);
    };
    EXPECT_NE(broken([](tJson& d) { d["formatVersion"] = 2; }), "");
    EXPECT_NE(broken([](tJson& d) { d["findings"][0]["severity"] = "fatal"; }), "");
    EXPECT_NE(broken([](tJson& d) { d["findings"][0]["subject"]["line"] = 0; }), "");
    EXPECT_NE(broken([](tJson& d) { d["findings"][1]["sound"] = true; }), "");
    EXPECT_NE(broken([](tJson& d) { d["summary"]["notes"] = 0; }), "");
    // Leaves five members, which breaks both the count and the check for advice.
    EXPECT_NE(broken([](tJson& d) { d["findings"][2].erase("advice"); }), "");
}

TEST(QorcheckOutput, ARealRunKeepsToTheSchemaOnASoundAndABrokenMachine) {
    const zuqorTest::cQorsimSandbox sound(
        zuqorTest::readFile(std::string(ZUQOR_EXAMPLE_DEMO) + "/demo.json"),
        {"--models", ZUQOR_EXAMPLE_MODELS});
    zuqorTest::cTemporaryDirectory broken;
    // The second root is an empty directory, no sandbox at all: the program must still print a
    // complete document there.
    for (const std::string& root : {sound.root(), broken.path()}) {
        // "--json" only stands for the run without -v, since that option is passed in both.
        for (const char* verbose : {"--json", "-v"}) {
            zuqorTest::cTemporaryDirectory scratch;
            // Must come before the run, because qorcheck examines the directory it is started in.
            const zuqorTest::cWorkingDirectory inside(root);
            std::vector<std::string> argv = {ZUQOR_QORCHECK_PROGRAM, "--json"};
            if (std::string(verbose) == "-v") argv.push_back(verbose);
            const zuqorTest::sProgramResult result = zuqorTest::runProgram(argv, scratch.path());
            const tJson document = tJson::parse(result.out, nullptr, false);
            EXPECT_EQ(schemaProblems(document), "") << result.out;
            // Only errors decide the exit status; warnings and notes leave it at 0.
            EXPECT_EQ(result.exitStatus, document["summary"]["errors"] == 0 ? 0 : 1);
        }
    }
}

TEST(QorcheckCommandLine, OptionsAndTheirMistakes) {
    const qorcheck::sOptions options =
        qorcheck::parseCommandLine({"-v", "--json", "--models", "/m"});
    EXPECT_TRUE(options.verbose);
    EXPECT_TRUE(options.json);
    EXPECT_EQ(options.modelsDirectory, "/m");
    EXPECT_EQ(qorcheck::parseCommandLine({"--models=/n"}).modelsDirectory, "/n");
    // In turn: a missing value, an empty value, an option given twice, an unknown option and a
    // stray operand. The first entry spells out its type so that the type of the whole list can be
    // deduced.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--models"},
                                                {"--models="},
                                                {"--models", "/a", "--models", "/b"},
                                                {"-x"},
                                                {"file"}}) {
        EXPECT_THROW(qorcheck::parseCommandLine(bad), qorcheck::cUsageError) << bad[0];
    }
}

}  // namespace
