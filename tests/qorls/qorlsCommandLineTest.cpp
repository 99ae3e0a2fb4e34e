// qorls without the manager: its command line and the device selectors.
#include "addressPattern.h"
#include "cDeviceForest.h"
#include "cSelection.h"
#include "commandLine.h"
#include "utf8Text.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qorls::eOutput;
using qorls::parseCommandLine;
using tArguments = std::vector<std::string>;

// The arguments come without the program's name. The checks go through value_or(""), so an option
// that was not recorded fails the comparison instead of being dereferenced.
TEST(QorlsCommandLine, FollowsGetoptLongConventions) {
    // Bundled short options, values glued on or given apart, "--option=value", "--".
    const qorls::sOptions bundled = parseCommandLine({"-tvv", "--ascii"});
    // "-tvv" is read letter by letter: t chooses the tree and the two v's raise the verbosity to
    // 2.
    EXPECT_EQ(bundled.output, eOutput::tree);
    EXPECT_EQ(bundled.verbosity, 2);
    EXPECT_TRUE(bundled.ascii);
    const qorls::sOptions list = parseCommandLine({"-lv", "--no-headings", "-oout.txt"});
    EXPECT_EQ(list.output, eOutput::list);
    EXPECT_EQ(list.verbosity, 1);
    EXPECT_FALSE(list.headings);
    EXPECT_EQ(list.outputFile.value_or(""), "out.txt");
    EXPECT_EQ(parseCommandLine({"--output=a b"}).outputFile.value_or(""), "a b");
    EXPECT_EQ(parseCommandLine({"-o", "f"}).outputFile.value_or(""), "f");
    EXPECT_EQ(parseCommandLine({"-o", "-"}).outputFile, std::nullopt);  // standard output

    // Operands and -s are selectors, in their order; "--" ends the options.
    const qorls::sOptions selected = parseCommandLine({"QOR3", "-s03:", "--", "-l", "--json"});
    // The value of -s comes first although QOR3 was given before it: values of -s precede the
    // operands, and order is kept within the operands. After "--", "-l" and "--json" are device
    // names and choose no output.
    EXPECT_EQ(selected.selection.devices, (tArguments{"03:", "QOR3", "-l", "--json"}));
    EXPECT_EQ(selected.output, eOutput::list);  // a selection lists by default
    // A view asked for explicitly wins over the list that a selection would otherwise give.
    EXPECT_EQ(parseCommandLine({"-s", "QOR3", "-t"}).output, eOutput::tree);
    const qorls::sOptions filtered =
        parseCommandLine({"--model=*Switch*", "--category", "PCI", "-m"});
    EXPECT_EQ(filtered.selection.model.value_or(""), "*Switch*");
    EXPECT_EQ(filtered.selection.category.value_or(""), "PCI");
    EXPECT_EQ(filtered.output, eOutput::records);

    EXPECT_EQ(parseCommandLine({}).output, eOutput::tree);
    EXPECT_EQ(parseCommandLine({"--json"}).compactJson, false);
    EXPECT_EQ(parseCommandLine({"--json=short"}).compactJson, true);
    // Repeating the same output option is accepted; two different ones are refused, as the test of
    // refusals below shows.
    EXPECT_EQ(parseCommandLine({"--json", "--json"}).output, eOutput::json);
    EXPECT_EQ(parseCommandLine({"--openmetrics"}).output, eOutput::openMetrics);
    EXPECT_EQ(parseCommandLine({"--root", "/x"}).root.value_or(""), "/x");
    EXPECT_EQ(parseCommandLine({"--no-head"}).headings, false);  // abbreviated
    EXPECT_TRUE(parseCommandLine({"-h"}).help);
    EXPECT_TRUE(parseCommandLine({"--version"}).version);
}

TEST(QorlsCommandLine, TakesTheWatchIntervalGluedOnOrRightBehind) {
    // The interval is optional and defaults to 2 seconds. A separate argument counts as the
    // interval only if it is a number directly behind --watch: "5" is taken, "QOR3" becomes a
    // selector, and the "3" after --json is a selector as well.
    const struct {
        tArguments arguments;
        double seconds;
        tArguments selectors;
    } cases[] = {
        {{"--watch"}, 2.0, {}},
        {{"--watch=0.5"}, 0.5, {}},
        {{"--watch", "5"}, 5.0, {}},
        {{"--watch", "QOR3"}, 2.0, {"QOR3"}},
        {{"--watch", "--json", "3"}, 2.0, {"3"}},
    };
    for (const auto& c : cases) {
        const qorls::sOptions options = parseCommandLine(c.arguments);
        // Stops here if no interval was recorded, since the next line dereferences it.
        ASSERT_TRUE(options.watchSeconds) << c.arguments.back();
        EXPECT_DOUBLE_EQ(*options.watchSeconds, c.seconds) << c.arguments.back();
        EXPECT_EQ(options.selection.devices, c.selectors) << c.arguments.back();
        // Watching prints changes, not the list that a selection gives otherwise.
        EXPECT_NE(options.output, eOutput::list) << c.arguments.back();
    }
}

