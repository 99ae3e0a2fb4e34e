// qorls without the manager: the status table, how devices are linked, how a port's link
// reads, and every output of a small hand-made forest at each verbosity.
#include "../support/hostileTexts.h"
#include "cDeviceForest.h"
#include "humanText.h"
#include "portLink.h"
#include "qorlsRecords.h"
#include "statusTable.h"
#include "views.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

using qorls::cDeviceForest;
using qorls::sDevice;
using qorls::sPort;

// The ASCII characters are the default, as the trees drawn with plain {} options further down
// show, so only the box-drawing variant needs a helper. It exists because a field has to be set
// after default construction, and the constant below is to be const.
qorls::sViewOptions boxDrawingOptions() {
    qorls::sViewOptions options;
    options.boxDrawing = true;
    return options;
}
// Built once before main runs and only read afterwards, so no test can change the options of
// another through it.
const qorls::sViewOptions boxDrawing = boxDrawingOptions();
// Sets the level and leaves the other options at their defaults: 0 is the plain view, 1 stands for
// -v and 2 for -vv.
qorls::sViewOptions verbosity(int level) {
    qorls::sViewOptions options;
    options.verbosity = level;
    return options;
}

// Each row pairs a constant of the public header with its own spelling. The number is therefore
// taken from the header and only the name is fixed here: a table entry that attaches a name to the
// wrong value fails. A code added to the header needs a new row, since nothing here enumerates the
// header.
TEST(QorlsStatusTable, NamesEveryCodeOfThePublicHeader) {
    const struct {
        std::int32_t code;
        const char* name;
    } cases[] = {
        {kQorManSuccess, "kQorManSuccess"},
        {kQorManErrSoftwareFault, "kQorManErrSoftwareFault"},
        {kQorManErrInvalidParam, "kQorManErrInvalidParam"},
        {kQorManErrInvalidDevice, "kQorManErrInvalidDevice"},
        {kQorManErrAttributeNotSupported, "kQorManErrAttributeNotSupported"},
        {kQorManErrNotificationsNotAvailable, "kQorManErrNotificationsNotAvailable"},
        {kQorManErrInsufficientBufferSize, "kQorManErrInsufficientBufferSize"},
        {kQorManErrRelativePluginPath, "kQorManErrRelativePluginPath"},
        {kQorManWarnInitOptions, "kQorManWarnInitOptions"},
    };
    // The meaning is only required to be non-empty, so its wording can be changed without touching
    // this test.
    for (const auto& testCase : cases) {
        const qorls::sStatusDescription description = qorls::describeStatus(testCase.code);
        EXPECT_STREQ(description.name, testCase.name);
        EXPECT_STRNE(description.meaning, "");
    }
    // The expected prefix is built from the constant, so the test doesn't repeat the number.
    const std::string loadFailure =
        "status " + std::to_string(kZuPemoErrInvalidParameter) + " (zupemoerr_invalidParameter): ";
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // check; a plain find would also accept the prefix in the middle of the message.
    EXPECT_EQ(qorls::formatStatus(kZuPemoErrInvalidParameter).rfind(loadFailure, 0), 0u);
    EXPECT_NE(qorls::formatStatus(kZuPemoErrInvalidParameter).find("libzupcibrd.so.1"),
              std::string::npos);
    // Codes outside the table still get a message, and no made-up name.
    EXPECT_EQ(qorls::formatStatus(-1234), "status -1234: an error that qorls does not know");
    // The sign decides the wording for unknown codes: -1234 is reported as an error, 77 as a
    // warning.
    EXPECT_EQ(qorls::formatStatus(77), "status 77: a warning that qorls does not know");
}

// A null slotPath leaves the optional empty, which is how a port that nothing can be linked to is
// made. The default for secondaryBus likewise means that no bus is known, and the views then drop
// the "(bus ..)" part.
sPort port(std::int32_t index, const char* name, const char* slotPath, std::int32_t width,
           std::optional<std::int32_t> secondaryBus = std::nullopt) {
    // Maximum width, link parameter and maximum generation stay empty. A port made here therefore
    // reads as "x4" alone, without speed or "degraded", until a test fills those fields in.
    sPort result;
    result.index = index;
    result.name = name;
    if (slotPath) result.slotPath = slotPath;
    result.linkWidth = width;
    result.secondaryBus = secondaryBus;
    return result;
}

// The handle carries the address that the views print: 0x030000 appears as 03:00.0, with the bus
// in the bits from 16 upwards. A null upstreamSlotPath makes a device that names no port to hang
// on, which ends up as a root.
sDevice device(std::int32_t handle, const char* name, const char* upstreamSlotPath,
               std::vector<sPort> ports) {
    sDevice result;
    result.handle = handle;
    result.deviceName = name;
    result.modelName = std::string("Model ") + name;
    // Category 12 is the one the views print as "SwitchboxQor"; tests that need a category without
    // a name overwrite it.
    result.category = 12;
    if (upstreamSlotPath) result.upstreamPortSlotPath = upstreamSlotPath;
    // The count has to be read before the next line moves the vector away, because afterwards the
    // parameter's size can no longer be relied on.
    result.portCount = static_cast<std::int32_t>(ports.size());
    result.ports = std::move(ports);
    return result;
}

// A card T with one port; behind it a box B with two ports (the second without slot path or
// bus), a device D on B's first port and a device E that names no port it hangs on.
std::vector<sDevice> smallDevices() {
    // The tests address devices by their position in this vector: T is 0, B is 1, D is 2 and E is
    // 3. Inserting or reordering entries changes the expected values of nearly every test on this
    // forest. E asks for MR00:99, which no port here has, so it stays a root although it names a
    // path.
    return {
        device(0x010000, "T", nullptr, {port(0, "1", "MR00:00", 1, 0x03)}),
        device(0x030000, "B", "MR00:00",
               {port(0, "1", "MR00:00,00", 4, 0x05), port(1, "2", nullptr, 4)}),
        device(0x050000, "TPort1Dev1", "MR00:00,00", {}),
        device(0x070000, "E", "MR00:99", {}),
    };
}

cDeviceForest smallForest() { return cDeviceForest(smallDevices()); }

