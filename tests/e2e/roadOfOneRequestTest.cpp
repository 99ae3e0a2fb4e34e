// One request on its way through the whole system: an application opens a session over a machine
// with an interface card, reported by a registered plug-in, and a device behind the card's port,
// published by the kernel driver; it lists both and reads the names of the chain.
#include "e2eSandbox.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A root port leads to the card's switch (01:00.0 upstream, 02:00.0 its one downstream port);
// the port's bus 3 holds a box's upstream bridge, and the box's function sits at 04:00.0.
const char kMachine[] = R"({
  "pci": [
    {"slot": "00.0", "vendor": "0x7a7a", "device": "0x0000", "class": "0x060000"},
    {"slot": "01.0", "vendor": "0x7a7a", "device": "0x0001", "secondaryBus": 1, "children": [
      {"slot": "00.0", "vendor": "0x1e5a", "device": "0x0200", "subsystemVendor": "0x1e5a",
       "subsystem": "0x0010", "secondaryBus": 2, "children": [
        {"slot": "00.0", "vendor": "0x1e5a", "device": "0x0201", "subsystemVendor": "0x1e5a",
         "subsystem": "0x0010", "secondaryBus": 3, "children": [
          {"slot": "00.0", "vendor": "0x1e5a", "device": "0x0100", "secondaryBus": 4, "children": [
            {"slot": "00.0", "vendor": "0x1e5a", "device": "0x0f00", "class": "0x020000"}]}]}]}]}
  ]%s
})";

// The box's function as the kernel driver publishes it: its upstream port's bridge is one step
// up from its own position.
const char kDriverDevice[] = R"(,
  "devices": [{"name": "box0",
    "deviceProperties": {"modelName": "Box", "qorDeviceCategory": 2, "qorUpstreamMap": "-"},
    "busProperties": {"pciBusNumber": 4, "pciDeviceNumber": 0, "pciFunctionNumber": 0}}])";

// The card as the test plug-in reports it: terminal device %s with one port "1" whose bus is 3.
const char kCard[] = R"({"0x01000100": 1, "0x01000200": 1, "0x01000300": 0, "0x01000400": 0,
    "0x01000500": {"status": -388804}, "0x02000200": {"status": -388804},
    "0x02000100": "Card", "0x02000500": "%s", "0x01000600": 1, "0x02000400": "1",
    "0x01000700": 3, "0x01000B00": 4, "0x01000C00": 3, "0x02000600": {"status": -388802}})";

// The box's function reported by the plug-in itself, with its upstream bus as a number.
const char kBoxByNumber[] = R"({"0x01000100": 2, "0x01000200": 4, "0x01000300": 0,
    "0x01000400": 0, "0x01000500": 3, "0x02000100": "Box", "0x02000500": {"status": -388804},
    "0x01000600": 0})";

std::string format(const char* pattern, const std::string& value) {
    std::vector<char> text(std::string(pattern).size() + value.size() + 1);
    std::snprintf(text.data(), text.size(), pattern, value.c_str());
    return text.data();
}

std::string machine(bool withDriverDevice) {
    return format(kMachine, withDriverDevice ? kDriverDevice : "");
}

std::string fixture(const std::string& terminalName, bool withBox) {
    return "{\"devices\": [" + format(kCard, terminalName) +
           (withBox ? std::string(",") + kBoxByNumber : "") + "]}";
}

std::string text(const sManagerApi& api, std::int32_t session, std::int32_t handle,
                 std::uint32_t attribute) {
    char value[kQorManTextBufferSize] = "unset";
    const std::int32_t status = api.getDeviceAttributeUTF8(session, handle, attribute, value);
    return status == 0 ? std::string(value) : "status " + std::to_string(status);
}

std::int32_t number(const sManagerApi& api, std::int32_t session, std::int32_t handle,
                    std::uint32_t attribute) {
    std::int32_t value = 12345;
    const std::int32_t status = api.getDeviceAttributeI32(session, handle, attribute, &value);
    return status == 0 ? value : status;
}

// Both ways of naming the upstream bus lead to the same chain.
class RoadOfOneRequest : public ::testing::TestWithParam<bool> {};