TEST(QorlsCommandLine, RefusesWhatItCannotFollowAndSaysWhat) {
    // Each message names the option at fault, not the argument that held it: "-tx" is refused as
    // "-x", and "--bogus=1" without its value. An empty value, as in "--model=", counts as a
    // missing one, and an abbreviation that fits two options lists both.
    const struct {
        tArguments arguments;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"-tx"}, "unknown option \"-x\""},
        {{"-s"}, "-s needs a value"},
        {{"--model"}, "--model needs a value"},
        {{"--model="}, "--model needs a value"},
        {{"-l", "--json"}, "only one output option"},
        {{"--dot", "-m"}, "only one output option"},
        {{"--json=long"}, "--json takes only \"short\""},
        {{"--watch=0"}, "--watch takes a number of seconds"},
        {{"--watch=soon"}, "--watch takes a number of seconds"},
        {{"--watch", "-l"}, "--watch prints changes"},
        {{"--watch", "-o", "f"}, "not -o"},
        {{""}, "an empty operand"},
        {{"--tree=yes"}, "--tree takes no value"},
        {{"--bogus=1"}, "unknown option \"--bogus\""},
        {{"--output"}, "--output needs a value"},
        {{"--ver"}, "--ver is short for more than one option: --verbose, --version"},
    };
    for (const auto& c : cases) {
        try {
            parseCommandLine(c.arguments);
            // Reached only when the parser threw nothing. An exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << c.arguments[0] << " was taken";
        } catch (const qorls::cUsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
                << c.arguments[0] << ": " << error.what();
        }
    }
    // getopt_long keeps state between calls; a refusal must not leak into the next parse.
    EXPECT_EQ(parseCommandLine({"-l"}).output, eOutput::list);
}

TEST(QorlsAddressPattern, TakesEveryFormThatLspciTakes) {
    // A handle packs bus, device and function into one byte each: 03:1f.7 is 0x03, 0x1F and 0x07,
    // so 0x031F07.
    constexpr std::int32_t k030000 = 0x030000, k030001 = 0x030001, k031F07 = 0x031F07,
                           k040000 = 0x040000;
    // Parts that are left out match anything. Without a colon a number is the device, so "00"
    // takes 03:00.0, 03:00.1 and 04:00.0 but not 03:1f.7. Buses end at ff, devices at 1f and
    // functions at 7, so "100:00.0", "03:20.0" and "03:00.8" are invalid. A pattern for another
    // domain is valid and matches nothing.
    const struct {
        const char* text;
        bool valid;
        std::vector<std::int32_t> matching;  // of 03:00.0, 03:00.1, 03:1f.7, 04:00.0
    } cases[] = {
        {"03:00.0", true, {k030000}},
        {"0000:03:00.0", true, {k030000}},
        {"0:3:0.1", true, {k030001}},
        {"03:1F.7", true, {k031F07}},
        {"03:", true, {k030000, k030001, k031F07}},
        {"03:00", true, {k030000, k030001}},
        {"03:00.", true, {k030000, k030001}},
        {"*:00.0", true, {k030000, k040000}},
        {"00", true, {k030000, k030001, k040000}},
        {".1", true, {k030001}},
        {"00.0", true, {k030000, k040000}},
        {"*", true, {k030000, k030001, k031F07, k040000}},
        {"0001:03:00.0", true, {}},  // another domain: nothing here
        {"03:20.0", false, {}},
        {"03:00.8", false, {}},
        {"100:00.0", false, {}},
        {"1:2:3:4.0", false, {}},
        {"03:00.0 ", false, {}},
        {"g3:00.0", false, {}},
        {"QOR3", false, {}},
        {"03:00.0.1", false, {}},
    };
    for (const auto& c : cases) {
        const std::optional<qorls::sAddressPattern> pattern = qorls::parseAddressPattern(c.text);
        // Validity is checked apart from matching, because a valid pattern may match no handle and
        // would then look like an invalid one.
        ASSERT_EQ(pattern.has_value(), c.valid) << c.text;
        if (!pattern) continue;
        std::vector<std::int32_t> matching;
        // The handles are tried in ascending order, so the expected lists must be in that order
        // too.
        for (const std::int32_t handle : {k030000, k030001, k031F07, k040000})
            if (pattern->matches(handle)) matching.push_back(handle);
        EXPECT_EQ(matching, c.matching) << c.text;
    }
}

