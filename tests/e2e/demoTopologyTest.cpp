// The demo machine (examples/demo/demo.json) through the public interface, with the PCI plug-in
// and the shipped models: every device, its chain name and its place in the chain, and terminal
// names that a kept names file holds on to when the machine changes.
//
// From a fresh names file the PCI plug-in numbers instances model by model, in the sorted order
// of the model files (ExpressCard, host card, link adapter, switch box), and within a model in
// ascending address of the anchor bridge. The ExpressCard's base is QXC, the others use QOR: the
// ExpressCard is QXC1, the host cards at 01:00.0 and 10:00.0 are QOR1 and QOR2, the switch box is
// QOR3.
#include "shippedModelsSession.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string demoTopology() {
    const std::string topology = zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json");
    if (topology.empty()) throw std::runtime_error("cannot read the demo topology");
    return topology;
}

// The demo machine with `names` as its names file.
std::string withNamesFile(std::string topology, const std::string& names) {
    topology.insert(topology.rfind('}'),
                    ", \"state\": {\"zuqorpci.ini\": " + zuqorTest::jsonString(names) + "}");
    return topology;
}

// The demo machine with the first host card replaced by a card that no model describes.
std::string withUnknownFirstCard() {
    std::string topology = demoTopology();
    const std::string card = "\"device\": \"0x0200\"";
    const std::size_t at = topology.find(card);
    if (at == std::string::npos) throw std::runtime_error("the demo has no host card");
    return topology.replace(at, card.size(), "\"device\": \"0x02ff\"");
}

TEST(DemoTopology, EveryDeviceIsInItsChainWithItsName) {
    const cShippedModelsSession demo(demoTopology());
    ASSERT_EQ(demo.status(), 0);

    const struct {
        std::int32_t handle;
        const char* name;
        const char* model;
        std::int32_t depth;
        const char* upstreamName;
        const char* upstreamPort;
        const char* terminalPort;
    } rows[] = {
        {0x010000, "QOR1", "QOR Host Card X1", 0, "_", "_", "_"},
        // The switch box is a terminal device of its own on the first card's port.
        {0x030000, "QOR3", "QOR Switch Box S4", 0, "QOR1Port1Dev1", "1", "1"},
        // The driver publishes each chassis's management function, 00.1 beside its upstream
        // bridge; the second chassis hangs on the first one's port.
        {0x060001, "QOR3Port2Dev1", "QOR Expansion Chassis C1", 1, "QOR3Port2Dev1", "2", "2"},
        {0x080001, "QOR3Port2Dev2", "QOR Expansion Chassis C1", 2, "QOR3Port2Dev2", "Out", "2"},
        {0x0E0000, "QOR3Port4Dev1", "QOR Capture Module M1", 1, "QOR3Port4Dev1", "4", "4"},
        {0x100000, "QOR2", "QOR Host Card X1", 0, "_", "_", "_"},
        {0x120000, "QOR2Port1Dev1", "QOR Capture Module M1", 1, "QOR2Port1Dev1", "1", "1"},
        {0x130000, "QXC1", "QOR ExpressCard E1", 0, "_", "_", "_"},
        {0x140000, "QXC1Port1Dev1", "QOR Capture Module M1", 1, "QXC1Port1Dev1", "1", "1"},
    };
    std::vector<std::int32_t> expected;
    for (const auto& row : rows) expected.push_back(row.handle);
    EXPECT_EQ(demo.handles(), expected);

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(demo.text(row.handle, kQorManAttrDeviceName), row.name);
        EXPECT_EQ(demo.text(row.handle, kQorManAttrModelName), row.model);
        EXPECT_EQ(demo.number(row.handle, kQorManAttrDepth), row.depth);
        EXPECT_EQ(demo.text(row.handle, kQorManAttrUpstreamDeviceName), row.upstreamName);
        EXPECT_EQ(demo.text(row.handle, kQorManAttrUpstreamPortName), row.upstreamPort);
        EXPECT_EQ(demo.text(row.handle, kQorManAttrTerminalPortName), row.terminalPort);
    }

    // The switch box's ports carry one label each, after "Uplink" of its upstream port, also
    // ports 1 and 3 with nothing plugged in (no negotiated width) and port 4, whose link to the
    // capture module trained two of its four lanes. Each can do x4 at 8 GT/s, and each leads to
    // its own bus, whether or not a device sits on it.
    const struct {
        const char* label;
        std::int32_t width;
        std::int32_t secondaryBus;
    } ports[] = {{"1", kQorManErrAttributeNotSupported, 0x05},
                 {"2", 4, 0x06},
                 {"3", kQorManErrAttributeNotSupported, 0x0D},
                 {"4", 2, 0x0E}};
    ASSERT_EQ(demo.number(0x030000, kQorManAttrDsPortCount), 4);
    for (std::uint32_t port = 0; port < 4; ++port) {
        SCOPED_TRACE(ports[port].label);
        EXPECT_EQ(demo.text(0x030000, kQorManAttrDsPortName + port), ports[port].label);
        EXPECT_EQ(demo.number(0x030000, kQorManAttrDsPortLinkWidth + port), ports[port].width);
        EXPECT_EQ(demo.number(0x030000, kQorManAttrDsPortMaxLinkWidth + port), 4);
        EXPECT_EQ(demo.number(0x030000, kQorManAttrDsPortMaxLinkGeneration + port), 3);
        EXPECT_EQ(demo.number(0x030000, kQorManAttrDsPortSecondaryBus + port),
                  ports[port].secondaryBus);
    }

    // Discovery's order is the order in which the names were given.
    EXPECT_EQ(demo.namesFile(),
              "[MR00:00,E8]\nModel = \"QOR ExpressCard E1\"\nTerminalName = \"QXC1\"\n"
              "\n[MR00:00,08]\nModel = \"QOR Host Card X1\"\nTerminalName = \"QOR1\"\n"
              "\n[MR00:00,E0]\nModel = \"QOR Host Card X1\"\nTerminalName = \"QOR2\"\n"
              "\n[MR00:00,00,00,08]\nModel = \"QOR Switch Box S4\"\nTerminalName = \"QOR3\"\n");
}

