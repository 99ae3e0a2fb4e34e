// qorls --openmetrics: what the text says of each link, that the metrics checker takes it (also
// with texts that need escaping), what -o leaves behind when a run fails, and the systemd units
// that write it for the textfile collector.
#include "../support/ordinaryUser.h"
#include "../support/qorsimSandbox.h"
#include "../support/reachableCopy.h"
#include "../support/workingDirectory.h"

#include "views.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zuqorTest::sProgramResult;
using tLabels = std::map<std::string, std::string>;

// The expected values in EachLinkHasTheSamplesThatAreKnown are matched to these names by position,
// so a new or moved family needs the same change in each row of that table; a row with too few
// values would be read past its end.
const char* const kPortFamilies[] = {
    "zuqor_port_link_up",
    "zuqor_port_link_width_lanes",
    "zuqor_port_link_max_width_lanes",
    "zuqor_port_link_generation",
    "zuqor_port_link_max_generation",
    "zuqor_port_link_degraded",
};

// The value stays text, so the tests compare what was printed: "1" and "1.0" would differ. A label
// name given twice in one line keeps its last value.
struct sSample {
    std::string name;
    tLabels labels;
    std::string value;
};

// The samples of the text, label values unescaped; a line that is no sample fails the test.
std::vector<sSample> parseSamples(const std::string& text) {
    std::vector<sSample> samples;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        sSample sample;
        // The name ends at the label block or, in a sample without labels, at the space before the
        // value. If neither is there, `at` is npos and the check after the label block reports the
        // line.
        std::size_t at = line.find_first_of("{ ");
        sample.name = line.substr(0, at);
        if (at != std::string::npos && line[at] == '{') {
            ++at;
            while (at < line.size() && line[at] != '}') {
                const std::size_t equals = line.find("=\"", at);
                if (equals == std::string::npos) break;
                const std::string name = line.substr(at, equals - at);
                std::string value;
                // Only an unescaped quote ends the value, so braces, commas and equals signs
                // inside it are plain text. On leaving the loop `at` is on the closing quote.
                for (at = equals + 2; at < line.size() && line[at] != '"'; ++at) {
                    if (line[at] != '\\') {
                        value += line[at];
                        continue;
                    }
                    // Stepping over the backslash first keeps pairs together: two backslashes and
                    // an n give one backslash and the letter n, not a line feed. A backslash at
                    // the very end of the line reads the string's terminating null, after which
                    // `at` is past the end and the line is reported.
                    const char escaped = line[++at];
                    value += escaped == 'n' ? '\n' : escaped;
                }
                sample.labels[name] = value;
                ++at;  // the closing quote
                if (at < line.size() && line[at] == ',') ++at;
            }
            ++at;  // the closing brace
        }
        // Here `at` must be on the space before the value. A label block cut short has moved it
        // past the end, so the length is tested before the character.
        if (at >= line.size() || line[at] != ' ') {
            ADD_FAILURE() << "not a sample: " << line;
            continue;
        }
        // The whole rest of the line counts as the value, so a timestamp after the number would
        // make the comparisons fail.
        sample.value = line.substr(at + 1);
        samples.push_back(sample);
    }
    return samples;
}

// The value of the one sample of `name` whose labels include `labels`.
std::optional<std::string> valueOf(const std::vector<sSample>& samples, const std::string& name,
                                   const tLabels& labels = {}) {
    // Labels that were not asked for are ignored, and with none given the name alone decides. An
    // empty result means that there is no such sample, which the tests keep apart from a value of
    // "0".
    std::optional<std::string> found;
    for (const sSample& sample : samples) {
        if (sample.name != name) continue;
        bool matches = true;
        for (const auto& [label, value] : labels) {
            // A label must be present to match: asking for {"upstream_port", ""} finds a sample
            // with that label empty, not one that lacks it.
            const auto it = sample.labels.find(label);
            matches = matches && it != sample.labels.end() && it->second == value;
        }
        if (!matches) continue;
        // A second match fails the test but does not end the search, so the last one's value is
        // returned. A caller whose labels are too loose is noticed this way.
        EXPECT_FALSE(found) << "two samples of " << name;
        found = sample.value;
    }
    return found;
}