// The small forest with what -v shows: B's terminal and lanes per label, D of a category that
// has no name, and the values only -vv shows.
cDeviceForest detailedForest() {
    // Works on a copy of the plain devices and changes only 1 (B) and 2 (D), so that T and E still
    // show how missing values look.
    std::vector<sDevice> devices = smallDevices();
    devices[1].terminalDeviceName = "B";
    devices[1].terminalPortName = "1";
    devices[1].upstreamDeviceName = "TPort1Dev1";
    devices[1].upstreamPortName = "1";
    devices[1].linkWidthPerLabel = 4;
    devices[1].pciBusNumber = 0x03;
    devices[1].value09 = 9;
    // Width 4 of 4 is full, but the link parameter 2 stands for 5 GT/s and the maximum generation
    // 3 for 8 GT/s. The port therefore reads "x4, 5 of 8 GT/s, degraded", and it is the speed
    // alone that degrades it. Port 2 of the same box gets none of these values and stays at "x4".
    devices[1].ports[0].maxLinkWidth = 4;
    devices[1].ports[0].linkParam = 2;
    devices[1].ports[0].maxLinkGeneration = 3;
    // A number without a name makes the views fall back to "category 2", and makes the JSON give
    // null for the name while keeping the number.
    devices[2].category = 2;
    return cDeviceForest(devices);
}

