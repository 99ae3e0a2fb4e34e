// qorls without the manager: the status table, how devices are linked, and
// the outputs of a small hand-made forest.
#include "cDeviceForest.h"
#include "portLink.h"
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

qorls::sViewOptions boxDrawingOptions() {
    qorls::sViewOptions options;
    options.boxDrawing = true;
    return options;
}
const qorls::sViewOptions boxDrawing = boxDrawingOptions();
const qorls::sViewOptions verbose1 = [] {
    qorls::sViewOptions options;
    options.verbosity = 1;
    return options;
}();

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
        {kQorManWarnInitOptions, "kQorManWarnInitOptions"},
    };
    for (const auto& testCase : cases) {
        const qorls::sStatusDescription description = qorls::describeStatus(testCase.code);
        EXPECT_STREQ(description.name, testCase.name);
        EXPECT_STRNE(description.meaning, "");
    }
    const std::string loadFailure =
        "status " + std::to_string(kZuPemoErrInvalidParameter) + " (zupemoerr_invalidParameter): ";
    EXPECT_EQ(qorls::formatStatus(kZuPemoErrInvalidParameter).rfind(loadFailure, 0), 0u);
    EXPECT_NE(qorls::formatStatus(kZuPemoErrInvalidParameter).find("libzupcibrd.so.1"),
              std::string::npos);
    // Codes outside the table still get a message, and no made-up name.
    EXPECT_EQ(qorls::formatStatus(-1234), "status -1234: an error that qorls does not know");
    EXPECT_EQ(qorls::formatStatus(77), "status 77: a warning that qorls does not know");
}

sPort port(std::int32_t index, const char* name, const char* slotPath, std::int32_t width) {
    sPort result;
    result.index = index;
    result.name = name;
    if (slotPath) result.slotPath = slotPath;
    result.linkWidth = width;
    return result;
}

sDevice device(std::int32_t handle, const char* name, const char* upstreamSlotPath,
               std::vector<sPort> ports) {
    sDevice result;
    result.handle = handle;
    result.deviceName = name;
    result.modelName = std::string("Model ") + name;
    result.category = 12;
    if (upstreamSlotPath) result.upstreamPortSlotPath = upstreamSlotPath;
    result.portCount = static_cast<std::int32_t>(ports.size());
    result.ports = std::move(ports);
    return result;
}

// A card T with one port; behind it a box B with two ports, a device D on B's first port and
// a device E that names no port it hangs on.
cDeviceForest smallForest() {
    return cDeviceForest({
        device(0x010000, "T", nullptr, {port(0, "1", "MR00:00", 1)}),
        device(0x030000, "B", "MR00:00", {port(0, "1", "MR00:00,00", 4), port(1, "2", nullptr, 4)}),
        device(0x050000, "TPort1Dev1", "MR00:00,00", {}),
        device(0x070000, "E", "MR00:99", {}),
    });
}