qorls::sDevice device(std::int32_t handle, const char* name, const char* model,
                      std::int32_t category, const char* upstreamName = nullptr,
                      const char* upstreamSlotPath = nullptr, const char* portSlotPath = nullptr) {
    // Arguments left as nullptr leave their fields unset. A device without an upstream slot path
    // is a card and gets a terminal name. So does a device with an upstream name, the box; the
    // module has a slot path but no upstream name and gets none.
    qorls::sDevice result;
    result.handle = handle;
    result.deviceName = name;
    result.modelName = model;
    result.category = category;
    if (upstreamName) result.upstreamDeviceName = upstreamName;
    if (upstreamSlotPath) result.upstreamPortSlotPath = upstreamSlotPath;
    // The terminal devices: the cards, and the box, which has a name of its own below the card.
    if (!upstreamSlotPath || upstreamName) result.terminalDeviceName = name;
    if (portSlotPath) {
        // The port's slot path is what links devices: a device whose upstream slot path equals it
        // sits behind this port.
        qorls::sPort port;
        port.name = "1";
        port.slotPath = portSlotPath;
        result.ports.push_back(port);
    }
    return result;
}

// Card QOR1 with box QOR3 behind it (QOR1Port1Dev1 in the card's chain), a module behind the
// box, and an unrelated card QXC1.
qorls::cDeviceForest machine() {
    // Slot path "A" joins QOR3 to QOR1 and "B" joins the module to QOR3, while QXC1 has neither.
    // The devices are in address order, so the indexes 0 to 3 in the tests below stand for QOR1,
    // QOR3, the module and QXC1.
    return qorls::cDeviceForest({
        device(0x010000, "QOR1", "QOR Host Card X1", kQorManCategoryPci, nullptr, nullptr, "A"),
        device(0x030000, "QOR3", "QOR Switch Box S4", kQorManCategorySwitchboxQor, "QOR1Port1Dev1",
               "A", "B"),
        device(0x0E0000, "QOR3Port4Dev1", "QOR Capture Module M1", 3, nullptr, "B"),
        device(0x130000, "QXC1", "QOR ExpressCard E1", kQorManCategoryExpresscard),
    });
}

qorls::cSelection::sResult selectFrom(const qorls::sSelectionOptions& options) {
    // The forest is a temporary that ends with this call. The tests read indexes and messages from
    // the result and match them against a fresh machine() of the same order.
    return qorls::cSelection(options).select(machine());
}

TEST(QorlsSelection, SelectsByNameAddressModelAndCategory) {
    using tIndexes = std::vector<std::size_t>;
    // The options are device selectors, model pattern and category, and a device must satisfy each
    // kind that is given. In the last case "*" takes all four, "*Card*" leaves 0 and 3, and
    // category 11 leaves 3. Several selectors of the first kind add up instead. Patterns and
    // category names ignore case, as "*switch*" and "pci" show.
    const struct {
        qorls::sSelectionOptions options;
        tIndexes devices;
    } cases[] = {
        {{}, {0, 1, 2, 3}},
        {{{"QOR3"}, {}, {}}, {1}},
        {{{"QOR1Port1Dev1"}, {}, {}}, {1}},  // its name in the card's chain
        {{{"QOR3Port4Dev1", "QXC1"}, {}, {}}, {2, 3}},
        {{{"QXC1", "QOR1"}, {}, {}}, {0, 3}},  // in address order, whatever the order asked
        {{{"0e:00.0"}, {}, {}}, {2}},
        {{{"0000:13:00.0"}, {}, {}}, {3}},
        {{{"00.0"}, {}, {}}, {0, 1, 2, 3}},
        {{{"QOR3", "03:00.0"}, {}, {}}, {1}},  // twice the same: once
        {{{}, std::string("*switch*"), {}}, {1}},
        {{{}, std::string("QOR*"), {}}, {0, 1, 2, 3}},
        {{{}, {}, std::string("pci")}, {0}},
        {{{}, {}, std::string("SwitchboxQor")}, {1}},
        {{{}, {}, std::string("3")}, {2}},
        {{{}, {}, std::string("Category 3")}, {2}},
        {{{"QOR1", "QOR3"}, {}, std::string("Expresscard")}, {}},
        {{{"*"}, std::string("*Card*"), std::string("11")}, {3}},
    };
    for (const auto& c : cases) {
        const qorls::cSelection::sResult result = selectFrom(c.options);
        EXPECT_EQ(result.devices, c.devices)
            << (c.options.devices.empty() ? "" : c.options.devices[0]) << " "
            << c.options.model.value_or("") << " " << c.options.category.value_or("");
    }
}