// What both formats ask of the text beyond each line: every family announced once, by HELP and
// then TYPE gauge, before its samples, which come together; no two samples alike; no blank
// line; "# EOF" last.
testing::AssertionResult wellFormed(const std::string& text) {
    // These six characters are cut off before the lines are read, so another "# EOF" further up is
    // refused as a comment.
    if (text.size() < 6 || text.compare(text.size() - 6, 6, "# EOF\n") != 0)
        return testing::AssertionFailure() << "does not end with # EOF";
    std::set<std::string> families;
    std::set<std::string> series;
    std::string helped;
    std::string current;
    std::istringstream lines(text.substr(0, text.size() - 6));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) return testing::AssertionFailure() << "a blank line";
        if (line.rfind("# HELP ", 0) == 0) {
            // The name runs from column 7 to the next space: "# HELP zuqor_devices d" gives
            // "zuqor_devices". Without a second space the count is huge and substr takes the rest
            // of the line.
            helped = line.substr(7, line.find(' ', 7) - 7);
            continue;
        }
        if (line.rfind("# TYPE ", 0) == 0) {
            current = line.substr(7, line.find(' ', 7) - 7);
            // `helped` is not cleared after use, so a TYPE line repeated straight after the first
            // passes this test; the set of families below catches it.
            if (current != helped) return testing::AssertionFailure() << "no HELP: " << line;
            if (line != "# TYPE " + current + " gauge")
                return testing::AssertionFailure() << "not a gauge: " << line;
            if (!families.insert(current).second)
                return testing::AssertionFailure() << "announced twice: " << current;
            continue;
        }
        if (line[0] == '#') return testing::AssertionFailure() << "a comment: " << line;
        const std::string name = line.substr(0, line.find_first_of("{ "));
        // Before the first TYPE line `current` is empty, so a sample that comes too early fails
        // here, as does one that returns to a family already left.
        if (name != current) return testing::AssertionFailure() << "out of its family: " << line;
        // The key is the name with its labels, without the value: two samples that differ only in
        // their value are the same series. The last space is the one to cut at, since label values
        // may hold spaces.
        if (!series.insert(line.substr(0, line.rfind(' '))).second)
            return testing::AssertionFailure() << "twice: " << line;
    }
    return testing::AssertionSuccess();
}

// promtool's verdict on `text`: its exit status, with what it printed.
sProgramResult checkMetrics(const std::string& text) {
    // promtool's "check metrics" reads standard input, so the text is put in a file that is handed
    // to runProgram as the program's input.
    const zuqorTest::cTemporaryDirectory scratch;
    const std::string input = scratch.file("metrics.prom");
    zuqorTest::writeFile(input, text);
    return zuqorTest::runProgram({ZUQOR_PROMTOOL, "check", "metrics"}, scratch.path(), input);
}

// A macro, because GTEST_SKIP returns from the function it stands in; in a helper it would leave
// only the helper and the test would go on. The tests use it after the checks that need no
// promtool, so those still run without it.
#define SKIP_WITHOUT_PROMTOOL() \
    if (std::string(ZUQOR_PROMTOOL).empty()) GTEST_SKIP() << "promtool is not installed"

// Calls the writer directly, without a session or a sandbox, so that a test can make up devices
// that the demo does not have. Each device is passed as shown, in the order given.
std::string openMetricsOf(const std::vector<qorls::sDevice>& devices, int verbosity = 0) {
    const qorls::cDeviceForest forest(devices);
    std::vector<std::size_t> shown;
    for (std::size_t index = 0; index < devices.size(); ++index) shown.push_back(index);
    qorls::sViewOptions options;
    options.verbosity = verbosity;
    std::ostringstream out;
    qorls::writeOpenMetrics(out, forest, shown, options);
    return out.str();
}

// One device with one downstream port.
qorls::sDevice deviceWithPort(std::int32_t category, const qorls::sPort& port) {
    qorls::sDevice device;
    // The tests look this device up as "03:00.0": the bus is in the bits from 16 up and the device
    // number in the byte below, as 0x050100 becomes "05:01.0" further down.
    device.handle = 0x030000;
    device.deviceName = "QOR7";
    device.category = category;
    device.portCount = 1;
    device.ports = {port};
    return device;
}