TEST_P(RoadOfOneRequest, TheChainIsListedAndNamed) {
    const bool throughTheDriver = GetParam();
    cE2eSandbox sandbox(machine(throughTheDriver), fixture("T", !throughTheDriver));
    const sManagerApi& api = sandbox.manager();

    std::int32_t session = 0;
    ASSERT_EQ(api.initialize(kQorManInitDefault, &session), 0);
    EXPECT_EQ(session, 1);

    std::size_t count = 0;
    EXPECT_EQ(api.getDeviceHandles(session, nullptr, &count), kQorManErrInsufficientBufferSize);
    ASSERT_EQ(count, 2u) << "the test plug-in's calls:\n" << sandbox.pluginLog();
    std::int32_t handles[2] = {};
    ASSERT_EQ(api.getDeviceHandles(session, handles, &count), 0);
    const std::int32_t card = 0x010000, box = 0x040000;
    EXPECT_EQ(handles[0], card);
    EXPECT_EQ(handles[1], box);

    EXPECT_EQ(text(api, session, box, kQorManAttrDeviceName), "TPort1Dev1");
    EXPECT_EQ(number(api, session, box, kQorManAttrDepth), 1);
    EXPECT_EQ(text(api, session, box, kQorManAttrTerminalDeviceName), "T");
    EXPECT_EQ(text(api, session, box, kQorManAttrTerminalPortName), "1");
    EXPECT_EQ(text(api, session, box, kQorManAttrUpstreamPortName), "1");
    EXPECT_EQ(text(api, session, box, kQorManAttrUpstreamPortSlotPath), "MR00:00,00,08");
    EXPECT_EQ(text(api, session, box, kQorManAttrUpstreamDeviceName), "TPort1Dev1");
    EXPECT_EQ(text(api, session, box, kQorManAttrModelName), "Box");
    EXPECT_EQ(number(api, session, box, kQorManAttrDsPortCount), 0);

    EXPECT_EQ(text(api, session, card, kQorManAttrDeviceName), "T");
    EXPECT_EQ(number(api, session, card, kQorManAttrDepth), 0);
    EXPECT_EQ(text(api, session, card, kQorManAttrModelName), "Card");
    EXPECT_EQ(number(api, session, card, kQorManAttrDeviceCategory), 1);
    EXPECT_EQ(number(api, session, card, kQorManAttrDsPortCount), 1);
    EXPECT_EQ(text(api, session, card, kQorManAttrDsPortName + 0), "1");
    EXPECT_EQ(text(api, session, card, kQorManAttrDsPortSlotPath + 0), "MR00:00,00,08");
    EXPECT_EQ(number(api, session, card, kQorManAttrDsPortLinkWidth + 0), 4);
    EXPECT_EQ(number(api, session, card, kQorManAttrDsPortLinkParam + 0), 3);
    EXPECT_EQ(number(api, session, card, kQorManAttrLinkWidthPerLabel),
              kQorManErrAttributeNotSupported);
    EXPECT_EQ(text(api, session, card, kQorManAttrUpstreamDeviceName),
              "status " + std::to_string(kQorManErrAttributeNotSupported));
    EXPECT_EQ(number(api, session, card, kQorManAttrDsPortLinkWidth + 1), kQorManErrInvalidParam);

    EXPECT_EQ(api.finalize(session), 0);
    const std::string log = sandbox.pluginLog();
    EXPECT_NE(log.find("initialize\n"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - std::string("finalize\nunload\n").size()),
              "finalize\nunload\n")
        << "the last finalize finalizes the plug-in once and unloads it:\n"
        << log;
    EXPECT_EQ(api.getDeviceHandles(session, nullptr, &count), kQorManErrSoftwareFault);
}

INSTANTIATE_TEST_SUITE_P(UpstreamBus, RoadOfOneRequest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return info.param ? "ThroughTheDriversMapAndTheBridgeLibrary"
                                               : "ThroughThePluginsBusNumber";
                         });