// With the first card replaced, fresh numbering would give the second card QOR1 and the box
// QOR2; the names file of the earlier session keeps QOR2 and QOR3, and the chains named after
// them.
TEST(DemoTopology, AKeptNamesFileKeepsTheNamesWhenTheMachineChanges) {
    std::string names;
    {
        const cShippedModelsSession first(demoTopology());
        ASSERT_EQ(first.status(), 0);
        names = first.namesFile();
    }
    ASSERT_FALSE(names.empty());

    const struct {
        const char* what;
        std::string topology;
        std::map<std::int32_t, std::string> names;
    } cases[] = {
        {"kept names file",
         withNamesFile(withUnknownFirstCard(), names),
         {{0x030000, "QOR3"},
          {0x060001, "QOR3Port2Dev1"},
          {0x080001, "QOR3Port2Dev2"},
          {0x0E0000, "QOR3Port4Dev1"},
          {0x100000, "QOR2"},
          {0x120000, "QOR2Port1Dev1"},
          {0x130000, "QXC1"},
          {0x140000, "QXC1Port1Dev1"}}},
        {"fresh names file",
         withUnknownFirstCard(),
         {{0x030000, "QOR2"},
          {0x060001, "QOR2Port2Dev1"},
          {0x080001, "QOR2Port2Dev2"},
          {0x0E0000, "QOR2Port4Dev1"},
          {0x100000, "QOR1"},
          {0x120000, "QOR1Port1Dev1"},
          {0x130000, "QXC1"},
          {0x140000, "QXC1Port1Dev1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const cShippedModelsSession second(c.topology);
        ASSERT_EQ(second.status(), 0);
        EXPECT_EQ(second.deviceNames(), c.names);
    }
}

}  // namespace