// The link as it is comes first, then what it could be: port(2, 3, 4, 3) has two of four lanes at
// generation 3 of 3. nullopt stands for a value that is not known.
qorls::sPort port(std::optional<std::int32_t> width, std::optional<std::int32_t> generation,
                  std::optional<std::int32_t> maxWidth, std::optional<std::int32_t> maxGeneration) {
    qorls::sPort result;
    result.name = "1";
    result.linkWidth = width;
    result.linkParam = generation;
    result.maxLinkWidth = maxWidth;
    result.maxLinkGeneration = maxGeneration;
    return result;
}

// A missing sample and a 0 say different things, and the table fixes which is due. The degraded
// sample needs a link that is up and at least one known maximum: generation 2 of 3 gives 1 even if
// the greatest width is unknown, while a port without link has no such sample at all.
TEST(QorlsOpenMetrics, EachLinkHasTheSamplesThatAreKnown) {
    const std::int32_t kBox = kQorManCategorySwitchboxQor;
    const std::int32_t kOther = 3;             // a plug-in whose link parameter is no generation
    using tValues = std::vector<const char*>;  // per family of kPortFamilies; nullptr: no sample
    const struct {
        const char* what;
        qorls::sDevice device;
        tValues values;
    } cases[] = {
        {"at its maximum", deviceWithPort(kBox, port(4, 3, 4, 3)), {"1", "4", "4", "3", "3", "0"}},
        {"narrower", deviceWithPort(kBox, port(2, 3, 4, 3)), {"1", "2", "4", "3", "3", "1"}},
        {"slower at full width",
         deviceWithPort(kBox, port(4, 1, 4, 3)),
         {"1", "4", "4", "1", "3", "1"}},
        // A port without link reports the speed it fell back to, which it did not negotiate.
        {"no link",
         deviceWithPort(kBox, port(std::nullopt, 1, 4, 3)),
         {"0", nullptr, "4", nullptr, "3", nullptr}},
        {"link down as width 0",
         deviceWithPort(kBox, port(0, 1, 4, 3)),
         {"0", "0", "4", nullptr, "3", nullptr}},
        // Without a maximum generation the link parameter need not be one.
        {"no maxima",
         deviceWithPort(kBox, port(4, 3, std::nullopt, std::nullopt)),
         {"1", "4", nullptr, nullptr, nullptr, nullptr}},
        {"only the generation's maximum",
         deviceWithPort(kBox, port(4, 2, std::nullopt, 3)),
         {"1", "4", nullptr, "2", "3", "1"}},
        {"nothing known",
         deviceWithPort(kBox, port(std::nullopt, std::nullopt, std::nullopt, std::nullopt)),
         {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        // Another plug-in's link parameter, without a maximum generation, is not shown as one.
        {"another plug-in's parameter",
         deviceWithPort(kOther, port(4, 7, 4, std::nullopt)),
         {"1", "4", "4", nullptr, nullptr, "0"}},
        {"a generation beyond 6",
         deviceWithPort(kBox, port(4, 7, 4, 3)),
         {"1", "4", "4", nullptr, "3", "0"}},
    };
    for (const auto& testCase : cases) {
        const std::string text = openMetricsOf({testCase.device});
        EXPECT_TRUE(wellFormed(text)) << testCase.what << ":\n" << text;
        const std::vector<sSample> samples = parseSamples(text);
        for (std::size_t family = 0; family < std::size(kPortFamilies); ++family) {
            // A missing sample becomes the text "none", as does a nullptr in the table, so one
            // comparison covers both the presence and the value.
            const std::optional<std::string> value =
                valueOf(samples, kPortFamilies[family], {{"address", "03:00.0"}, {"port", "1"}});
            const char* expected = testCase.values[family];
            EXPECT_EQ(value.value_or("none"), expected ? expected : "none")
                << testCase.what << ": " << kPortFamilies[family];
        }
        EXPECT_EQ(valueOf(samples, "zuqor_devices"), "1") << testCase.what;
    }
}

TEST(QorlsOpenMetrics, OddTextsAreEscapedAndTheCheckerTakesThem) {
    // A chain of two devices whose texts hold what a label value must escape, and UTF-8.
    qorls::sDevice top;
    top.handle = 0x010000;
    top.deviceName = "QOR\"1\"";
    top.modelName = "Host \\ Card\nsecond line";
    top.category = kQorManCategoryPci;
    // Four of eight lanes at full generation, so this port counts as degraded although its link is
    // up; the expectation on zuqor_port_link_degraded below rests on it.
    qorls::sPort out = port(4, 3, 8, 3);
    out.name = "\xC3\xBC\\n \"";  // "ü\n "" with a backslash, not a line feed
    // This slot path and the port's name come back in the upstream fields of `below`. Nothing else
    // in the data ties the two devices together, so they must stay equal for upstream_device to
    // name `top`.
    out.slotPath = "MR00:00,08";
    top.ports = {out};
    // Two ports that a plug-in left without a label are told apart by their index.
    qorls::sPort unnamed = port(1, 1, 1, 1);
    unnamed.name.reset();
    unnamed.index = 1;
    top.ports.push_back(unnamed);
    // push_back has stored a copy, so the first unnamed port keeps index 1. With the same index
    // both would give the same series, which wellFormed refuses.
    unnamed.index = 2;
    top.ports.push_back(unnamed);
    qorls::sDevice below;
    below.handle = 0x050100;
    // The literal is split because a hex escape takes in every hex digit that follows: the f of
    // "fger" would otherwise become part of \xBC.
    below.deviceName =
        "Pr\xC3\xBC"
        "fger\xC3\xA4t \xE2\x86\x92 \xF0\x9F\x94\x8C";
    // Braces, commas and equals signs need no escape inside a label value; they are here to show
    // that neither the writer nor a reader takes them for the end of the label.
    below.modelName = "Model {with} braces, commas=and \"quotes\"";
    // A category without a name of its own is expected as its number, "42", where the one above
    // gives "PCI".
    below.category = 42;
    below.upstreamPortName = out.name;
    below.upstreamPortSlotPath = "MR00:00,08";

    const std::string text = openMetricsOf({top, below});
    EXPECT_TRUE(wellFormed(text)) << text;
    const std::vector<sSample> samples = parseSamples(text);
    EXPECT_EQ(valueOf(samples, "zuqor_devices"), "2");
    // parseSamples has undone the escapes, so the labels are compared with the original strings
    // and the whole way there and back is tested. A device at the top of its chain still has both
    // upstream labels, with empty values.
    EXPECT_EQ(valueOf(samples, "zuqor_device_info",
                      {{"address", "01:00.0"},
                       {"name", *top.deviceName},
                       {"model", *top.modelName},
                       {"category", "PCI"},
                       {"upstream_device", ""},
                       {"upstream_port", ""}}),
              "1")
        << text;
    EXPECT_EQ(valueOf(samples, "zuqor_device_info",
                      {{"address", "05:01.0"},
                       {"name", *below.deviceName},
                       {"model", *below.modelName},
                       {"category", "42"},
                       {"upstream_device", *top.deviceName},
                       {"upstream_port", *out.name}}),
              "1")
        << text;
    EXPECT_EQ(valueOf(samples, "zuqor_port_link_degraded",
                      {{"device", *top.deviceName}, {"port", *out.name}, {"port_index", "0"}}),
              "1");
    EXPECT_EQ(valueOf(samples, "zuqor_port_link_up", {{"port", ""}, {"port_index", "2"}}), "1");
    // verbosity adds nothing: a collector's file stays the same whatever -v says.
    EXPECT_EQ(openMetricsOf({top, below}, 2), text);

    SKIP_WITHOUT_PROMTOOL();
    const sProgramResult checked = checkMetrics(text);
    EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.err << text;
    // Silence is asked for as well, so a remark that leaves the exit status at 0 also fails the
    // test.
    EXPECT_EQ(checked.out + checked.err, "");
    // The checker refuses a quote left unescaped, so its verdict above means something.
    const sProgramResult refused = checkMetrics(
        "# HELP zuqor_devices d\n# TYPE zuqor_devices gauge\nzuqor_devices{name=\"a\"b\"} 1\n");
    EXPECT_NE(refused.exitStatus, 0);
}

std::string contents(const std::string& path) { return zuqorTest::readFile(path); }

// Hidden files are listed too, so a temporary file with a leading dot would be noticed. The names
// come in the order readdir gives them, which does not matter while the tests expect a single one.
// A directory that cannot be opened gives an empty list.
std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

void copyExecutable(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    // Inserting a buffer that yields no characters sets the failure bit of `out`, so a source that
    // is missing or empty is caught by the check that follows.
    out << in.rdbuf();
    ASSERT_TRUE(in && out) << from;
    // The new file has no execute permission of its own. The assertions here only leave this
    // helper; the calling test is marked as failed but goes on.
    ASSERT_EQ(chmod(to.c_str(), 0755), 0);
}

class QorlsOpenMetricsOnTheDemo : public testing::Test {
protected:
    QorlsOpenMetricsOnTheDemo()
        : mDemo(zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json"),
                {"--models", ZUQOR_EXAMPLE_MODELS}) {}

    sProgramResult qorls(const std::vector<std::string>& arguments,
                         const std::string& program = ZUQOR_SANDBOX_QORLS) const {
        return qorlsIn(mDemo.root(), arguments, program);
    }
    // Takes the root as an argument, since the test with the ordinary user runs in a sandbox of
    // its own rather than in mDemo.
    static sProgramResult qorlsIn(const std::string& root,
                                  const std::vector<std::string>& arguments,
                                  const std::string& program) {
        const zuqorTest::cTemporaryDirectory scratch;
        const zuqorTest::cWorkingDirectory inside(root);
        std::vector<std::string> argv{program, "--openmetrics"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return zuqorTest::runProgram(argv, scratch.path());
    }

    zuqorTest::cQorsimSandbox mDemo;
    zuqorTest::cTemporaryDirectory mOutput;
    // Must be declared after mOutput, because members are initialized in the order of their
    // declaration and this one asks mOutput for its path.
    const std::string mFile = mOutput.file("zuqor.prom");
    // The comment line makes wellFormed refuse this text, so it cannot pass for the output of a
    // new run.
    static constexpr const char* kOld = "# an earlier run's metrics\n# EOF\n";
};

TEST_F(QorlsOpenMetricsOnTheDemo, TheSwitchBoxPortsAndTheChains) {
    const sProgramResult result = qorls({});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(wellFormed(result.out)) << result.out;
    const std::vector<sSample> samples = parseSamples(result.out);
    EXPECT_EQ(valueOf(samples, "zuqor_devices"), "9");
    EXPECT_EQ(valueOf(samples, "zuqor_device_info",
                      {{"address", "0e:00.0"},
                       {"name", "QOR3Port4Dev1"},
                       {"model", "QOR Capture Module M1"},
                       {"category", "3"},
                       {"upstream_device", "QOR3"},
                       {"upstream_port", "4"}}),
              "1");
    EXPECT_EQ(valueOf(samples, "zuqor_device_info",
                      {{"address", "03:00.0"}, {"category", "SwitchboxQor"}}),
              "1");
    // Other devices may have ports with the same names, so the device and its address are always
    // part of the question. As in the table above, "none" stands for a missing sample.
    const auto ofPort = [&samples](const char* family, const char* port) {
        return valueOf(samples, family,
                       {{"device", "QOR3"}, {"address", "03:00.0"}, {"port", port}})
            .value_or("none");
    };
    // Port 4 trained two of its four lanes, at generation 2 of 3.
    EXPECT_EQ(ofPort("zuqor_port_link_up", "4"), "1");
    EXPECT_EQ(ofPort("zuqor_port_link_width_lanes", "4"), "2");
    EXPECT_EQ(ofPort("zuqor_port_link_max_width_lanes", "4"), "4");
    EXPECT_EQ(ofPort("zuqor_port_link_generation", "4"), "2");
    EXPECT_EQ(ofPort("zuqor_port_link_max_generation", "4"), "3");
    EXPECT_EQ(ofPort("zuqor_port_link_degraded", "4"), "1");
    EXPECT_EQ(ofPort("zuqor_port_link_degraded", "2"), "0");
    for (const char* unplugged : {"1", "3"}) {
        EXPECT_EQ(ofPort("zuqor_port_link_up", unplugged), "0") << unplugged;
        EXPECT_EQ(ofPort("zuqor_port_link_max_width_lanes", unplugged), "4") << unplugged;
        // The maximum is a property of the port and stays known without a link; these three
        // describe a link, and there is none.
        for (const char* unknown : {"zuqor_port_link_width_lanes", "zuqor_port_link_generation",
                                    "zuqor_port_link_degraded"})
            EXPECT_EQ(ofPort(unknown, unplugged), "none") << unplugged << " " << unknown;
    }
    // The host cards report no link of their ports: none of them has a sample.
    EXPECT_EQ(valueOf(samples, "zuqor_port_link_up", {{"device", "QOR1"}}), std::nullopt);

    SKIP_WITHOUT_PROMTOOL();
    const sProgramResult checked = checkMetrics(result.out);
    EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out + checked.err, "");
}

TEST_F(QorlsOpenMetricsOnTheDemo, OutputFileIsReplacedWholeOrLeftAsItWas) {
    // With an old file in place, the test shows that it is replaced and not only that a missing
    // one is created.
    zuqorTest::writeFile(mFile, kOld);
    // A selection gives the metrics of the selected devices only.
    const sProgramResult written = qorls({"-o", mFile, "QOR3"});
    ASSERT_EQ(written.exitStatus, 0) << written.err;
    EXPECT_EQ(written.out, "");
    const std::string text = contents(mFile);
    EXPECT_TRUE(wellFormed(text)) << text;
    // The demo has nine devices in all, so a count of 1 shows that the selection also governs the
    // total.
    EXPECT_EQ(valueOf(parseSamples(text), "zuqor_devices"), "1");
    struct stat status {};
    ASSERT_EQ(stat(mFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);  // the collector may run as another user
    // Anything beside the target would be a temporary file left behind.
    EXPECT_EQ(entriesOf(mOutput.path()), std::vector<std::string>{"zuqor.prom"});
}

TEST_F(QorlsOpenMetricsOnTheDemo, AFailedSessionLeavesTheFileAsItWas) {
    // qorls and the manager library without the bridge library, so that no session opens.
    const zuqorTest::cTemporaryDirectory copy;
    ASSERT_EQ(mkdir(copy.file("bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(copy.file("lib").c_str(), 0755), 0);
    copyExecutable(ZUQOR_SANDBOX_QORLS, copy.file("bin/qorls"));
    // The copy is named by its SONAME, since that is the name the loader looks for when it starts
    // qorls.
    copyExecutable(ZUQOR_SANDBOX_MANAGER, copy.file("lib/" ZUQOR_SANDBOX_MANAGER_SONAME));
    zuqorTest::writeFile(mFile, kOld);

    const sProgramResult failed = qorls({"-o", mFile}, copy.file("bin/qorls"));
    EXPECT_EQ(failed.exitStatus, 1);
    // The exit status alone would not tell this from a qorls that could not start; the message
    // shows that it got as far as the session.
    EXPECT_NE(failed.err.find("opening a session failed"), std::string::npos) << failed.err;
    EXPECT_EQ(contents(mFile), kOld);
    EXPECT_EQ(entriesOf(mOutput.path()), std::vector<std::string>{"zuqor.prom"});
}

TEST_F(QorlsOpenMetricsOnTheDemo, AnUnwritableDirectoryLeavesTheFileAsItWas) {
    zuqorTest::writeFile(mFile, kOld);
    // qorls, its libraries and a demo machine that registers the copied plug-in, where the
    // ordinary user can reach them; it may enter the output's directory but not write there.
    const std::string libraries =
        std::filesystem::path(ZUQOR_SANDBOX_MANAGER).parent_path().string();
    const zuqorTest::cReachableCopy reachable({ZUQOR_SANDBOX_QORLS, libraries});
    const zuqorTest::cQorsimSandbox demo(zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json"),
                                         {"--models", ZUQOR_EXAMPLE_MODELS, "--pci-plugin",
                                          reachable.of(libraries + "/libzuqorpci.so")});
    ASSERT_EQ(chmod(demo.directory().c_str(), 0755), 0);
    // The directory can be entered and read, but no entry can be made, renamed or removed in it.
    // The old file has to be written before this, and the run needs an ordinary user because
    // permission bits do not stop root.
    ASSERT_EQ(chmod(mOutput.path().c_str(), 0555), 0);
    // Only an exit status comes back from runAsOrdinaryUser, so the error text of qorls takes this
    // pipe.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int status = zuqorTest::runAsOrdinaryUser([&] {
        close(pipeEnds[0]);
        const zuqorTest::cLoaderPathToCopy loaderPath(reachable);
        const sProgramResult result =
            qorlsIn(demo.root(), {"-o", mFile}, reachable.of(ZUQOR_SANDBOX_QORLS));
        const ssize_t written = write(pipeEnds[1], result.err.data(), result.err.size());
        close(pipeEnds[1]);
        // 125 marks an error text that could not be sent. It differs from the 1 expected of qorls
        // and from the 126 that leads to a skip, so it fails the test.
        return written < 0 ? 125 : result.exitStatus;
    });
    // The reading below ends only when no write end is open any more; with this one left open it
    // would wait for ever.
    close(pipeEnds[1]);
    std::string err;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        err.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    // Comes before the skip and the expectations, so that the directory is writable again, and its
    // contents can be removed, however the test ends.
    chmod(mOutput.path().c_str(), 0755);

    if (status == 126) GTEST_SKIP() << "cannot run as user " << zuqorTest::kOrdinaryUser;
    EXPECT_EQ(status, 1) << err;
    // Shows that the run failed for the intended reason and not, say, because a copied library
    // could not be loaded.
    EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    EXPECT_EQ(contents(mFile), kOld);
    EXPECT_EQ(entriesOf(mOutput.path()), std::vector<std::string>{"zuqor.prom"});
}

// The installed units, with the ExecStart program replaced by the one built, since the verifier
// refuses a program that does not exist.
TEST(QorlsMetricsUnits, RunTheInstalledQorlsAndPassTheVerifier) {
    const std::string service = contents(ZUQOR_QORLS_UNITS "/zuqor-metrics.service");
    const std::string timer = contents(ZUQOR_QORLS_UNITS "/zuqor-metrics.timer");
    // The leading line feed ties the key to the start of a line, so that a commented-out ExecStart
    // does not match. `at` is therefore the position of that line feed, not of the key.
    const std::string execStart = "\nExecStart=" ZUQOR_INSTALL_BINDIR "/qorls --openmetrics -o ";
    const std::size_t at = service.find(execStart);
    ASSERT_NE(at, std::string::npos) << service;
    const std::size_t end = service.find('\n', at + execStart.size());
    // What follows the option up to the end of the line must be exactly the configured metrics
    // file. If the line is the last one and has no line feed, `end` is npos and substr stops at
    // the end of the text.
    EXPECT_EQ(service.substr(at + execStart.size(), end - at - execStart.size()),
              ZUQOR_METRICS_FILE);
    EXPECT_NE(service.find("\nType=oneshot\n"), std::string::npos);
    EXPECT_NE(service.find("\nProtectSystem=strict\n"), std::string::npos);
    EXPECT_NE(timer.find("\nOnUnitActiveSec=1min\n"), std::string::npos) << timer;

    if (std::string(ZUQOR_SYSTEMD_ANALYZE).empty()) GTEST_SKIP() << "no systemd-analyze";
    const zuqorTest::cTemporaryDirectory units;
    std::string built = service;
    // Starts one past `at` and is one shorter, to keep the line feed in front; the file name after
    // -o stays as installed.
    built.replace(at + 1, execStart.size() - 1, "ExecStart=" ZUQOR_QORLS " --openmetrics -o ");
    // Both keep their installed names, because a timer starts the service of the same name unless
    // told otherwise.
    zuqorTest::writeFile(units.file("zuqor-metrics.service"), built);
    zuqorTest::writeFile(units.file("zuqor-metrics.timer"), timer);
    // Unknown keys and bad values are only printed, so the verdict is the silence as well.
    const zuqorTest::cTemporaryDirectory scratch;
    const sProgramResult verified = zuqorTest::runProgram(
        {ZUQOR_SYSTEMD_ANALYZE, "verify", "--man=no", units.file("zuqor-metrics.service"),
         units.file("zuqor-metrics.timer")},
        scratch.path());
    EXPECT_EQ(verified.exitStatus, 0) << verified.err;
    EXPECT_EQ(verified.out + verified.err, "");
}

}  // namespace