// The same machine with the PCI plug-in and the shipped models: the plug-in recognises the card
// by its bridges and names it from an empty names file; the kernel driver publishes the box.
TEST(RoadOfOneRequest, WithThePciPlugin) {
    std::string topology = machine(true);
    topology.insert(topology.rfind('}'), R"(, "pciPlugin": true)");
    cE2eSandbox sandbox(topology, std::vector<std::string>{"--models", ZUQOR_EXAMPLE_MODELS});
    const sManagerApi& api = sandbox.manager();
    const std::int32_t card = 0x010000, box = 0x040000;
    for (int run = 0; run < 2; ++run) {
        std::int32_t session = 0;
        ASSERT_EQ(api.initialize(kQorManInitDefault, &session), 0);
        std::size_t count = 0;
        EXPECT_EQ(api.getDeviceHandles(session, nullptr, &count), kQorManErrInsufficientBufferSize);
        ASSERT_EQ(count, 2u);
        std::int32_t handles[2] = {};
        ASSERT_EQ(api.getDeviceHandles(session, handles, &count), 0);
        EXPECT_EQ(handles[0], card);
        EXPECT_EQ(handles[1], box);

        EXPECT_EQ(text(api, session, card, kQorManAttrDeviceName), "QOR1");
        EXPECT_EQ(text(api, session, card, kQorManAttrModelName), "QOR Host Card X1");
        EXPECT_EQ(number(api, session, card, kQorManAttrDeviceCategory), 10);
        EXPECT_EQ(number(api, session, card, kQorManAttrDsPortCount), 1);
        EXPECT_EQ(text(api, session, card, kQorManAttrDsPortName + 0), "1");
        EXPECT_EQ(text(api, session, card, kQorManAttrDsPortSlotPath + 0), "MR00:00,00,08");
        EXPECT_EQ(text(api, session, box, kQorManAttrDeviceName), "QOR1Port1Dev1");
        EXPECT_EQ(number(api, session, box, kQorManAttrDepth), 1);
        EXPECT_EQ(text(api, session, box, kQorManAttrUpstreamDeviceName), "QOR1Port1Dev1");
        EXPECT_EQ(api.finalize(session), 0);
    }
    std::ifstream names(sandbox.root() + "/var/lib/zuqormanager/zuqorpci.ini");
    std::stringstream content;
    content << names.rdbuf();
    EXPECT_EQ(content.str(),
              "[MR00:00,08]\nModel = \"QOR Host Card X1\"\nTerminalName = \"QOR1\"\n");
}

// Terminal names are asked of the plug-in when they are read, so an older session shows the
// names of the newest enumeration, while its device set stays as it was.
TEST(LiveTerminalNames, FollowTheNewestEnumeration) {
    cE2eSandbox sandbox(machine(true), fixture("T", false));
    const sManagerApi& api = sandbox.manager();
    std::int32_t first = 0, second = 0;
    ASSERT_EQ(api.initialize(kQorManInitDefault, &first), 0);
    EXPECT_EQ(text(api, first, 0x040000, kQorManAttrDeviceName), "TPort1Dev1");

    sandbox.writeFixture(fixture("U", true));
    ASSERT_EQ(api.initialize(kQorManInitDefault, &second), 0);
    EXPECT_EQ(text(api, first, 0x040000, kQorManAttrDeviceName), "UPort1Dev1");
    EXPECT_EQ(text(api, first, 0x010000, kQorManAttrTerminalDeviceName), "U");
    EXPECT_EQ(text(api, second, 0x040000, kQorManAttrDeviceName), "UPort1Dev1");

    // The driver's device and the plug-in's own report share 04:00.0: the plug-in, registered
    // before the built-in one, wins in the new session.
    EXPECT_EQ(text(api, first, 0x040000, kQorManAttrModelName), "Box");
    EXPECT_EQ(number(api, second, 0x040000, kQorManAttrDeviceCategory), 2);

    // Without the card in the newest enumeration the older session's live names fail.
    sandbox.writeFixture(R"({"devices": []})");
    std::int32_t third = 0;
    ASSERT_EQ(api.initialize(kQorManInitDefault, &third), 0);
    EXPECT_EQ(text(api, first, 0x010000, kQorManAttrDeviceName),
              "status " + std::to_string(kQorManErrInvalidParam));
    std::size_t count = 0;
    api.getDeviceHandles(first, nullptr, &count);
    EXPECT_EQ(count, 2u) << "the first session keeps its devices";

    for (std::int32_t session : {first, second, third}) EXPECT_EQ(api.finalize(session), 0);
}

}  // namespace
