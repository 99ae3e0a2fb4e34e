/*
 * Builds device caches over a scripted fake plug-in manager and checks which devices they keep,
 * how these link into trees and what their attributes read. A test fills plugins.devices by
 * address, then constructs the cache, which refreshes and lists the plug-ins' devices once and
 * links them. The number given to chainDevice is its upstream bus and the one given to port is the
 * bus behind that port; equal numbers make a link. Some names are still queried from the fake
 * after construction, so the fake must outlive the cache, and changes made to it later show up in
 * reads.
 */
#include "cQorCache.h"
#include "cQorDevice.h"
#include "error/zuerrCatch.h"
#include "fakePluginManager.h"
#include "qorAttributeDispatch.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ZUQOR_NAMESPACE;
using namespace zuqorTest;

namespace {

using cCache = cQorCacheTemplated<cFakePluginManager, cQorDeviceTemplated<cFakePluginManager>>;

// Keeps the order of listAddresses, so the comparisons with a written-out vector also check that
// devices come in ascending address order.
std::vector<std::int32_t> handlesOf(const cQorCache& cache) {
    std::vector<std::int32_t> handles;
    for (const auto& address : cache.listAddresses()) handles.push_back(address.toHandle());
    return handles;
}

// The defaults suit the tests that place each device on a bus of its own: handle(4) is bus 4,
// device 0, function 0.
std::int32_t handle(std::uint8_t bus, std::uint8_t device = 0, std::uint8_t function = 0) {
    return sQorDeviceAddress{bus, device, function}.toHandle();
}

// The name A is used three times because dropping devices in pairs would let the third one
// through. Of the ten devices, those on buses 4, 5, 8, 9 and 10 remain.
TEST(DeviceCache, DevicesSharingATerminalNameAreAllLeftOut) {
    cFakePluginManager plugins;
    plugins.devices[{1, 0, 0}] = terminalDevice("A", {port("1", 20)});
    plugins.devices[{2, 0, 0}] = terminalDevice("A", {port("1", 21)});
    plugins.devices[{3, 0, 0}] = terminalDevice("A", {port("1", 22)});
    // Names differ by case or by length only: all distinct.
    plugins.devices[{4, 0, 0}] = terminalDevice("a", {port("1", 23)});
    // The devices on buses 8 and 9 ask for upstream buses 23 and 24, the ports of "a" and "AA".
    // Their names below thus also prove that these two cards still work as parents.
    plugins.devices[{5, 0, 0}] = terminalDevice("AA", {port("1", 24)});
    plugins.devices[{6, 0, 0}] = terminalDevice("B", {port("1", 25)});
    plugins.devices[{7, 0, 0}] = terminalDevice("B", {port("1", 26)});
    // Devices without a name never clash.
    plugins.devices[{8, 0, 0}] = chainDevice(23, {});
    plugins.devices[{9, 0, 0}] = chainDevice(24, {});
    // A device left out is nobody's parent.
    plugins.devices[{10, 0, 0}] = chainDevice(20, {});
    const cCache cache(&plugins);
    EXPECT_EQ(handlesOf(cache),
              (std::vector<std::int32_t>{handle(4), handle(5), handle(8), handle(9), handle(10)}));
    // A device name is built from the terminal name, "Port", the terminal port's name, "Dev" and
    // the depth: one step below port 1 of "a" gives "aPort1Dev1".
    EXPECT_EQ(cache.findDevice({8, 0, 0}).getDeviceName(), "aPort1Dev1");
    EXPECT_EQ(cache.findDevice({9, 0, 0}).getDeviceName(), "AAPort1Dev1");
    // Its upstream bus 20 belongs to a port of the first "A", which was left out. The device stays
    // in the cache, but without a terminal device its depth is -1.
    EXPECT_EQ(cache.findDevice({10, 0, 0}).getDepth(), -1);
    EXPECT_EQ(plugins.refreshCalls, 1);
}

// A device that fails is skipped by itself and doesn't stop the construction. The devices on buses
// 2 to 5 all ask for upstream bus 2, so their place in the tree can't be what separates them; bus
// 5 shows that a good device after three bad ones is still taken.
TEST(DeviceCache, DevicesThatCannotBeBuiltAreLeftOut) {
    cFakePluginManager plugins;
    plugins.devices[{1, 0, 0}] = terminalDevice("T", {port("1", 2)});
    plugins.devices[{2, 0, 0}] = chainDevice(2, {port("x", 3), port("y", 4)});  // inconsistent
    plugins.devices[{3, 0, 0}] = chainDevice(2, {});
    plugins.devices[{3, 0, 0}].failures[eQuery::upstreamBus] = kZuPciBrdErrTreeUnreadable;
    plugins.devices[{4, 0, 0}] = chainDevice(2, {});
    // No query fails for this device: the category 0 alone keeps it out.
    plugins.devices[{4, 0, 0}].category = 0;
    plugins.devices[{5, 0, 0}] = chainDevice(2, {});
    const cCache cache(&plugins);
    EXPECT_EQ(handlesOf(cache), (std::vector<std::int32_t>{handle(1), handle(5)}));
}

// The terminal name is queried twice, and a script gives the status of each query in turn, with 0
// for success. An error at the second query removes the device whatever the first one gave. Device
// U has no script and must survive each time.
TEST(DeviceCache, AFailingTerminalNameQueryLeavesTheDeviceOut) {
    // The scripts: the construction's query, then the cache's own.
    const std::deque<std::int32_t> scripts[] = {
        {kQorPluginErrTerminalWithoutName, kQorPluginErrTerminalWithoutName},
        {0, kQorPluginErrTerminalWithoutName},
        {0, kQorManErrInvalidParam},
        {0, kZuPciBrdErrTreeUnreadable},
    };
    for (const auto& script : scripts) {
        cFakePluginManager plugins;
        plugins.devices[{1, 0, 0}] = terminalDevice("T", {port("1", 2)});
        plugins.devices[{1, 0, 0}].terminalNameScript = script;
        plugins.devices[{2, 0, 0}] = terminalDevice("U", {port("1", 3)});
        const cCache cache(&plugins);
        EXPECT_EQ(handlesOf(cache), std::vector<std::int32_t>{handle(2)}) << script.back();
    }
    // A terminal device whose name is still missing at the cache's query stays, without a name.
    cFakePluginManager plugins;
    // The script has one entry and so covers the construction's query only. The cache's own query
    // then succeeds with "_", the text that the name getters also give when there is no name.
    plugins.devices[{1, 0, 0}] = terminalDevice("_", {port("1", 2)});
    plugins.devices[{1, 0, 0}].terminalNameScript = {kQorPluginErrTerminalWithoutName};
    plugins.devices[{2, 0, 0}] = chainDevice(2, {});
    const cCache cache(&plugins);
    EXPECT_EQ(handlesOf(cache), (std::vector<std::int32_t>{handle(1), handle(2)}));
    EXPECT_EQ(cache.findDevice({1, 0, 0}).getTerminalDeviceName(), "_");
    EXPECT_EQ(cache.findDevice({2, 0, 0}).getDepth(), 1);
    // The link is made, as the depth of 1 shows, but without a terminal name no device name can be
    // put together.
    EXPECT_EQ(cache.findDevice({2, 0, 0}).getDeviceName(), "_");
}

// Ports "h" and "l" both lead to bus 9, and function 0 wins over function 1 although it is entered
// second. The device on bus 1 comes before both candidates in address order, so linking must not
// depend on the parent having been visited first.
TEST(DeviceCache, ADeviceHangsOnTheLowestAddressThatLeadsToIt) {
    cFakePluginManager plugins;
    // The device comes first, its candidates differ in the function number only.
    plugins.devices[{1, 0, 0}] = chainDevice(9, {});
    plugins.devices[{2, 3, 1}] = terminalDevice("High", {port("h", 9)});
    plugins.devices[{2, 3, 0}] = terminalDevice("Low", {port("l", 9)});
    // A port whose bus is unknown leads nowhere, not even to a device without an upstream link.
    plugins.devices[{2, 4, 0}] = terminalDevice("Other", {port("o", 8), port("unknown", -1)});
    const cCache cache(&plugins);
    const iQorDevice& device = cache.findDevice({1, 0, 0});
    EXPECT_EQ(device.getDeviceName(), "LowPortlDev1");
    EXPECT_EQ(device.getUpstreamPortName(), "l");
    // The unknown port reports bus -1. If a terminal device's absent upstream bus were compared
    // with it as an ordinary number, these two roots would hang on that port, so both must report
    // no upstream link.
    for (const sQorDeviceAddress& root : {sQorDeviceAddress{2, 3, 0}, sQorDeviceAddress{2, 3, 1}}) {
        EXPECT_EQ(cache.findDevice(root).getUpstreamPortName(), "_");
        EXPECT_EQ(cache.findDevice(root).getUpstreamDeviceName(), "_");
    }
}

// Links are made in address order, and the one that would close a loop is refused. With two
// devices, the first takes port "y" of the second; the second would then need port "x" of the
// first and gets nothing. In the ring of three the last device is likewise refused. No terminal
// device is reached in these cases, so each depth is -1. In the last case the second device skips
// "x" and takes "t" of T, which gives it depth 1 and the first device depth 2.
TEST(DeviceCache, LinksThatWouldCloseALoopAreRefused) {
    struct Case {
        const char* what;
        std::vector<sFakeDevice> devices;  // at buses 1, 2, ...
        // Per device: depth, device name, upstream port name.
        std::vector<std::int32_t> depths;
        std::vector<std::string> names;
        std::vector<std::string> upstreamPorts;
    };
    const Case cases[] = {
        {"its own port", {chainDevice(4, {port("self", 4)})}, {-1}, {"_"}, {"_"}},
        {"two devices on each other's port",
         {chainDevice(5, {port("x", 6)}), chainDevice(6, {port("y", 5)})},
         {-1, -1},
         {"_", "_"},
         {"y", "_"}},
        {"three in a ring",
         {chainDevice(5, {port("x", 6)}), chainDevice(6, {port("y", 7)}),
          chainDevice(7, {port("z", 5)})},
         {-1, -1, -1},
         {"_", "_", "_"},
         {"z", "x", "_"}},
        {"the next candidate closes no loop",
         {chainDevice(5, {port("x", 6)}), chainDevice(6, {port("y", 5)}),
          terminalDevice("T", {port("t", 6)})},
         {2, 1, 0},
         {"TPorttDev2", "TPorttDev1", "T"},
         {"y", "t", "_"}},
    };
    for (const Case& c : cases) {
        cFakePluginManager plugins;
        for (std::size_t i = 0; i < c.devices.size(); ++i) {
            // Index i becomes bus i + 1, so the order within a case is also the address order in
            // which links are tried.
            plugins.devices[{std::uint8_t(i + 1), 0, 0}] = c.devices[i];
        }
        const cCache cache(&plugins);
        // A refused link must not cost the device its place in the cache. The assertion is fatal
        // because the lookups below need every device to be there.
        ASSERT_EQ(cache.listAddresses().size(), c.devices.size()) << c.what;
        for (std::size_t i = 0; i < c.devices.size(); ++i) {
            const iQorDevice& device = cache.findDevice({std::uint8_t(i + 1), 0, 0});
            SCOPED_TRACE(std::string(c.what) + ", device " + std::to_string(i + 1));
            EXPECT_EQ(device.getDepth(), c.depths[i]);
            EXPECT_EQ(device.getDeviceName(), c.names[i]);
            EXPECT_EQ(device.getUpstreamPortName(), c.upstreamPorts[i]);
            // Only a device below a terminal device has a terminal port. T itself has depth 0 and
            // so gets "_" as well.
            EXPECT_EQ(device.getTerminalPortName(), c.depths[i] > 0 ? "t" : "_");
        }
    }
}

// Finding no device is a valid result, while a failed refresh or a null plug-in manager makes the
// constructor throw, so no half-built cache comes into being.
TEST(DeviceCache, EnumerationFailuresAndEmptyEnumerations) {
    cFakePluginManager plugins;
    const cCache empty(&plugins);
    EXPECT_TRUE(empty.listAddresses().empty());
    EXPECT_EQ(plugins.refreshCalls, 1);
    EXPECT_EQ(plugins.listCalls, 1);

    plugins.devices[{1, 0, 0}] = terminalDevice("T", {port("1", 2)});
    plugins.refreshFailure = kZuPciBrdErrTreeUnreadable;
    // The cache is built inside the lambda so that catchToStatus can turn the constructor's
    // exception into a status. The 0 is returned only if nothing was thrown.
    EXPECT_EQ(zuerr::catchToStatus([&] {
                  cCache cache(&plugins);
                  return 0;
              }),
              kZuPciBrdErrTreeUnreadable);
    // Still 1 from the empty cache: after a failed refresh the device list is not asked for.
    EXPECT_EQ(plugins.listCalls, 1);
    EXPECT_EQ(zuerr::catchToStatus([] {
                  cCache cache(nullptr);
                  return 0;
              }),
              kQorManErrInvalidParam);
}

// A text attribute through the copy of the exported getter, with a live query's failure as its
// status; `*value` is set only on success.
std::int32_t textStatus(const cCache& cache, std::int32_t handle, std::uint32_t attribute,
                        std::string* value) {
    // Left uninitialized on purpose of the order below: it is read only after a status of 0, when
    // the getter has filled it.
    char buffer[kQorManTextBufferSize];
    // Failures arrive in two ways, as a returned status or as an exception from a live query;
    // catchToStatus brings both into one value.
    const std::int32_t status =
        zuerr::catchToStatus([&] { return copyTextAttribute(cache, handle, attribute, buffer); });
    if (status == 0) *value = buffer;
    return status;
}

// The manager's attributes read through the dispatch on a cache of real devices.
TEST(DeviceCache, AttributesReadTheDeviceModel) {
    cFakePluginManager plugins;
    // The card's port "1" leads to bus 2, which is the box's upstream bus, so the box hangs there
    // with depth 1. Port "2" leads to bus 9, where there is nothing.
    plugins.devices[{1, 0, 0}] = terminalDevice("T", {port("1", 2), port("2", 9)});
    plugins.devices[{1, 0, 0}].modelName = "Card";
    plugins.devices[{1, 0, 0}].category = 3;
    plugins.devices[{1, 0, 0}].value09 = 9;
    // Port attributes are numbered from the base by index, starting at 0: ports[1] is port "2" and
    // is read as the base attribute + 1.
    plugins.devices[{1, 0, 0}].ports[1].linkWidth = 8;
    plugins.devices[{1, 0, 0}].ports[1].linkParameter = 2;
    plugins.devices[{2, 0, 0}] = chainDevice(2, {port("c", 3)});
    plugins.devices[{2, 0, 0}].modelName = "Box";
    plugins.devices[{2, 0, 0}].linkWidthPerLabel = 4;
    plugins.devices[{2, 0, 0}].value0A = 10;
    const cCache cache(&plugins);
    const std::int32_t card = handle(1), box = handle(2);

    struct NumberCase {
        std::int32_t at;
        std::uint32_t attribute;
        std::int32_t status;
        std::int32_t value;
    };
    // Two refusals are told apart. An attribute that exists but has no value on this device is not
    // supported, such as the link width per label of the card. A port index beyond the device's
    // ports is an invalid parameter: index 2 on the card with two ports, index 1 on the box with
    // one.
    const NumberCase numbers[] = {
        {card, kQorManAttrDepth, 0, 0},
        {box, kQorManAttrDepth, 0, 1},
        {card, kQorManAttrDsPortCount, 0, 2},
        {card, kQorManAttrDeviceCategory, 0, 3},
        {box, kQorManAttrLinkWidthPerLabel, 0, 4},
        {card, kQorManAttrLinkWidthPerLabel, kQorManErrAttributeNotSupported, 0},
        {card, kQorManAttrDeviceValue09, 0, 9},
        {box, kQorManAttrDeviceValue0A, 0, 10},
        {card, kQorManAttrDsPortLinkWidth + 1, 0, 8},
        {card, kQorManAttrDsPortLinkParam + 1, 0, 2},
        {card, kQorManAttrDsPortLinkWidth + 2, kQorManErrInvalidParam, 0},
        {box, kQorManAttrDsPortLinkParam + 1, kQorManErrInvalidParam, 0},
    };
    for (const NumberCase& c : numbers) {
        // Starts at 0 for each case, the value that the refused rows expect to find unchanged.
        std::int32_t value = 0;
        EXPECT_EQ(zuerr::catchToStatus(
                      [&] { return copyNumericAttribute(cache, c.at, c.attribute, &value); }),
                  c.status)
            << std::hex << c.at << " " << c.attribute;
        EXPECT_EQ(value, c.value) << std::hex << c.at << " " << c.attribute;
    }

    struct TextCase {
        std::int32_t at;
        std::uint32_t attribute;
        std::int32_t status;
        const char* value;
    };
    // The card is the root, so its terminal port and upstream attributes are not supported, while
    // the box has them. The slot paths here are "MR0:" followed by the port's name: "MR0:1" for
    // the card's port above the box, "MR0:c" for the box's own port.
    const TextCase texts[] = {
        {card, kQorManAttrModelName, 0, "Card"},
        {card, kQorManAttrDeviceName, 0, "T"},
        {box, kQorManAttrDeviceName, 0, "TPort1Dev1"},
        {box, kQorManAttrTerminalDeviceName, 0, "T"},
        {box, kQorManAttrTerminalPortName, 0, "1"},
        {card, kQorManAttrTerminalPortName, kQorManErrAttributeNotSupported, ""},
        {box, kQorManAttrUpstreamDeviceName, 0, "TPort1Dev1"},
        {card, kQorManAttrUpstreamDeviceName, kQorManErrAttributeNotSupported, ""},
        {box, kQorManAttrUpstreamPortName, 0, "1"},
        {box, kQorManAttrUpstreamPortSlotPath, 0, "MR0:1"},
        {card, kQorManAttrUpstreamPortSlotPath, kQorManErrAttributeNotSupported, ""},
        {card, kQorManAttrDsPortName + 1, 0, "2"},
        {box, kQorManAttrDsPortSlotPath, 0, "MR0:c"},
        {box, kQorManAttrDsPortName + 1, kQorManErrInvalidParam, ""},
    };
    for (const TextCase& c : texts) {
        // A new empty string for each case, so that "" after a refusal shows that nothing was
        // stored.
        std::string value;
        EXPECT_EQ(textStatus(cache, c.at, c.attribute, &value), c.status)
            << std::hex << c.at << " " << c.attribute;
        EXPECT_EQ(value, c.value) << std::hex << c.at << " " << c.attribute;
    }

    // The live query's failure is the attribute's status.
    plugins.devices[{1, 0, 0}].failures[eQuery::terminalName] = kQorPluginErrTerminalWithoutName;
    std::string unread;
    // The failure is set on the card but shows when the box is read, because the box's name starts
    // with the terminal name, which is asked from the card at each read.
    EXPECT_EQ(textStatus(cache, box, kQorManAttrDeviceName, &unread),
              kQorPluginErrTerminalWithoutName);
    // The cache still holds the card, as it was built before. Only the live query for its name now
    // finds no such device, and that gives the invalid parameter.
    plugins.devices.erase({1, 0, 0});
    EXPECT_EQ(textStatus(cache, card, kQorManAttrTerminalDeviceName, &unread),
              kQorManErrInvalidParam);
    EXPECT_EQ(unread, "");
}

}  // namespace
