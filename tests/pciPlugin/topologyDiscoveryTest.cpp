// Topology discovery over qorsim sandboxes: anchors, instances, reported addresses, upstream
// buses, ports and their connector labels, and what a failure inside one model costs.
#include "discoverySandbox.h"
#include "modelText.h"
#include "pciBrdWrapper/zuPciBrd.h"
#include "topologyText.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

namespace pciPluginTest {
namespace {

using tLines = std::vector<std::string>;

const char kLabelsLeftOver[] = "The number of labels is more than the number of ports.";
const char kLabelsExhausted[] = "Iterator advanced to End.";

std::string shippedModel(const std::string& name) {
    return zuqorTest::readFile(std::string(ZUQOR_EXAMPLE_MODELS) + "/" + name);
}

std::string exampleTopology(const std::string& name) {
    return zuqorTest::readFile(std::string(ZUQOR_EXAMPLE_TOPOLOGIES) + "/" + name);
}

// A host card: its upstream bridge 1e5a:0200 with one port 1e5a:0201 behind it.
std::string hostCard(const std::string& slot, const std::vector<std::string>& behindPort = {}) {
    return bridge(slot, "1e5a:0200:1e5a:0010", {bridge("00.0", "1e5a:0201:1e5a:0010", behindPort)});
}

TEST(Discovery, FindsTwoInstancesOfOneModelInHandleOrder) {
    cDiscoverySandbox sandbox(machine({bridge("01.0", "7a7a:0001", {hostCard("00.0")}),
                                       bridge("02.0", "7a7a:0001", {hostCard("00.0")})}),
                              {{"card.ini", shippedModel("qorHostCardX1.ini")}});
    EXPECT_EQ(
        describeAll(sandbox.discover().devices),
        (tLines{"01:00.0 QOR Host Card X1 cat=10 name=QOR1 up=-1 perLabel=0 ports=[1/3/0/0]",
                "04:00.0 QOR Host Card X1 cat=10 name=QOR2 up=-1 perLabel=0 ports=[1/6/0/0]"}));
}

// The shipped examples with every shipped model: a host card with a switch box on its cable, a
// network function behind the box's port 1 and a link adapter (a plain function) behind port 2;
// and an ExpressCard with a switch box on its cable.
TEST(Discovery, ReportsTheShippedExamples) {
    struct sCase {
        const char* topology;
        tLines devices;
    };
    const sCase cases[] = {
        {"hostCardAndSwitchBox.json",
         {"01:00.0 QOR Host Card X1 cat=10 name=QOR1 up=-1 perLabel=0 ports=[1/3/0/0]",
          "06:00.0 QOR Link Adapter A1 cat=10 name=QLA1 up=-1 perLabel=0 ports=[]",
          "03:00.0 QOR Switch Box S4 cat=12 name=QOR2 up=3 perLabel=4 "
          "ports=[1/5/4/3 2/6/4/3 3/7/4/3 4/8/4/3]"}},
        {"expressCardAndSwitchBox.json",
         {"01:00.0 QOR ExpressCard E1 cat=11 name=QXC1 up=-1 perLabel=0 ports=[1/2/0/0]",
          "02:00.0 QOR Switch Box S4 cat=12 name=QOR1 up=2 perLabel=4 "
          "ports=[1/4/4/3 2/5/4/3 3/6/4/3 4/7/4/3]"}},
    };
    std::vector<tModelFile> models;
    for (const char* name : {"qorExpressCardE1.ini", "qorHostCardX1.ini", "qorLinkAdapterA1.ini",
                             "qorSwitchBoxS4.ini"})
        models.emplace_back(name, shippedModel(name));
    for (const sCase& c : cases) {
        cDiscoverySandbox sandbox(exampleTopology(c.topology), models);
        const sDiscovery found = sandbox.discover();
        EXPECT_EQ(describeAll(found.devices), c.devices) << c.topology;
        EXPECT_GT(found.bridgesOpened, 0) << c.topology;
        EXPECT_TRUE(found.everyBridgeClosed) << c.topology;
    }
}

// The upstream port and the downstream ports of this switch carry the same identifiers; each
// accepted instance takes its ports out of the candidates.
TEST(Discovery, FindsASwitchWithLookAlikePortsOncePerInstance) {
    const sModelText shared = lookAlikeSwitch();
    const std::string second = lookAlikeSwitchBridges();
    cDiscoverySandbox sandbox(
        machine({bridge(
            "01.0", "7a7a:0001",
            {bridge("00.0", "1e5a:0400",
                    {bridge("00.0", "1e5a:0400", {second}), bridge("01.0", "1e5a:0400", {})})})}),
        {{"shared.ini", render(shared)}});
    EXPECT_EQ(describeAll(sandbox.discover().devices),
              (tLines{"01:00.0 Shared cat=12 name=QOR1 up=1 perLabel=0 ports=[1/3/0/0 2/7/0/0]",
                      "03:00.0 Shared cat=12 name=QOR2 up=3 perLabel=0 ports=[1/5/0/0 2/6/0/0]"}));
}

TEST(Discovery, FindsEachDeviceOfTwoPlainDeviceAnchorsOnceWithItsOwnSlotPath) {
    sModelText adapter;
    adapter.model = "Adapter";
    adapter.category = "PCI";
    adapter.anchorHeaderType = 0;
    adapter.anchorIds = "1e5a:0f10";
    adapter.alternateAnchorIds = {"1e5a:0f20"};
    adapter.base = "QLA";
    cDiscoverySandbox sandbox(
        machine({bridge("01.0", "7a7a:0001", {endpoint("00.0", "1e5a:0f10")}),
                 bridge("02.0", "7a7a:0001", {endpoint("00.0", "1e5a:0f20")})},
                {driverDevice("a", 1, 0, 0, "1e5a:0f10"), driverDevice("b", 2, 0, 0, "1e5a:0f20")}),
        {{"adapter.ini", render(adapter)}});
    EXPECT_EQ(describeAll(sandbox.discover().devices),
              (tLines{"01:00.0 Adapter cat=10 name=QLA1 up=-1 perLabel=0 ports=[]",
                      "02:00.0 Adapter cat=10 name=QLA2 up=-1 perLabel=0 ports=[]"}));
    const std::string names = sandbox.namesFile();
    EXPECT_NE(names.find("[MR00:00,08]"), std::string::npos) << names;
    EXPECT_NE(names.find("[MR00:00,10]"), std::string::npos) << names;
}

TEST(Discovery, AbandonsAPlainDeviceOnABusThatNoBridgeLeadsTo) {
    sModelText adapter;
    adapter.category = "PCI";
    adapter.anchorHeaderType = 0;
    adapter.anchorIds = "1e5a:0f10";
    cDiscoverySandbox sandbox(
        machine({endpoint("05.0", "1e5a:0f10")}, {driverDevice("a", 0, 5, 0, "1e5a:0f10")}),
        {{"adapter.ini", render(adapter)}});
    EXPECT_TRUE(sandbox.discover().devices.empty());
}

// A switch box on a root port: upstream 1e5a:0500 at 01:00.0 with the given width, two ports
// 1e5a:0501 at 02:00.0 and 02:01.0 (buses 3 and 4) with theirs.
std::string box(int upstreamWidth, int firstWidth, int secondWidth) {
    return machine({bridge("01.0", "7a7a:0001",
                           {bridge("00.0", "1e5a:0500",
                                   {bridge("00.0", "1e5a:0501", {}, firstWidth),
                                    bridge("01.0", "1e5a:0501", {}, secondWidth)},
                                   upstreamWidth)})});
}

sModelText boxModel(const std::string& labels, int perLabel) {
    return switchBox(labels, perLabel, "Model");
}

struct sLabelCase {
    const char* name;
    sModelText model;
    int widths[3];        // upstream, first port, second port
    const char* ports;    // the record's ports, or null when the model fails
    const char* failure;  // the message of that failure
};

// The upstream bridge stays the anchor, as an internal bridge, but is no upstream port.
sModelText withoutUpstream(sModelText model) {
    model.hasUpstream = false;
    model.internal = {model.upstream};
    return model;
}

sModelText withPorts(sModelText model, std::vector<sBridgeText> ports) {
    model.downstream = std::move(ports);
    return model;
}

void PrintTo(const sLabelCase& c, std::ostream* out) { *out << c.name; }

class Labels : public ::testing::TestWithParam<sLabelCase> {};

TEST_P(Labels, PairPortsWithConnectorLabels) {
    const sLabelCase& c = GetParam();
    cDiscoverySandbox sandbox(box(c.widths[0], c.widths[1], c.widths[2]),
                              {{"box.ini", render(c.model)}});
    const sDiscovery found = sandbox.discover();
    EXPECT_TRUE(found.everyBridgeClosed);
    if (c.ports == nullptr) {
        EXPECT_TRUE(found.devices.empty()) << describeAll(found.devices)[0];
        EXPECT_EQ(sandbox.failureOf(0), c.failure);
        return;
    }
    EXPECT_EQ(sandbox.failureOf(0), "<none>");
    ASSERT_EQ(found.devices.size(), 1u);
    const std::string line = describe(found.devices[0]);
    EXPECT_EQ(line.substr(line.find("ports=")), std::string("ports=") + c.ports);
}

INSTANTIATE_TEST_SUITE_P(
    Discovery, Labels,
    ::testing::Values(
        // x4 upstream and ports at four lanes per label: "U", "1", "2" used, "3" left over.
        sLabelCase{"LeftOverLabelFailsTheModel",
                   boxModel("U,1,2,3", 4),
                   {4, 4, 4},
                   nullptr,
                   kLabelsLeftOver},
        sLabelCase{
            "EveryLabelUsedByWidth", boxModel("U,1,2", 4), {4, 4, 4}, "[1/3/4/3 2/4/4/3]", nullptr},
        // An x8 port covers two labels and carries the first of them.
        sLabelCase{"WidePortCoversTwoLabels",
                   boxModel("U,1,2,3", 4),
                   {4, 8, 4},
                   "[1/3/8/3 3/4/4/3]",
                   nullptr},
        // An x2 port covers no whole label: it takes the current one without using it up.
        sLabelCase{
            "NarrowPortKeepsTheLabel", boxModel("U,1", 4), {4, 2, 4}, "[1/3/2/3 1/4/4/3]", nullptr},
        sLabelCase{"TooFewLabelsForAWidth", boxModel("U", 4), {8, 4, 4}, nullptr, kLabelsExhausted},
        sLabelCase{"OneLabelPerPortWithoutWidths",
                   boxModel("U,1,2", 0),
                   {4, 4, 4},
                   "[1/3/0/0 2/4/0/0]",
                   nullptr},
        sLabelCase{
            "LabelsRunOutBeforeThePorts", boxModel("U,1", 0), {4, 4, 4}, "[1/3/0/0]", nullptr},
        sLabelCase{"AbsentPortUsesNoLabel",
                   withPorts(boxModel("U,1,2", 0),
                             {{"1e5a:0501", "d0f0"}, {"1e5a:0501", "d5f0"}, {"1e5a:0501", "d1f0"}}),
                   {4, 4, 4},
                   "[1/3/0/0 2/4/0/0]",
                   nullptr},
        sLabelCase{"LabelsButNoPortsFail",
                   withPorts(withoutUpstream(boxModel("1", 0)), {}),
                   {4, 4, 4},
                   nullptr,
                   kLabelsLeftOver},
        sLabelCase{"NeitherLabelsNorPorts",
                   withPorts(withoutUpstream(boxModel("", 0)), {}),
                   {4, 4, 4},
                   "[]",
                   nullptr},
        sLabelCase{"PortsButNoLabels", withoutUpstream(boxModel("", 0)), {4, 4, 4}, "[]", nullptr},
        sLabelCase{"UpstreamPortWithoutLabelsFails",
                   boxModel("", 0),
                   {4, 4, 4},
                   nullptr,
                   kLabelsExhausted}),
    [](const auto& info) { return std::string(info.param.name); });

// The shipped four-port switch box (labels Uplink and 1 to 4, four lanes each) on a root port:
// its upstream port at 01:00.0 and ports 1 to 4 at 02:00.0 to 02:03.0 (buses 3 to 6).
std::string switchBoxS4(const sLink& upstream, const std::vector<sLink>& ports) {
    std::vector<std::string> children;
    for (std::size_t k = 0; k < ports.size(); ++k)
        children.push_back(
            bridge("0" + std::to_string(k) + ".0", "1e5a:0101:1e5a:0020", {}, ports[k]));
    return machine(
        {bridge("01.0", "7a7a:0001", {bridge("00.0", "1e5a:0100:1e5a:0020", children, upstream)})});
}

// The two-port box of `box` with these links.
std::string box(const sLink& upstream, const sLink& first, const sLink& second) {
    return machine({bridge(
        "01.0", "7a7a:0001",
        {bridge("00.0", "1e5a:0500",
                {bridge("00.0", "1e5a:0501", {}, first), bridge("01.0", "1e5a:0501", {}, second)},
                upstream)})});
}

const sLink kFull{4, 4};
// As a bridge library that lacks the maxima answers.
const tAttributeFailures kNoMaxima = {
    {kZuPciBrdAttrMaxLinkWidth, kZuPciBrdErrUnknownAttribute},
    {kZuPciBrdAttrMaxLinkGeneration, kZuPciBrdErrUnknownAttribute}};

struct sMaximumCase {
    const char* name;
    std::string topology;
    tModelFile model;
    tAttributeFailures failures;
    const char* device;  // the record, or null when the model fails
    const char* links;   // its ports' links; the failure's "Message" when it fails
    std::int32_t code;   // the failure's code
};

void PrintTo(const sMaximumCase& c, std::ostream* out) { *out << c.name; }

class LabelsByMaximum : public ::testing::TestWithParam<sMaximumCase> {};

// Labels are counted by the ports' maximum widths, so that a port whose link is down or degraded
// still covers its connectors; the negotiated width and speed are kept beside the maxima.
TEST_P(LabelsByMaximum, CountLabelsByThePortsMaximumWidth) {
    const sMaximumCase& c = GetParam();
    cDiscoverySandbox sandbox(c.topology, {c.model});
    const sDiscovery found = sandbox.discover(c.failures);
    EXPECT_TRUE(found.everyBridgeClosed);
    const sFailure failure = sandbox.failureIn(0, c.failures);
    EXPECT_TRUE(failure.everyBridgeClosed);
    if (c.device == nullptr) {
        EXPECT_TRUE(found.devices.empty()) << describeAll(found.devices)[0];
        EXPECT_TRUE(failure.raised);
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.message, c.links);
        return;
    }
    EXPECT_FALSE(failure.raised) << failure.code << " " << failure.message;
    ASSERT_EQ(found.devices.size(), 1u);
    EXPECT_EQ(describe(found.devices[0]), c.device);
    EXPECT_EQ(describeLinks(found.devices[0]), c.links);
}

const tModelFile kSwitchBoxS4{"box.ini", shippedModel("qorSwitchBoxS4.ini")};

INSTANTIATE_TEST_SUITE_P(
    Discovery, LabelsByMaximum,
    ::testing::Values(
        sMaximumCase{"EmptyPortKeepsItsLabel",
                     switchBoxS4(kFull, {kFull, {0, 4}, kFull, kFull}),
                     kSwitchBoxS4,
                     {},
                     "01:00.0 QOR Switch Box S4 cat=12 name=QOR1 up=1 perLabel=4 "
                     "ports=[1/3/4/3 2/4/0/3 3/5/4/3 4/6/4/3]",
                     "1 x4/x4 g3/g4, 2 x0/x4 g3/g4, 3 x4/x4 g3/g4, 4 x4/x4 g3/g4",
                     0},
        sMaximumCase{"DegradedLastPortKeepsItsLabel",
                     switchBoxS4(kFull, {kFull, kFull, kFull, {1, 4}}),
                     kSwitchBoxS4,
                     {},
                     "01:00.0 QOR Switch Box S4 cat=12 name=QOR1 up=1 perLabel=4 "
                     "ports=[1/3/4/3 2/4/4/3 3/5/4/3 4/6/1/3]",
                     "1 x4/x4 g3/g4, 2 x4/x4 g3/g4, 3 x4/x4 g3/g4, 4 x1/x4 g3/g4",
                     0},
        // The labels are used up after port 3, so port 4 gets no record.
        sMaximumCase{"DownX8PortCoversTwoLabels",
                     switchBoxS4(kFull, {{0, 8}, kFull, kFull, kFull}),
                     kSwitchBoxS4,
                     {},
                     "01:00.0 QOR Switch Box S4 cat=12 name=QOR1 up=1 perLabel=4 "
                     "ports=[1/3/0/3 3/4/4/3 4/5/4/3]",
                     "1 x0/x8 g3/g4, 3 x4/x4 g3/g4, 4 x4/x4 g3/g4",
                     0},
        sMaximumCase{"DegradedUpstreamPortUsesItsLabel",
                     switchBoxS4({1, 4}, {kFull, kFull, kFull, kFull}),
                     kSwitchBoxS4,
                     {},
                     "01:00.0 QOR Switch Box S4 cat=12 name=QOR1 up=1 perLabel=4 "
                     "ports=[1/3/4/3 2/4/4/3 3/5/4/3 4/6/4/3]",
                     "1 x4/x4 g3/g4, 2 x4/x4 g3/g4, 3 x4/x4 g3/g4, 4 x4/x4 g3/g4",
                     0},
        // An x2 port covers no whole label however its link runs: it takes the current label
        // without using it up.
        sMaximumCase{"PortNarrowByDesignKeepsTheLabel",
                     box(kFull, {2, 2}, kFull),
                     {"box.ini", render(boxModel("U,1", 4))},
                     {},
                     "01:00.0 Model cat=12 name=QOR1 up=1 perLabel=4 ports=[1/3/2/3 1/4/4/3]",
                     "1 x2/x2 g3/g4, 1 x4/x4 g3/g4",
                     0},
        // Without max_link_* files the current width counts, as it always did: an empty port
        // leaves a label over, ports at full width pair as before.
        sMaximumCase{"WithoutMaximumFilesAnEmptyPortLeavesALabelOver",
                     switchBoxS4({4}, {{4}, {0}, {4}, {4}}),
                     kSwitchBoxS4,
                     {},
                     nullptr,
                     kLabelsLeftOver,
                     kQorManErrSoftwareFault},
        sMaximumCase{"WithoutMaximumFilesFullWidthPairsAsBefore",
                     switchBoxS4({4}, {{4}, {4}, {4}, {4}}),
                     kSwitchBoxS4,
                     {},
                     "01:00.0 QOR Switch Box S4 cat=12 name=QOR1 up=1 perLabel=4 "
                     "ports=[1/3/4/3 2/4/4/3 3/5/4/3 4/6/4/3]",
                     "1 x4/x0 g3/g0, 2 x4/x0 g3/g0, 3 x4/x0 g3/g0, 4 x4/x0 g3/g0",
                     0},
        // A bridge library that lacks the maxima counts as one without the files.
        sMaximumCase{"WithoutMaximumAttributesAnEmptyPortLeavesALabelOver",
                     switchBoxS4(kFull, {kFull, {0, 4}, kFull, kFull}), kSwitchBoxS4, kNoMaxima,
                     nullptr, kLabelsLeftOver, kQorManErrSoftwareFault},
        sMaximumCase{"WithoutMaximumAttributesFullWidthPairsAsBefore",
                     switchBoxS4(kFull, {kFull, kFull, kFull, kFull}), kSwitchBoxS4, kNoMaxima,
                     "01:00.0 QOR Switch Box S4 cat=12 name=QOR1 up=1 perLabel=4 "
                     "ports=[1/3/4/3 2/4/4/3 3/5/4/3 4/6/4/3]",
                     "1 x4/x0 g3/g0, 2 x4/x0 g3/g0, 3 x4/x0 g3/g0, 4 x4/x0 g3/g0", 0},
        // Any other failure to read a maximum fails the model with its code.
        sMaximumCase{"OtherFailureOfTheMaximumWidthFailsTheModel",
                     switchBoxS4(kFull, {kFull, kFull, kFull, kFull}),
                     kSwitchBoxS4,
                     {{kZuPciBrdAttrMaxLinkWidth, kZuPciBrdErrTreeUnreadable}},
                     nullptr,
                     "<absent>",
                     kZuPciBrdErrTreeUnreadable},
        sMaximumCase{"OtherFailureOfTheMaximumGenerationFailsTheModel",
                     switchBoxS4(kFull, {kFull, kFull, kFull, kFull}),
                     kSwitchBoxS4,
                     {{kZuPciBrdAttrMaxLinkGeneration, kZuPciBrdErrInvalidHandle}},
                     nullptr,
                     "<absent>",
                     kZuPciBrdErrInvalidHandle}),
    [](const auto& info) { return std::string(info.param.name); });

// The anchor is the box's first port here, so its own address differs from the upstream
// bridge's. Flags are taken in the order downstream ports, internal bridges, upstream port.
TEST(Discovery, ReportsTheAddressOfTheLastFlaggedBridge) {
    struct sCase {
        bool first, second, upstream;
        const char* address;
    };
    for (const sCase c :
         {sCase{false, false, false, "02:00.0"}, sCase{true, false, false, "02:00.0"},
          sCase{false, true, false, "02:01.0"}, sCase{true, true, false, "02:01.0"},
          sCase{false, true, true, "01:00.0"}, sCase{true, false, true, "01:00.0"}}) {
        sModelText model = boxModel("U,1,2", 0);
        model.anchorIds = "1e5a:0501";
        model.upstream = {"1e5a:0500", "-", c.upstream};
        model.downstream = {{"1e5a:0501", "", c.first}, {"1e5a:0501", "-,d1f0", c.second}};
        cDiscoverySandbox sandbox(box(4, 4, 4), {{"box.ini", render(model)}});
        const auto devices = sandbox.discover().devices;
        ASSERT_EQ(devices.size(), 1u) << c.address;
        EXPECT_EQ(describe(devices[0]).substr(0, 7), c.address);
        EXPECT_EQ(describe(devices[0]).substr(describe(devices[0]).find("up=")),
                  "up=1 perLabel=0 ports=[1/3/0/0 2/4/0/0]");
    }
}

TEST(Discovery, GivesNoUpstreamBusForAnUpstreamPortOnBusZero) {
    const sModelText model = boxModel("U,1,2", 0);
    const std::string onRootBus = machine({bridge(
        "03.0", "1e5a:0500", {bridge("00.0", "1e5a:0501", {}), bridge("01.0", "1e5a:0501", {})})});
    cDiscoverySandbox sandbox(onRootBus, {{"box.ini", render(model)}});
    EXPECT_EQ(describeAll(sandbox.discover().devices),
              (tLines{"00:03.0 Model cat=12 name=QOR1 up=-1 perLabel=0 ports=[1/2/0/0 2/3/0/0]"}));
}

// A failure costs only the rest of its model: the instance found before it stays, the later ones
// and the failing instance are lost, and the other models still report.
TEST(Discovery, AbandonsOnlyTheRestOfAFailingModel) {
    const sModelText good = boxModel("U,1,2", 0);
    sModelText broken = good;
    broken.model = "Broken";
    broken.labels = "U,1,2,3";
    const std::string fullBox = bridge(
        "00.0", "1e5a:0500", {bridge("00.0", "1e5a:0501", {}), bridge("01.0", "1e5a:0501", {})});
    const std::string halfBox = bridge("00.0", "1e5a:0500", {bridge("00.0", "1e5a:0501", {})});
    cDiscoverySandbox sandbox(
        machine({bridge("01.0", "7a7a:0001", {fullBox}), bridge("02.0", "7a7a:0001", {halfBox}),
                 bridge("03.0", "7a7a:0001", {fullBox})}),
        {{"a.ini", render(broken)}, {"b.ini", render(good)}});
    EXPECT_EQ(describeAll(sandbox.discover().devices),
              (tLines{"01:00.0 Model cat=12 name=QOR1 up=1 perLabel=0 ports=[1/3/0/0 2/4/0/0]"}))
        << "the second box lacks a port, so label 2 is left over and the third box is not reached";
    EXPECT_EQ(sandbox.failureOf(0), kLabelsLeftOver);
}

TEST(Discovery, KeepsTerminalNamesAcrossRuns) {
    cDiscoverySandbox sandbox(machine({bridge("01.0", "7a7a:0001", {hostCard("00.0")}),
                                       bridge("02.0", "7a7a:0001", {hostCard("00.0")})}),
                              {{"card.ini", shippedModel("qorHostCardX1.ini")}});
    const tLines first = describeAll(sandbox.discover().devices);
    const std::string names = sandbox.namesFile();
    EXPECT_EQ(describeAll(sandbox.discover().devices), first);
    EXPECT_EQ(sandbox.namesFile(), names);
    EXPECT_EQ(names,
              "[MR00:00,08]\nModel = \"QOR Host Card X1\"\nTerminalName = \"QOR1\"\n\n"
              "[MR00:00,10]\nModel = \"QOR Host Card X1\"\nTerminalName = \"QOR2\"\n");
}

// The names file stores texts with backslash sequences; reading them back decodes them, so a
// model name and a base holding a backslash and a quote keep their names and their numbers.
TEST(Discovery, KeepsNamesOfEscapedTextsAcrossRuns) {
    sModelText odd = boxModel("U,1,2", 0);
    odd.model = R"(Box "A"\1)";
    odd.base = R"(Q\)";
    const std::string fullBox = bridge(
        "00.0", "1e5a:0500", {bridge("00.0", "1e5a:0501", {}), bridge("01.0", "1e5a:0501", {})});
    cDiscoverySandbox sandbox(
        machine({bridge("01.0", "7a7a:0001", {fullBox}), bridge("02.0", "7a7a:0001", {fullBox})}),
        {{"odd.ini", render(odd)}});
    for (int run = 0; run < 2; ++run) {
        const auto devices = sandbox.discover().devices;
        ASSERT_EQ(devices.size(), 2u);
        EXPECT_EQ(devices[0].terminalName, R"(Q\1)") << "run " << run;
        EXPECT_EQ(devices[1].terminalName, R"(Q\2)") << "run " << run;
        EXPECT_EQ(devices[0].modelName, R"(Box "A"\1)");
    }
    EXPECT_NE(sandbox.namesFile().find(R"(TerminalName = "Q\\2")"), std::string::npos)
        << sandbox.namesFile();
}

TEST(Discovery, FindsNothingWithoutModelsOrMatches) {
    sModelText unmatched = boxModel("U,1,2", 0);
    unmatched.anchorIds = "1e5a:0999";
    for (const auto& models :
         {std::vector<tModelFile>{}, std::vector<tModelFile>{{"x.ini", render(unmatched)}}}) {
        cDiscoverySandbox sandbox(box(4, 4, 4), models);
        EXPECT_TRUE(sandbox.discover().devices.empty());
        EXPECT_EQ(sandbox.namesFile(), "") << "nothing found, nothing saved";
    }
}

}  // namespace
}  // namespace pciPluginTest