TEST(QorlsForest, LinksDevicesToThePortOfTheirUpstreamSlotPath) {
    const cDeviceForest forest = smallForest();
    EXPECT_EQ(forest.roots(), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(forest.childrenOn(0, 0), (std::vector<std::size_t>{1}));
    EXPECT_EQ(forest.childrenOn(1, 0), (std::vector<std::size_t>{2}));
    EXPECT_TRUE(forest.childrenOn(1, 1).empty());
    EXPECT_EQ(forest.parentOf(2).value_or(99), 1u);
    EXPECT_EQ(forest.subtree(1), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(forest.find(0x050000).value_or(99), 2u);
    EXPECT_FALSE(forest.find(0x050001).has_value());
}

TEST(QorlsForest, RefusesALinkThatWouldCloseALoop) {
    // Each names the other's port: the first link is made, the second would close the loop.
    const cDeviceForest pair({
        device(0x010000, "A", "MR00:02", {port(0, "1", "MR00:01", 1)}),
        device(0x020000, "B", "MR00:01", {port(0, "1", "MR00:02", 1)}),
    });
    EXPECT_EQ(pair.roots(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(pair.parentOf(0).value_or(99), 1u);
    const cDeviceForest self({device(0x010000, "A", "MR00:01", {port(0, "1", "MR00:01", 1)})});
    EXPECT_EQ(self.roots(), (std::vector<std::size_t>{0}));
}

TEST(QorlsViews, DrawsTheTreeWithBoxDrawingOrAsciiCharacters) {
    const cDeviceForest forest = smallForest();
    std::ostringstream boxes;
    qorls::writeTree(boxes, forest, forest.roots(), boxDrawing);
    EXPECT_EQ(boxes.str(),
              "01:00.0 T: Model T (SwitchboxQor)\n"
              "\u2514\u2500 port 1: MR00:00 x1\n"
              "   \u2514\u2500 03:00.0 B: Model B (SwitchboxQor)\n"
              "      \u251c\u2500 port 1: MR00:00,00 x4\n"
              "      \u2502  \u2514\u2500 05:00.0 TPort1Dev1: Model TPort1Dev1 (SwitchboxQor)\n"
              "      \u2514\u2500 port 2: - x4\n"
              "07:00.0 E: Model E (SwitchboxQor)\n");
    std::ostringstream ascii;
    qorls::writeTree(ascii, forest, {1}, {});
    EXPECT_EQ(ascii.str(),
              "03:00.0 B: Model B (SwitchboxQor)\n"
              "+- port 1: MR00:00,00 x4\n"
              "|  \\- 05:00.0 TPort1Dev1: Model TPort1Dev1 (SwitchboxQor)\n"
              "\\- port 2: - x4\n");
}

TEST(QorlsViews, ListsAlignedColumnsWithDashesForMissingValues) {
    const cDeviceForest forest = smallForest();
    std::ostringstream out;
    qorls::writeList(out, forest, {0, 2}, {});
    EXPECT_EQ(out.str(),
              "ADDRESS  NAME        MODEL             CATEGORY      DEPTH  UPSTREAM  PORTS\n"
              "01:00.0  T           Model T           SwitchboxQor  -      -         1\n"
              "05:00.0  TPort1Dev1  Model TPort1Dev1  SwitchboxQor  -      B port -  0\n");
}

TEST(QorlsLink, ComparesTheNegotiatedWidthWithTheMaximum) {
    const std::optional<std::int32_t> none;
    const struct {
        std::optional<std::int32_t> width, maximum;
        const char* text;  // null: nothing is shown
    } cases[] = {
        {4, 4, "x4"},
        {4, none, "x4"},
        {1, 4, "x1 of x4, degraded"},
        {2, 16, "x2 of x16, degraded"},
        {none, 4, "no link"},
        {0, 4, "no link"},
        {0, none, "x0"},
        {8, 4, "x8"},
        {none, none, nullptr},
    };
    for (const auto& c : cases) {
        sPort port;
        port.linkWidth = c.width;
        port.maxLinkWidth = c.maximum;
        const std::optional<std::string> text = qorls::linkText(port);
        EXPECT_EQ(text.value_or("(none)"), c.text ? c.text : "(none)")
            << c.width.value_or(-1) << " of " << c.maximum.value_or(-1);
    }
}

// A box whose ports show a link at its maximum, one that is down and one that trained below it.
cDeviceForest boxWithPortLinks() {
    std::vector<sPort> ports = {port(0, "1", "MR00:00", 4), port(1, "2", "MR00:08", 4),
                                port(2, "3", "MR00:10", 2)};
    ports[1].linkWidth.reset();
    for (sPort& each : ports) {
        each.maxLinkWidth = 4;
        each.maxLinkGeneration = 3;
    }
    ports[2].linkParam = 3;
    return cDeviceForest({device(0x030000, "B", nullptr, ports)});
}

TEST(QorlsViews, TreeAndVerboseShowLinksThatAreDownOrDegraded) {
    const cDeviceForest forest = boxWithPortLinks();
    std::ostringstream tree;
    qorls::writeTree(tree, forest, forest.roots(), {});
    EXPECT_EQ(tree.str(),
              "03:00.0 B: Model B (SwitchboxQor)\n"
              "+- port 1: MR00:00 x4\n"
              "+- port 2: MR00:08 no link\n"
              "\\- port 3: MR00:10 x2 of x4, degraded\n");
    std::ostringstream verbose;
    qorls::writeList(verbose, forest, {0}, verbose1);
    const std::string text = verbose.str();
    for (const char* line :
         {"\tDownstream port 0:        name 1, slot path MR00:00, link width 4, link parameter -, "
          "maximum link width 4, maximum link generation 3, secondary bus - (x4)\n",
          "\tDownstream port 1:        name 2, slot path MR00:08, link width -, link parameter -, "
          "maximum link width 4, maximum link generation 3, secondary bus - (no link)\n",
          "\tDownstream port 2:        name 3, slot path MR00:10, link width 2, link parameter 3, "
          "maximum link width 4, maximum link generation 3, secondary bus - (x2 of x4, "
          "degraded)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
}

TEST(QorlsViews, JsonHasEveryKeyWithNullForMissingValues) {
    const cDeviceForest forest = smallForest();
    std::ostringstream out;
    qorls::writeJson(out, forest, {1}, {});
    const nlohmann::json document = nlohmann::json::parse(out.str());
    ASSERT_EQ(document.at("devices").size(), 1u);
    const nlohmann::json& box = document["devices"][0];
    EXPECT_EQ(box.at("address"), "03:00.0");
    EXPECT_EQ(box.at("parent"), "01:00.0");
    EXPECT_TRUE(box.at("depth").is_null());
    EXPECT_TRUE(box.at("terminalDeviceName").is_null());
    EXPECT_EQ(box.at("downstreamPortCount"), 2);
    EXPECT_TRUE(box.at("downstreamPorts")[1].at("slotPath").is_null());
    EXPECT_EQ(box.at("downstreamPorts")[1].at("linkWidth"), 4);
    EXPECT_TRUE(box.at("downstreamPorts")[1].at("linkParam").is_null());
    EXPECT_TRUE(box.at("downstreamPorts")[1].at("maxLinkWidth").is_null());
    EXPECT_TRUE(box.at("downstreamPorts")[1].at("maxLinkGeneration").is_null());

    std::ostringstream links;
    qorls::writeJson(links, boxWithPortLinks(), {0}, {});
    const nlohmann::json down =
        nlohmann::json::parse(links.str())["devices"][0]["downstreamPorts"][1];
    EXPECT_TRUE(down.at("linkWidth").is_null());
    EXPECT_EQ(down.at("maxLinkWidth"), 4);
    EXPECT_EQ(down.at("maxLinkGeneration"), 3);
    EXPECT_EQ(nlohmann::json::parse(links.str()).at("formatVersion"), 1);
}

TEST(QorlsViews, DotQuotesTextsAndDrawsOnlyEdgesBetweenShownDevices) {
    cDeviceForest forest({
        device(0x010000, "Q\"1\\", nullptr, {port(0, "a\"b", "MR00:00", 1)}),
        device(0x030000, "B", "MR00:00", {port(0, "1", "MR00:00,00", 4)}),
        device(0x050000, "C", "MR00:00,00", {}),
    });
    std::ostringstream out;
    qorls::writeDot(out, forest, {0, 1}, {});
    EXPECT_EQ(out.str(),
              "digraph qorls {\n"
              "    node [shape=box];\n"
              "    \"01:00.0\" [label=\"Q\\\"1\\\\\\nModel Q\\\"1\\\\\\n01:00.0\"];\n"
              "    \"03:00.0\" [label=\"B\\nModel B\\n03:00.0\"];\n"
              "    \"01:00.0\" -> \"03:00.0\" [label=\"a\\\"b\"];\n"
              "}\n");
}

}  // namespace