TEST(QorlsForest, LinksDevicesToThePortOfTheirUpstreamSlotPath) {
    const cDeviceForest forest = smallForest();
    // T is a root because it has no upstream path, E because its path matches no port. Roots come
    // in the order of the input.
    EXPECT_EQ(forest.roots(), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(forest.childrenOn(0, 0), (std::vector<std::size_t>{1}));
    EXPECT_EQ(forest.childrenOn(1, 0), (std::vector<std::size_t>{2}));
    // B's second port has no slot path, so no device can name it; D went to the first port through
    // MR00:00,00.
    EXPECT_TRUE(forest.childrenOn(1, 1).empty());
    // 99 is no index of this forest, so an empty optional shows up as an ordinary mismatch.
    EXPECT_EQ(forest.parentOf(2).value_or(99), 1u);
    // The subtree includes the device it starts from, followed by what hangs below it.
    EXPECT_EQ(forest.subtree(1), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(forest.find(0x050000).value_or(99), 2u);
    // The handle must match exactly: one that differs in the lowest bit finds nothing rather than
    // the nearest device.
    EXPECT_FALSE(forest.find(0x050001).has_value());
}

TEST(QorlsForest, RefusesALinkThatWouldCloseALoop) {
    // Each names the other's port: the first link is made, the second would close the loop.
    const cDeviceForest pair({
        device(0x010000, "A", "MR00:02", {port(0, "1", "MR00:01", 1)}),
        device(0x020000, "B", "MR00:01", {port(0, "1", "MR00:02", 1)}),
    });
    // A is linked first and hangs on B's port MR00:02. Linking B to A's port MR00:01 would then
    // make B its own ancestor, so that link is dropped and B stays the root. Without the refusal
    // neither would be a root, both would vanish from the tree, and a walk along parents or
    // children would not end.
    EXPECT_EQ(pair.roots(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(pair.parentOf(0).value_or(99), 1u);
    // The shortest loop is a device that names its own port; it is refused in the same way and the
    // device stays a root.
    const cDeviceForest self({device(0x010000, "A", "MR00:01", {port(0, "1", "MR00:01", 1)})});
    EXPECT_EQ(self.roots(), (std::vector<std::size_t>{0}));
}

// For the tree, `shown` holds the devices to start drawing from, and each brings its subtree
// along: {1} also draws D, which is not in the list. The list, records and DOT output take `shown`
// as exactly the devices to print.
std::string treeOf(const cDeviceForest& forest, const std::vector<std::size_t>& shown,
                   const qorls::sViewOptions& options) {
    std::ostringstream out;
    qorls::writeTree(out, forest, shown, options);
    return out.str();
}

TEST(QorlsViews, DrawsTheTreeWithBoxDrawingOrAsciiCharacters) {
    const cDeviceForest forest = smallForest();
    // B's first port has a sibling below it, so a vertical line runs past D down to port 2. T's
    // only port is the last one, so what hangs below it is indented with blanks instead.
    EXPECT_EQ(treeOf(forest, forest.roots(), boxDrawing),
              "01:00.0 T: Model T (SwitchboxQor)\n"
              "\u2514\u2500 port 1 (bus 03): x1\n"
              "   \u2514\u2500 03:00.0 B: Model B (SwitchboxQor)\n"
              "      \u251c\u2500 port 1 (bus 05): x4\n"
              "      \u2502  \u2514\u2500 05:00.0 TPort1Dev1: Model TPort1Dev1 (SwitchboxQor)\n"
              "      \u2514\u2500 port 2: x4\n"
              "07:00.0 E: Model E (SwitchboxQor)\n");
    // A device that is drawn first stands at the left edge without a connector, even if it has a
    // parent in the forest; T is not mentioned.
    EXPECT_EQ(treeOf(forest, {1}, {}),
              "03:00.0 B: Model B (SwitchboxQor)\n"
              "+- port 1 (bus 05): x4\n"
              "|  \\- 05:00.0 TPort1Dev1: Model TPort1Dev1 (SwitchboxQor)\n"
              "\\- port 2: x4\n");
}

// Lines of `whole` that are also in `part`, in their order.
std::string linesAlsoIn(const std::string& whole, const std::string& part) {
    // getline drops the line end, so it is put back before the search. It makes a line count only
    // where it also ends in `part`: one that goes on with more text there is no match.
    std::istringstream lines(whole);
    std::string line, kept;
    while (std::getline(lines, line))
        if (part.find(line + "\n") != std::string::npos) kept += line + "\n";
    return kept;
}

TEST(QorlsViews, EachVerbosityOfTheTreeAddsDetail) {
    const cDeviceForest forest = detailedForest();
    const std::string plain = treeOf(forest, {1}, verbosity(0));
    // Two groups of text depend on set values: ", x4 per label" appears for B but not for D, which
    // has no such value, and the speed appears for port 1 but not for port 2.
    EXPECT_EQ(plain,
              "03:00.0 B: Model B (SwitchboxQor, x4 per label)\n"
              "+- port 1 (bus 05): x4, 5 of 8 GT/s, degraded\n"
              "|  \\- 05:00.0 TPort1Dev1: Model TPort1Dev1 (category 2)\n"
              "\\- port 2: x4\n");
    const std::string detailed = treeOf(forest, {1}, verbosity(1));
    // Level 1 appends to the existing lines and adds none. Port 2 has no slot path, so its line is
    // the same as before rather than ending in a placeholder.
    EXPECT_EQ(detailed,
              "03:00.0 B: Model B (SwitchboxQor, x4 per label); terminal B port 1\n"
              "+- port 1 (bus 05): x4, 5 of 8 GT/s, degraded; slot path MR00:00,00\n"
              "|  \\- 05:00.0 TPort1Dev1: Model TPort1Dev1 (category 2)\n"
              "\\- port 2: x4\n");
    // -vv keeps the lines of -v and puts every fact below its device or port, the tree's lines
    // drawn on through them.
    const std::string full = treeOf(forest, {1}, verbosity(2));
    // If a line of the -v tree were missing, altered or out of order at -vv, the filtered text
    // would differ from `detailed`. This one comparison therefore checks content and order, while
    // the extra fact lines are ignored.
    EXPECT_EQ(linesAlsoIn(full, detailed), detailed) << full;
    // The prefix of each fact depends on what follows in the tree. B's facts carry a "|" because
    // its ports come below, those of port 1 carry a second one because D hangs on it, and those of
    // port 2, the last branch, are indented with blanks only. B still names 01:00.0 as its parent
    // although T is not drawn, because the parent comes from the forest and not from the
    // selection.
    for (const char* line : {
             "|    Category: SwitchboxQor (12)\n",
             "|    Name in upstream chain: TPort1Dev1\n",
             "|    Hangs on device: 01:00.0\n",
             "|    PCI bus: 03 (3)\n",
             "|    Device value 09: 9\n",
             "|  |    Bus behind it: 05 (5)\n",
             "|  |    Speed in GT/s: 5 (2)\n",
             "|  |    Slot path: MR00:00,00\n",
             "|       Category: category 2 (2)\n",
             "|       Hangs on device: 03:00.0\n",
             "     Label: 2\n",
             "     Bus behind it: -\n",
         })
        EXPECT_NE(full.find(line), std::string::npos) << line << "in:\n" << full;
    // The facts start directly below the line of their port, with the label first.
    const std::string last = "\\- port 2: x4\n     Label: 2\n";
    EXPECT_NE(full.find(last), std::string::npos) << full;
    // 18 is the length of the expected text with its line end: five blanks, "Slot path:", a blank,
    // a dash and the newline. The slot path is thus the last fact of the last port, and at this
    // level a missing value is shown as a dash.
    EXPECT_EQ(full.substr(full.size() - 18), "     Slot path: -\n") << full;
    // Nothing raw at verbosity 0: no slot path, no category number.
    for (const char* raw : {"MR00", "12", "(2)"}) EXPECT_EQ(plain.find(raw), std::string::npos);
}

std::string listOf(const cDeviceForest& forest, const std::vector<std::size_t>& shown,
                   const qorls::sViewOptions& options) {
    std::ostringstream out;
    qorls::writeList(out, forest, shown, options);
    return out.str();
}

// The columns at which each line's entries start, counted in characters as a terminal shows
// them: an entry ends at two spaces.
std::vector<std::size_t> columnStarts(const std::string& line) {
    // The braces make a vector with the single element 0, the column of the first entry;
    // parentheses would make an empty vector.
    std::vector<std::size_t> starts{0};
    std::size_t column = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and take no column of their own,
        // so a two-byte character such as "ü" counts once.
        if ((static_cast<unsigned char>(line[at]) & 0xC0u) == 0x80u) continue;
        ++column;
        // An entry starts at a character that isn't a blank and has two blanks before it, so the
        // single blank in "Model T" doesn't split the entry. The column was already counted up for
        // this character, hence the minus 1: in "AB  C" the C is the fifth character and starts at
        // column 4.
        if (at >= 2 && line[at - 1] == ' ' && line[at - 2] == ' ' && line[at] != ' ')
            starts.push_back(column - 1);
    }
    return starts;
}

TEST(QorlsViews, ListsOneLinePerDeviceWithColumnsThatFitTheEscapedTexts) {
    std::vector<sDevice> devices;
    for (const zuqorTest::sHostileText& text : zuqorTest::hostileTexts()) {
        // Each device gets the next bus number, 01, 02 and so on, because size() is read before
        // the new device is added. That keeps the handles distinct.
        devices.push_back(device(0x010000 + static_cast<std::int32_t>(devices.size()) * 0x10000,
                                 text.bytes.c_str(), nullptr, {}));
        // The "ü" on both sides takes two bytes but one column. If the widths were measured in
        // bytes, the columns after the model would shift against the heading.
        devices.back().modelName = "M\xC3\xBC" + text.bytes + "\xC3\xBC";
    }
    std::vector<std::size_t> shown(devices.size());
    for (std::size_t index = 0; index < shown.size(); ++index) shown[index] = index;
    const std::string list = listOf(cDeviceForest(devices), shown, {});
    // One more line than devices, for the heading. A text whose line end got through unescaped
    // would raise this count.
    EXPECT_EQ(zuqorTest::lineCount(list), devices.size() + 1) << list;
    EXPECT_EQ(zuqorTest::unsafeIn(list), "") << list;
    std::istringstream lines(list);
    std::string heading, line;
    std::getline(lines, heading);
    for (const zuqorTest::sHostileText& text : zuqorTest::hostileTexts()) {
        ASSERT_TRUE(std::getline(lines, line));
        // The blanks on both sides make sure that the escaped text is the complete entry and not
        // part of a longer one.
        EXPECT_NE(line.find("  " + text.shown + "  "), std::string::npos)
            << text.what << ": " << line;
        // Equal starts need an entry in each column of each row, which is why missing values are
        // printed as "-" instead of being left blank.
        EXPECT_EQ(columnStarts(line), columnStarts(heading)) << text.what << ": " << line;
    }
}

TEST(QorlsViews, ListsAlignedColumnsWithOrWithoutHeadings) {
    const cDeviceForest forest = detailedForest();
    // Here `shown` picks the rows: D is listed without B, the device it hangs on, and B is still
    // named in the UPSTREAM column.
    EXPECT_EQ(listOf(forest, {0, 2}, {}),
              "ADDRESS  NAME        MODEL             CATEGORY      DEPTH  UPSTREAM  PORTS\n"
              "01:00.0  T           Model T           SwitchboxQor  -      -         1\n"
              "05:00.0  TPort1Dev1  Model TPort1Dev1  category 2    -      B port -  0\n");
    // The columns then fit the values alone.
    qorls::sViewOptions noHeadings;
    // The DEPTH column shows the effect: with the heading it is five characters wide, without it
    // only one for the dash. CATEGORY keeps its width, because "SwitchboxQor" is longer than its
    // heading.
    noHeadings.headings = false;
    EXPECT_EQ(listOf(forest, {0, 2}, noHeadings),
              "01:00.0  T           Model T           SwitchboxQor  -  -         1\n"
              "05:00.0  TPort1Dev1  Model TPort1Dev1  category 2    -  B port -  0\n");
}

TEST(QorlsViews, TheVerboseListHasOneBlockPerDeviceAndRawValuesFromTheSecondV) {
    const cDeviceForest forest = detailedForest();
    // The values start 28 characters after the tab, two past the longest label, "Lanes per
    // connector label:". An empty line separates the blocks and none follows the last one. Missing
    // device values are shown as "-", but a port line just leaves out what it lacks: port 2 has no
    // bus, no speed and no devices after a semicolon.
    EXPECT_EQ(listOf(forest, {1, 3}, verbosity(1)),
              "03:00.0 B\n"
              "\tAddress:                    03:00.0\n"
              "\tName:                       B\n"
              "\tModel:                      Model B\n"
              "\tCategory:                   SwitchboxQor\n"
              "\tTerminal device:            B\n"
              "\tTerminal port:              1\n"
              "\tName in upstream chain:     TPort1Dev1\n"
              "\tHangs on device:            01:00.0\n"
              "\tHangs on port:              1\n"
              "\tDepth in chain:             -\n"
              "\tLanes per connector label:  4\n"
              "\tPCI bus:                    03\n"
              "\tPCI device:                 -\n"
              "\tPCI function:               -\n"
              "\tDownstream ports:           2\n"
              "\tPort 1 (bus 05):            x4, 5 of 8 GT/s, degraded; 05:00.0\n"
              "\tPort 2:                     x4\n"
              "\n"
              "07:00.0 E\n"
              "\tAddress:                    07:00.0\n"
              "\tName:                       E\n"
              "\tModel:                      Model E\n"
              "\tCategory:                   SwitchboxQor\n"
              "\tTerminal device:            -\n"
              "\tTerminal port:              -\n"
              "\tName in upstream chain:     -\n"
              "\tHangs on device:            -\n"
              "\tHangs on port:              -\n"
              "\tDepth in chain:             -\n"
              "\tLanes per connector label:  -\n"
              "\tPCI bus:                    -\n"
              "\tPCI device:                 -\n"
              "\tPCI function:               -\n"
              "\tDownstream ports:           0\n");
    const std::string full = listOf(forest, {1}, verbosity(2));
    // The second -v adds the raw value in parentheses after the readable one: 0x030000 is 196608,
    // and bus 05 is 5. The last entry is a single string made of adjacent literals, so it also
    // checks that the port's facts follow its line directly and in this order.
    for (const char* line : {
             "\tAddress:                    03:00.0 (196608)\n",
             "\tCategory:                   SwitchboxQor (12)\n",
             "\tHangs on port:              1 (MR00:00)\n",
             "\tDevice value 09:            9\n",
             "\tDevice value 0A:            -\n",
             "\tPort 1 (bus 05):            x4, 5 of 8 GT/s, degraded; 05:00.0\n"
             "\t\tLabel:                      1\n"
             "\t\tBus behind it:              05 (5)\n"
             "\t\tLink:                       x4, 5 of 8 GT/s, degraded\n"
             "\t\tLink state:                 degraded\n"
             "\t\tLanes:                      4\n"
             "\t\tMost lanes:                 4\n"
             "\t\tSpeed in GT/s:              5 (2)\n"
             "\t\tFastest speed in GT/s:      8 (3)\n"
             "\t\tDevices on it:              05:00.0\n"
             "\t\tSlot path:                  MR00:00,00\n",
         })
        EXPECT_NE(full.find(line), std::string::npos) << line << "in:\n" << full;
}

TEST(QorlsLink, SaysHowThePortTrainedAgainstItsMaximum) {
    // Two empty optionals of different types: `none` fills the integer inputs of the table and
    // `unknown` the expected speeds.
    const std::optional<std::int32_t> none;
    const std::optional<double> unknown;
    using qorls::eLinkState;
    // Two kinds of missing width must be kept apart. No width with a known maximum means that the
    // link is down; no width and no maximum means that nothing is known, so no text is given. A
    // width of 0 is down in either case. The text names the maximum only for the part that falls
    // short of it: 2 of 4 lanes at generation 2 of 3 gives "x2 of x4, 5 of 8 GT/s, degraded",
    // while 4 of 4 lanes at the same speeds starts with just "x4".
    const struct {
        std::optional<std::int32_t> width, maxWidth, param, maxGeneration;
        const char* text;  // null: nothing is shown
        eLinkState state;
        std::optional<double> speed, maxSpeed;
    } cases[] = {
        {4, 4, 3, 3, "x4, 8 GT/s", eLinkState::up, 8.0, 8.0},
        {4, none, none, none, "x4", eLinkState::up, unknown, unknown},
        {1, 4, none, none, "x1 of x4, degraded", eLinkState::degraded, unknown, unknown},
        {2, 16, none, none, "x2 of x16, degraded", eLinkState::degraded, unknown, unknown},
        {4, 4, 1, 3, "x4, 2.5 of 8 GT/s, degraded", eLinkState::degraded, 2.5, 8.0},
        {2, 4, 2, 3, "x2 of x4, 5 of 8 GT/s, degraded", eLinkState::degraded, 5.0, 8.0},
        {4, 4, 6, 6, "x4, 64 GT/s", eLinkState::up, 64.0, 64.0},
        // Faster or wider than the maximum is not degraded.
        {4, 4, 4, 3, "x4, 16 GT/s", eLinkState::up, 16.0, 8.0},
        {8, 4, none, none, "x8", eLinkState::up, unknown, unknown},
        // Without a maximum generation the link parameter may mean anything: no speed.
        {4, 4, 3, none, "x4", eLinkState::up, unknown, unknown},
        // A number that is no generation gives no speed.
        {4, 4, 7, 3, "x4", eLinkState::up, unknown, 8.0},
        {4, 4, 0, 3, "x4", eLinkState::up, unknown, 8.0},
        {4, 4, 3, 9, "x4", eLinkState::up, unknown, unknown},
        // A link that is down has no speed, whatever the parameter says.
        {none, 4, 1, 3, "no link", eLinkState::down, unknown, 8.0},
        {0, 4, 1, 3, "no link", eLinkState::down, unknown, 8.0},
        {0, none, none, none, "no link", eLinkState::down, unknown, unknown},
        {none, none, 3, 3, nullptr, eLinkState::unknown, unknown, 8.0},
        {none, none, none, none, nullptr, eLinkState::unknown, unknown, unknown},
    };
    for (const auto& c : cases) {
        sPort port;
        port.linkWidth = c.width;
        port.maxLinkWidth = c.maxWidth;
        port.linkParam = c.param;
        port.maxLinkGeneration = c.maxGeneration;
        // The trace lasts until the end of this pass of the loop and names the row in any failure
        // below; -1 stands for a missing value.
        SCOPED_TRACE(::testing::Message()
                     << "x" << c.width.value_or(-1) << " of x" << c.maxWidth.value_or(-1)
                     << ", generation " << c.param.value_or(-1) << " of "
                     << c.maxGeneration.value_or(-1));
        // An empty result and a null expectation are both turned into "(none)", so "no text" can
        // be compared like any other text.
        EXPECT_EQ(qorls::linkText(port).value_or("(none)"), c.text ? c.text : "(none)");
        EXPECT_EQ(qorls::linkState(port), c.state);
        // Optionals are equal if both are empty or both hold the same value. Comparing the doubles
        // exactly is fine here, because 2.5 and the whole numbers of the table have exact binary
        // forms.
        EXPECT_EQ(qorls::linkSpeed(port), c.speed);
        EXPECT_EQ(qorls::maxLinkSpeed(port), c.maxSpeed);
    }
    // The texts of every generation's speed, which a locale's decimal comma must not change.
    const std::pair<std::int32_t, const char*> speeds[] = {{1, "2.5"}, {2, "5"},  {3, "8"},
                                                           {4, "16"},  {5, "32"}, {6, "64"}};
    // Whole speeds are written without decimals, "5" and not "5.0". A generation without a speed
    // would go in as 0 and fail to match.
    for (const auto& [generation, text] : speeds)
        EXPECT_EQ(qorls::speedText(qorls::generationSpeed(generation).value_or(0)), text);
    EXPECT_EQ(qorls::linkStateName(eLinkState::degraded).value_or(""), "degraded");
    // The unknown state has no name, which fits the null that the JSON gives for it.
    EXPECT_FALSE(qorls::linkStateName(eLinkState::unknown).has_value());
}

// A box whose ports show a link at its maximum, one that is down and one that trained below it.
cDeviceForest boxWithPortLinks() {
    // Bus 0x1a is there to show that bus numbers are printed in hexadecimal with small letters.
    std::vector<sPort> ports = {port(0, "1", "MR00:00", 4, 0x04), port(1, "2", "MR00:08", 4, 0x05),
                                port(2, "3", "MR00:10", 2, 0x1a)};
    // Only the current width is taken away. Since the loop below gives this port a maximum width,
    // it counts as down and not as unknown.
    ports[1].linkWidth.reset();
    // All three ports get generation 3 of 3, so port 3 is degraded by its width alone (2 of 4).
    // The port that is down gets a link parameter as well, to show that no speed is derived from
    // it.
    for (sPort& each : ports) {
        each.maxLinkWidth = 4;
        each.maxLinkGeneration = 3;
        each.linkParam = 3;
    }
    return cDeviceForest({device(0x030000, "B", nullptr, ports)});
}

TEST(QorlsViews, TreeAndVerboseListShowLinksThatAreDownOrDegraded) {
    const cDeviceForest forest = boxWithPortLinks();
    // Port 3 reads "x2 of x4, 8 GT/s": the speed has no "of" part, because it reaches its maximum.
    EXPECT_EQ(treeOf(forest, forest.roots(), {}),
              "03:00.0 B: Model B (SwitchboxQor)\n"
              "+- port 1 (bus 04): x4, 8 GT/s\n"
              "+- port 2 (bus 05): no link\n"
              "\\- port 3 (bus 1a): x2 of x4, 8 GT/s, degraded\n");
    const std::string text = listOf(forest, {0}, verbosity(1));
    for (const char* line :
         {"\tPort 1 (bus 04):            x4, 8 GT/s\n", "\tPort 2 (bus 05):            no link\n",
          "\tPort 3 (bus 1a):            x2 of x4, 8 GT/s, degraded\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
}

// Parses the written text back into one map from key to value per device, so the tests below check
// what a reader of the records gets and not how the lines are laid out.
std::vector<zuqorTest::tRecord> recordsOf(const cDeviceForest& forest,
                                          const std::vector<std::size_t>& shown, int level) {
    std::ostringstream out;
    qorls::writeRecords(out, forest, shown, verbosity(level));
    return zuqorTest::parseRecords(out.str());
}

TEST(QorlsViews, RecordsGiveEachValueOnceUnderItsKeyAndLeaveMissingOnesOut) {
    const cDeviceForest forest = detailedForest();
    const std::vector<zuqorTest::tRecord> records = recordsOf(forest, {0, 1, 2}, 0);
    // The records are accessed by index below, so the test has to stop here if the count is wrong.
    ASSERT_EQ(records.size(), 3u);
    // Compared as a whole, so a key too many fails just as a missing one does: T has no parent,
    // depth or terminal, and none of these may appear. The number in a key is the port's index
    // from 0, not its label, which is why Port0Label is "1".
    const zuqorTest::tRecord card = {
        {"Address", "01:00.0"},
        {"Name", "T"},
        {"Model", "Model T"},
        {"Category", "SwitchboxQor"},
        {"Ports", "1"},
        {"Port0Label", "1"},
        {"Port0Bus", "03"},
        {"Port0Link", "x1"},
        {"Port0LinkState", "up"},
        {"Port0Width", "1"},
        {"Port0Devices", "03:00.0"},
    };
    EXPECT_EQ(records[0], card);
    const zuqorTest::tRecord& box = records[1];
    const std::pair<const char*, const char*> values[] = {
        {"Parent", "01:00.0"},
        {"ParentPort", "1"},
        {"ChainName", "TPort1Dev1"},
        {"Terminal", "B"},
        {"TerminalPort", "1"},
        {"LanesPerLabel", "4"},
        {"PciBus", "03"},
        {"Port0Bus", "05"},
        {"Port0Link", "x4, 5 of 8 GT/s, degraded"},
        {"Port0LinkState", "degraded"},
        {"Port0Speed", "5"},
        {"Port0MaxSpeed", "8"},
        {"Port0MaxWidth", "4"},
        {"Port1Label", "2"},
        {"Port1Link", "x4"},
    };
    for (const auto& [key, value] : values) {
        const auto found = box.find(key);
        // The iterator is dereferenced on the next line, so a missing key has to end the test.
        ASSERT_NE(found, box.end()) << key;
        EXPECT_EQ(found->second, value) << key;
    }
    // Missing values and the raw ones are left out without -v.
    for (const char* key : {"Port1Bus", "Port1Devices", "Depth", "Port0SlotPath", "CategoryNumber",
                            "DeviceValue09", "Handle"})
        EXPECT_EQ(box.count(key), 0u) << key;
    EXPECT_EQ(records[2].at("Category"), "category 2");

    // Records give the raw values from the first -v on, while the list waits for the second. The
    // record is copied out of the temporary vector, and at() throws if there is none.
    const zuqorTest::tRecord raw = recordsOf(forest, {1}, 1).at(0);
    // The raw values stand under keys of their own beside the readable ones: PciBus stays "03" in
    // hexadecimal while PciBusNumber is "3" in decimal, and Category keeps its name next to
    // CategoryNumber.
    const std::pair<const char*, const char*> rawValues[] = {
        {"Handle", "196608"},
        {"CategoryNumber", "12"},
        {"PciBusNumber", "3"},
        {"DeviceValue09", "9"},
        {"ParentPortSlotPath", "MR00:00"},
        {"Port0SlotPath", "MR00:00,00"},
        {"Port0SecondaryBus", "5"},
        {"Port0LinkParam", "2"},
        {"Port0MaxLinkGeneration", "3"},
        {"Category", "SwitchboxQor"},
    };
    for (const auto& [key, value] : rawValues) {
        const auto found = raw.find(key);
        ASSERT_NE(found, raw.end()) << key;
        EXPECT_EQ(found->second, value) << key;
    }
    // Even with raw values asked for, one that is missing is left out rather than written as a
    // dash.
    EXPECT_EQ(raw.count("DeviceValue0A"), 0u);
}

TEST(QorlsViews, RecordsKeepAPluginsLineEndsAndTabsOutOfTheirKeysAndEscapeTheRest) {
    // Written out unchanged, this name would end its line and begin another that looks like a
    // genuine Name entry.
    std::vector<sDevice> devices = {device(0x010000, "A\nName:\tforged", nullptr, {})};
    devices[0].modelName = "tab\tand\r\nend";
    // The hostile text is used as a port label here, so a value from a port goes through the same
    // check as those of a device. The vector already holds one device, so the handles start at
    // 0x030000 and don't clash with the first.
    for (const zuqorTest::sHostileText& text : zuqorTest::hostileTexts())
        devices.push_back(device(0x020000 + static_cast<std::int32_t>(devices.size()) * 0x10000,
                                 "D", nullptr, {port(0, text.bytes.c_str(), nullptr, 1)}));
    std::vector<std::size_t> shown(devices.size());
    for (std::size_t index = 0; index < shown.size(); ++index) shown[index] = index;
    const cDeviceForest forest(devices);
    std::ostringstream out;
    qorls::writeRecords(out, forest, shown, verbosity(0));
    std::string withoutSeparators = out.str();
    // The tab between key and value belongs to the format, so it is replaced before the check; a
    // tab anywhere else stays and is still seen. The search goes on from the place just changed,
    // which no longer matches, so the loop ends.
    for (std::size_t at = 0; (at = withoutSeparators.find(":\t", at)) != std::string::npos;)
        withoutSeparators.replace(at, 2, ": ");
    EXPECT_EQ(zuqorTest::unsafeIn(withoutSeparators), "") << out.str();

    const std::vector<zuqorTest::tRecord> records = recordsOf(forest, shown, 0);
    ASSERT_EQ(records.size(), devices.size());
    // Each line end or tab becomes one blank, so the forged entry stays part of the name. In the
    // model below, "\r\n" gives two blanks, one for each character.
    EXPECT_EQ(records[0].at("Name"), "A Name: forged");
    EXPECT_EQ(records[0].at("Model"), "tab and  end");
    for (std::size_t index = 1; index < records.size(); ++index) {
        // Record 0 belongs to the forged name, so the hostile texts are shifted by one.
        const zuqorTest::sHostileText& text = zuqorTest::hostileTexts()[index - 1];
        EXPECT_EQ(records[index].at("Port0Label"), text.recorded) << text.what;
        // A label that broke out of its line would add a key to its record or lose one, so all
        // these records must have as many keys as the first.
        EXPECT_EQ(records[index].size(), records[1].size()) << text.what;
    }
}

// parse throws on malformed text, so each test that uses this helper also checks that the output
// is valid JSON.
nlohmann::json jsonOf(const cDeviceForest& forest, const std::vector<std::size_t>& shown,
                      const qorls::sViewOptions& options = {}) {
    std::ostringstream out;
    qorls::writeJson(out, forest, shown, options);
    return nlohmann::json::parse(out.str());
}

TEST(QorlsViews, JsonHasEveryKeyWithNullForMissingValues) {
    const cDeviceForest forest = smallForest();
    const nlohmann::json document = jsonOf(forest, {1});
    EXPECT_EQ(document.at("formatVersion"), 2);
    ASSERT_EQ(document.at("devices").size(), 1u);
    // The two checks before make this plain indexing possible: on a const document, operator[]
    // must not be used with a key or position that doesn't exist.
    const nlohmann::json& box = document["devices"][0];
    EXPECT_EQ(box.at("address"), "03:00.0");
    EXPECT_EQ(box.at("parent"), "01:00.0");
    EXPECT_TRUE(box.at("depth").is_null());
    EXPECT_TRUE(box.at("terminalDeviceName").is_null());
    EXPECT_EQ(box.at("downstreamPortCount"), 2);
    // Unlike the records, which leave a missing value out, the JSON keeps the key and gives null.
    EXPECT_TRUE(box.at("downstreamPorts")[1].at("slotPath").is_null());
    EXPECT_EQ(box.at("downstreamPorts")[1].at("linkWidth"), 4);
    EXPECT_TRUE(box.at("downstreamPorts")[1].at("linkParam").is_null());
    EXPECT_TRUE(box.at("downstreamPorts")[1].at("maxLinkWidth").is_null());
    EXPECT_TRUE(box.at("downstreamPorts")[1].at("maxLinkGeneration").is_null());
    EXPECT_TRUE(box.at("downstreamPorts")[1].at("secondaryBus").is_null());
    // Every key of version 1 is still there.
    for (const char* key : {"address",
                            "handle",
                            "parent",
                            "deviceName",
                            "modelName",
                            "terminalDeviceName",
                            "terminalPortName",
                            "upstreamDeviceName",
                            "upstreamPortName",
                            "upstreamPortSlotPath",
                            "pciBusNumber",
                            "pciDeviceNumber",
                            "pciFunctionNumber",
                            "deviceCategory",
                            "depth",
                            "linkWidthPerLabel",
                            "deviceValue09",
                            "deviceValue0A",
                            "downstreamPortCount",
                            "downstreamPorts"})
        EXPECT_TRUE(box.contains(key)) << key;
    // contains is also true for a key whose value is null, so this checks only that the key is
    // present.
    for (const char* key : {"index", "name", "slotPath", "linkWidth", "linkParam", "maxLinkWidth",
                            "maxLinkGeneration", "secondaryBus"})
        EXPECT_TRUE(box["downstreamPorts"][0].contains(key)) << key;
}

TEST(QorlsViews, JsonVersion2SaysWhatTheViewsShow) {
    const nlohmann::json devices = jsonOf(detailedForest(), {0, 1, 2})["devices"];
    EXPECT_TRUE(devices[0].at("parentPort").is_null());
    // The index counts from 0 and the name is the label, so T's first port is index 0 with the
    // name "1".
    EXPECT_EQ(devices[1].at("parentPort"), nlohmann::json({{"index", 0}, {"name", "1"}}));
    EXPECT_EQ(devices[1].at("categoryName"), "SwitchboxQor");
    EXPECT_TRUE(devices[2].at("categoryName").is_null());
    EXPECT_EQ(devices[2].at("deviceCategory"), 2);
    EXPECT_EQ(devices[2].at("parentPort").at("name"), "1");

    const nlohmann::json& ports = devices[1].at("downstreamPorts");
    // The devices on a port are an array of addresses, and a port with nothing on it gives an
    // empty array, not null.
    EXPECT_EQ(ports[0].at("devices"), nlohmann::json::array({"05:00.0"}));
    EXPECT_EQ(ports[1].at("devices"), nlohmann::json::array());
    EXPECT_EQ(ports[0].at("linkState"), "degraded");
    EXPECT_EQ(ports[0].at("linkSpeed"), 5.0);
    EXPECT_EQ(ports[0].at("maxLinkSpeed"), 8.0);
    EXPECT_EQ(ports[0].at("link"), "x4, 5 of 8 GT/s, degraded");
    EXPECT_EQ(ports[1].at("linkState"), "up");
    // Port 2 has a width but neither link parameter nor maximum generation, so it is up and both
    // of its speeds are null.
    EXPECT_TRUE(ports[1].at("linkSpeed").is_null());
    EXPECT_TRUE(ports[1].at("maxLinkSpeed").is_null());

    const nlohmann::json links = jsonOf(boxWithPortLinks(), {0})["devices"][0]["downstreamPorts"];
    EXPECT_EQ(links[0].at("linkSpeed"), 8.0);
    EXPECT_EQ(links[1].at("linkState"), "down");
    EXPECT_EQ(links[1].at("link"), "no link");
    // The link parameter of this port is set to 3, but a link that is down has no speed. The
    // maximum width stays, because it doesn't depend on the link being up.
    EXPECT_TRUE(links[1].at("linkSpeed").is_null());
    EXPECT_TRUE(links[1].at("linkWidth").is_null());
    EXPECT_EQ(links[1].at("maxLinkWidth"), 4);
    EXPECT_EQ(links[2].at("linkState"), "degraded");

    // A port with no field set gives the unknown state, for which both the state and the text are
    // null.
    sPort unknown;
    const nlohmann::json none = jsonOf(cDeviceForest({device(0x010000, "A", nullptr, {unknown})}),
                                       {0})["devices"][0]["downstreamPorts"][0];
    EXPECT_TRUE(none.at("linkState").is_null());
    EXPECT_TRUE(none.at("link").is_null());
}

TEST(QorlsViews, ShortJsonIsTheSameDocumentOnOneLine) {
    const cDeviceForest forest = detailedForest();
    qorls::sViewOptions compact;
    compact.compactJson = true;
    std::ostringstream out;
    qorls::writeJson(out, forest, forest.roots(), compact);
    const std::string text = out.str();
    // Needed for the next check: for an empty text, size() - 1 wraps round to npos, which is also
    // what find returns, so the comparison would hold for no output at all.
    ASSERT_FALSE(text.empty());
    // The first line end is also the last character, which proves both that the document is on one
    // line and that the line is ended.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_EQ(nlohmann::json::parse(text), jsonOf(forest, forest.roots()));
}

TEST(QorlsHumanText, EscapesEachHostileText) {
    for (const zuqorTest::sHostileText& text : zuqorTest::hostileTexts())
        EXPECT_EQ(qorls::humanText(text.bytes), text.shown) << text.what;
}

TEST(QorlsHumanText, EscapesExactlyTheCharactersOfItsRanges) {
    // U+FFFD in UTF-8, the character put in place of bytes that can't be decoded.
    const std::string kReplacement = "\xEF\xBF\xBD";
    const struct {
        std::string bytes, shown;
    } cases[] = {
        {"QOR Box 1 ~!", "QOR Box 1 ~!"},
        {"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80",
         "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1F\x20", "\\x1f "},
        {"\x0B\x0C", "\\x0b\\x0c"},
        {"\\", "\\\\"},
        {"\\x41", "\\\\x41"},
        // C1: U+0080 to U+009F; U+00A0 (no-break space) is shown.
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"},
        // The bidirectional formatting characters, and their neighbours that are not.
        {"\xD8\x9C\xD8\x9B", "\\u061c\xD8\x9B"},
        {"\xE2\x80\x8D\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\x90",
         "\xE2\x80\x8D\\u200e\\u200f\xE2\x80\x90"},
        {"\xE2\x80\xA7\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAA\xE2\x80\xAE\xE2\x80\xAF",
         "\xE2\x80\xA7\\u2028\\u2029\\u202a\\u202e\xE2\x80\xAF"},
        {"\xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA9\xE2\x81\xAA",
         "\xE2\x81\xA5\\u2066\\u2069\xE2\x81\xAA"},
        // Bytes that are not UTF-8, as validUtf8 replaces them.
        {"\x80", kReplacement},
        {"\xC3", kReplacement},
        {"\xC0\xAF", kReplacement + kReplacement},
        {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"\xE2\x80"
         "\x1B",
         kReplacement + kReplacement + "\\e"},
    };
    for (const auto& c : cases) EXPECT_EQ(qorls::humanText(c.bytes), c.shown) << c.shown;
}

// Every code point in UTF-8, and every byte on its own, comes out as nothing that a terminal
// would obey or that breaks a line.
TEST(QorlsHumanText, LeavesNothingUnsafeOfAnyCharacterOrByte) {
    std::string every;
    for (char32_t character = 0; character <= 0x10FFFF; ++character) {
        // The surrogates are not characters and have no valid UTF-8 form.
        if (character >= 0xD800 && character <= 0xDFFF) continue;
        if (character < 0x80) {
            every += static_cast<char>(character);
        } else if (character < 0x800) {
            // Two bytes carry 5 and 6 bits: U+00FC gives 0xC0 | 3 = C3 and 0x80 | 0x3C = BC.
            every += static_cast<char>(0xC0 | (character >> 6));
            every += static_cast<char>(0x80 | (character & 0x3F));
        } else if (character < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC gives E2, 82 and AC.
            every += static_cast<char>(0xE0 | (character >> 12));
            every += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
            every += static_cast<char>(0x80 | (character & 0x3F));
        } else {
            // Four bytes carry 3, 6, 6 and 6 bits: U+1F600 gives F0, 9F, 98 and 80.
            every += static_cast<char>(0xF0 | (character >> 18));
            every += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
            every += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
            every += static_cast<char>(0x80 | (character & 0x3F));
        }
    }
    // The "x" after each byte keeps it alone; otherwise a lead byte could join with the next byte
    // into a valid character. The counter is an int because an 8-bit one could not pass 0xFF and
    // the loop would not end.
    for (int byte = 0x80; byte <= 0xFF; ++byte) every += {static_cast<char>(byte), 'x'};
    const std::string shown = qorls::humanText(every);
    EXPECT_EQ(zuqorTest::unsafeIn(shown), "");
    // Checked on its own because unsafeIn accepts line ends: the list test passes it a text of
    // many lines. Here the input contains a newline, which must come out escaped.
    EXPECT_EQ(shown.find('\n'), std::string::npos);
}

TEST(QorlsViews, DotQuotesTextsAndDrawsOnlyEdgesBetweenShownDevices) {
    cDeviceForest forest({
        device(0x010000, "Q\"1\\", nullptr, {port(0, "a\"b", "MR00:00", 1, 0x03)}),
        device(0x030000, "B", "MR00:00", {port(0, "1", "MR00:00,00", 4)}),
        device(0x050000, "C", "MR00:00,00", {}),
    });
    std::ostringstream out;
    // C hangs on B but isn't in the selection, so neither its node nor the edge from B may appear;
    // an edge alone would make Graphviz create a node for it.
    qorls::writeDot(out, forest, {0, 1}, {});
    // The nodes are identified by address, so two devices with the same name stay apart. In the
    // label the quote becomes \" and the backslash \\, and the \n after them is the line break of
    // DOT between name, model and address.
    EXPECT_EQ(out.str(),
              "digraph qorls {\n"
              "    node [shape=box];\n"
              "    \"01:00.0\" [label=\"Q\\\"1\\\\\\nModel Q\\\"1\\\\\\n01:00.0\"];\n"
              "    \"03:00.0\" [label=\"B\\nModel B\\n03:00.0\"];\n"
              "    \"01:00.0\" -> \"03:00.0\" [label=\"port a\\\"b (bus 03)\\nx1\"];\n"
              "}\n");
    // A line end of a text is a line break inside its label, not a line of the graph.
    std::ostringstream forged;
    qorls::writeDot(forged, cDeviceForest({device(0x010000, "A\"\n}\ndigraph x {", nullptr, {})}),
                    {0}, {});
    // The four lines are the opening, the node defaults, the one node and the closing brace. The
    // name holds two line ends and appears in the model too, so any that got through would raise
    // the count.
    EXPECT_EQ(zuqorTest::lineCount(forged.str()), 4u) << forged.str();
    EXPECT_NE(forged.str().find("A\\\"\\n}\\ndigraph x {"), std::string::npos) << forged.str();
}

}  // namespace