TEST(QorlsSelection, SaysWhySelectorFoundNothing) {
    // A selector that finds a device adds no miss, so QOR1, QOR9 and "7f:" together give two, in
    // the order asked. A device that was found but then dropped by the category is reported as
    // left out, not as unknown. The names, models and categories offered are sorted.
    const struct {
        qorls::sSelectionOptions options;
        std::vector<std::string> says;  // one miss each, holding this text
    } cases[] = {
        {{{"QOR3"}, {}, {}}, {}},
        {{{"QOR9"}, {}, {}},
         {"QOR9: no device has this name, nor is it a PCI address; the terminal names here are "
          "QOR1, QOR3, QXC1"}},
        {{{"qor3"}, {}, {}}, {"did you mean QOR3?"}},
        {{{"05:00.0"}, {}, {}}, {"05:00.0: no device at this address"}},
        {{{"0001:03:00.0"}, {}, {}}, {"PCI domain 0000"}},
        {{{"QOR1", "QOR9", "7f:"}, {}, {}}, {"QOR9: no device", "7f:: no device"}},
        {{{"QOR1"}, {}, std::string("SwitchboxQor")},
         {"QOR1: left out by --category SwitchboxQor"}},
        {{{}, std::string("*Bridge*"), {}},
         {"no device's model name matches the whole pattern; the models here are QOR Capture "
          "Module M1, QOR ExpressCard E1, QOR Host Card X1, QOR Switch Box S4"}},
        {{{}, {}, std::string("Expresscard")}, {}},
        {{
             {},
             {},
             std::string("PCI"),
         },
         {}},
        {{{}, {}, std::string("7")},
         {"no device of this category here; the categories here are "
          "3, Expresscard, PCI, SwitchboxQor"}},
    };
    for (const auto& c : cases) {
        const qorls::cSelection::sResult result = selectFrom(c.options);
        // The sizes must agree before the loop below indexes both lists.
        ASSERT_EQ(result.misses.size(), c.says.size())
            << (result.misses.empty() ? "no miss" : result.misses[0]);
        for (std::size_t miss = 0; miss < c.says.size(); ++miss)
            EXPECT_NE(result.misses[miss].find(c.says[miss]), std::string::npos)
                << result.misses[miss];
    }
    // Nothing to select from at all.
    const qorls::cSelection::sResult empty =
        qorls::cSelection({{}, std::string("*"), {}}).select(qorls::cDeviceForest({}));
    // Even "*" is a miss when there is no device to match.
    EXPECT_EQ(empty.misses.size(), 1u);
    // A category name that is not known is a usage error already in the constructor, before any
    // device is looked at. A number such as "7" is accepted there and becomes a miss if no device
    // has it.
    EXPECT_THROW(qorls::cSelection({{}, {}, std::string("Box")}), qorls::cUsageError);
}

TEST(QorlsSelection, TopsAreTheSelectedDevicesWithNoneSelectedAbove) {
    const qorls::cDeviceForest forest = machine();
    EXPECT_EQ(qorls::topsOf(forest, {0, 1, 2, 3}), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(qorls::topsOf(forest, {1, 2}), (std::vector<std::size_t>{1}));
    // The module's direct parent QOR3 is not selected, but QOR1 further up is, so the module is no
    // top. With {2, 3} nothing above the module is selected and both are tops.
    EXPECT_EQ(qorls::topsOf(forest, {0, 2}), (std::vector<std::size_t>{0}));
    EXPECT_EQ(qorls::topsOf(forest, {2, 3}), (std::vector<std::size_t>{2, 3}));
}

TEST(QorlsUtf8, ReplacesEachSequenceThatIsNotUtf8) {
    // The UTF-8 encoding of U+FFFD, the replacement character.
    const std::string kReplacement = "\xEF\xBF\xBD";
    // In these cases each byte of a bad sequence gets its own replacement: the surrogate's three
    // bytes give three, and the two bytes cut off before "x" give two while the "x" stays. "\xFF"
    // and "b" are separate literals because b is a hex digit and would join the escape. The text
    // with a zero byte needs its length, 3, or the string would end at that byte.
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"QOR Box", "QOR Box"},
        {"Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + kReplacement + "b"},
        {"\xC3", kReplacement},                                        // cut short
        {"\xC0\xAF", kReplacement + kReplacement},                     // overlong "/"
        {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},  // a surrogate
        {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
        {"\xE2\x82"
         "x",
         kReplacement + kReplacement + "x"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(qorls::validUtf8(c.bytes), c.text) << c.bytes;
}

}  // namespace
