/*
 * Checks how a device object is built from plug-in answers, rejected when those answers contradict
 * each other, linked to a parent, and named by walking up to its terminal device. Each test fills
 * the fake manager's table first, because the constructor reads from it, and then builds devices
 * that keep using that manager. Linking comes after building and matches a child's upstream bus
 * with the bus of one of the parent's ports. Later edits to the table separate values copied at
 * construction from the terminal name, which is asked again on demand. Failures are compared as
 * status codes.
 */
#include "../support/descriptionMember.h"
#include "cQorDevice.h"
#include "error/zuerrCatch.h"
#include "error/zuerrDescriptionReader.h"
#include "fakePluginManager.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ZUQOR_NAMESPACE;
using namespace zuqorTest;

namespace {

using cDevice = cQorDeviceTemplated<cFakePluginManager>;

const sQorDeviceAddress kAt{3, 4, 1};

// The code `body` raises, 0 when it raises nothing.
std::int32_t statusOf(const std::function<void()>& body) {
    // The lambda returns 0 itself because `body` has no result; a raised code replaces that 0.
    return zuerr::catchToStatus([&] {
        body();
        return 0;
    });
}

TEST(DeviceConstruction, ReadsEveryValueOfItsOwnAddress) {
    cFakePluginManager plugins;
    // A std::map reference survives the insertion of other entries, so `device` still refers to
    // the kAt entry after the neighbour is added and when the answers change at the end.
    sFakeDevice& device = plugins.devices[kAt];
    // Assigns the whole entry, so it has to come before the single fields, which it would
    // otherwise reset to their defaults.
    device = terminalDevice("T7", {});
    device.modelName = "Switch";
    device.category = 6;
    device.linkWidthPerLabel = 8;
    device.value09 = 9;
    device.value0A = 10;
    device.upstreamBus = 2;
    // The values are name, bus, slot path, link width and link parameter. The ports differ in each
    // of them, so reading the wrong port or field shows up.
    device.ports = {{"A", 5, "MR0:1.0", 16, 4}, {"B", 7, "MR0:2.0", 1, -1}};
    // A neighbour that would give itself away in every value.
    plugins.devices[{3, 4, 0}] = terminalDevice("Other", {port("X", 9)});

    const cDevice built(kAt, &plugins);
    // Has to be checked before any name getter runs, since those may ask the plug-in again and
    // raise the count.
    EXPECT_EQ(plugins.terminalNameCalls, 1);
    EXPECT_TRUE(built.getAddress() == kAt);
    EXPECT_EQ(built.getModelName(), "Switch");
    EXPECT_EQ(built.getCategory(), 6);
    EXPECT_EQ(built.getLinkWidthPerLabel(), 8);
    EXPECT_EQ(built.getValue09(), 9);
    EXPECT_EQ(built.getValue0A(), 10);
    EXPECT_EQ(built.getUpstreamBus(), 2);
    EXPECT_TRUE(built.isTerminal());
    EXPECT_EQ(built.getDsPortCount(), 2);
    const std::vector<std::string> names{built.getDsPortName(0), built.getDsPortName(1)};
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(built.getDsPortSlotPath(0), "MR0:1.0");
    EXPECT_EQ(built.getDsPortSlotPath(1), "MR0:2.0");
    EXPECT_EQ(built.getDsPortLinkWidth(0), 16);
    EXPECT_EQ(built.getDsPortLinkWidth(1), 1);
    EXPECT_EQ(built.getDsPortLinkParam(0), 4);
    EXPECT_EQ(built.getDsPortLinkParam(1), -1);
    EXPECT_EQ(built.findDsPortByBus(7), 1);
    // Bus 6 lies between the two port buses 5 and 7, so only an exact match gives the right
    // answer; -1 means no port.
    EXPECT_EQ(built.findDsPortByBus(6), -1);

    // Everything but the terminal name was copied: the plug-in changing its mind shows nowhere.
    device.modelName = "Changed";
    // After this the fake has no port at index 1, so the name "B" below can only come from the
    // device's own copy.
    device.ports.clear();
    EXPECT_EQ(built.getModelName(), "Switch");
    EXPECT_EQ(built.getDsPortName(1), "B");
}

// Pins four rules and their order: a model name and a category are present; there is an upstream
// link or a port; a device that is not terminal has at most one port; a device is terminal or has
// an upstream link. A case that breaks several rules must fail at the lowest number. Without
// model, link and port it fails at 1, not 2; with two ports but neither terminal status nor link
// it fails at 3, not 4.
TEST(DeviceConstruction, ChecksConsistencyInOrder) {
    struct Case {
        const char* what;
        std::function<void(sFakeDevice&)> change;
        int failingCheck;  // 0: the device is built
    };
    // Starting point: a terminal device without an upstream link and with one port.
    const Case cases[] = {
        {"consistent", [](sFakeDevice&) {}, 0},
        {"no model", [](sFakeDevice& d) { d.modelName = "_"; }, 1},
        {"no category", [](sFakeDevice& d) { d.category = 0; }, 1},
        {"no model, no link, no port",
         [](sFakeDevice& d) {
             d.modelName = "_";
             d.ports.clear();
         },
         1},
        {"terminal without link or port", [](sFakeDevice& d) { d.ports.clear(); }, 2},
        {"neither terminal, nor link, nor port",
         [](sFakeDevice& d) {
             // Breaks rule 4 as well, since no link is set either; the expected 2 shows that the
             // missing link and port are noticed first.
             d.terminalName = "_";
             d.ports.clear();
         },
         2},
        {"chain device with two ports",
         [](sFakeDevice& d) {
             d.terminalName = "_";
             d.upstreamBus = 1;
             d.ports.push_back(port("2", 9));
         },
         3},
        {"neither terminal nor link, two ports",
         [](sFakeDevice& d) {
             d.terminalName = "_";
             d.ports.push_back(port("2", 9));
         },
         3},
        {"neither terminal nor link", [](sFakeDevice& d) { d.terminalName = "_"; }, 4},
        {"terminal with link and two ports",
         [](sFakeDevice& d) {
             // The same link and port count as the chain device with two ports, but the terminal
             // name stays "T", so the limit of one port does not apply.
             d.upstreamBus = 1;
             d.ports.push_back(port("2", 9));
         },
         0},
        {"chain device with one port",
         [](sFakeDevice& d) {
             d.terminalName = "_";
             d.upstreamBus = 1;
         },
         0},
        {"chain device without ports",
         [](sFakeDevice& d) {
             d.terminalName = "_";
             d.upstreamBus = 1;
             d.ports.clear();
         },
         0},
        {"terminal without a name yet",
         [](sFakeDevice& d) {
             // This code says the device is terminal but has no name yet, so construction has to
             // accept it instead of passing the code on.
             d.failures[eQuery::terminalName] = kQorPluginErrTerminalWithoutName;
         },
         0},
    };
    // The line of each check, learnt from the first case that fails there.
    std::map<int, std::int32_t> lines;
    // All failing checks raise the same code, so the source line in the exception's description is
    // what tells them apart. Cases with the same number must report the same line, and different
    // numbers must report rising lines.
    for (const Case& c : cases) {
        cFakePluginManager plugins;
        plugins.devices[kAt] = terminalDevice("T", {port("1", 8)});
        c.change(plugins.devices[kAt]);
        try {
            cDevice device(kAt, &plugins);
            // Reached only when construction raised nothing, so a case that should have failed is
            // reported here.
            EXPECT_EQ(c.failingCheck, 0) << c.what;
        } catch (const zuerr::Exception& exception) {
            ASSERT_NE(c.failingCheck, 0) << c.what << ": " << exception.code();
            EXPECT_EQ(exception.code(), kQorManErrInvalidDevice) << c.what;
            EXPECT_EQ(member(exception.what(), "file"), "cQorDevice.h") << c.what;
            const char* lineMember = zuerr::findMember(exception.what(), "line");
            ASSERT_NE(lineMember, nullptr) << c.what;
            const std::int32_t line = zuerr::readIntValue(lineMember, -1);
            // emplace leaves an existing entry alone, so `known` holds the line learnt first and
            // later cases are compared with it.
            const auto known = lines.emplace(c.failingCheck, line).first;
            EXPECT_EQ(known->second, line) << c.what;
        }
    }
    ASSERT_EQ(lines.size(), 4u);
    for (int check = 1; check < 4; ++check) EXPECT_LT(lines[check], lines[check + 1]);
}

// Nine queries with two codes each give 18 constructions, and each must end with exactly the code
// that was planted. Neither code is the one for a terminal device without a name, which
// construction tolerates.
TEST(DeviceConstruction, PassesOnFailedQueries) {
    const eQuery queries[] = {eQuery::modelName,         eQuery::category,    eQuery::terminalName,
                              eQuery::linkWidthPerLabel, eQuery::value09,     eQuery::value0A,
                              eQuery::dsPortCount,       eQuery::upstreamBus, eQuery::dsPortInfo};
    for (const eQuery query : queries) {
        for (const std::int32_t code : {kQorManErrInvalidParam, kZuPciBrdErrTreeUnreadable}) {
            cFakePluginManager plugins;
            // The port is needed for the dsPortInfo round: with no port there would be no port
            // information to ask for.
            plugins.devices[kAt] = terminalDevice("T", {port("1", 8)});
            plugins.devices[kAt].failures[query] = code;
            EXPECT_EQ(statusOf([&] { cDevice device(kAt, &plugins); }), code)
                << int(query) << " " << code;
        }
    }
    // The table is empty, so the fake itself raises the invalid-parameter code for the unknown
    // address. A null manager has to end with the same code.
    cFakePluginManager plugins;
    EXPECT_EQ(statusOf([&] { cDevice device(kAt, &plugins); }), kQorManErrInvalidParam);
    EXPECT_EQ(statusOf([] { cDevice device(kAt, nullptr); }), kQorManErrInvalidParam);
}

TEST(DeviceConstruction, ATerminalDeviceWithoutANameIsAskedAgainLater) {
    cFakePluginManager plugins;
    sFakeDevice& answers = plugins.devices[kAt];
    // With no upstream bus and the name "_", this entry would break the rule that a device is
    // terminal or linked. Only the planted failure code makes it count as terminal.
    answers = chainDevice(-1, {port("1", 8)});
    answers.failures[eQuery::terminalName] = kQorPluginErrTerminalWithoutName;
    cDevice device(kAt, &plugins);
    EXPECT_TRUE(device.isTerminal());
    EXPECT_EQ(device.getDepth(), 0);

    // Only construction tolerates the missing name.
    EXPECT_EQ(statusOf([&] { device.getTerminalDeviceName(); }), kQorPluginErrTerminalWithoutName);
    EXPECT_EQ(statusOf([&] { device.getDeviceName(); }), kQorPluginErrTerminalWithoutName);
    answers.failures.clear();
    // The plug-in now answers, but with "_", and construction read no name to fall back on, so "_"
    // is the result.
    EXPECT_EQ(device.getTerminalDeviceName(), "_");
    EXPECT_EQ(device.getDeviceName(), "_");
    // The new name shows without rebuilding the device, because the getter asks the plug-in on
    // each of these calls.
    answers.terminalName = "Late";
    EXPECT_EQ(device.getTerminalDeviceName(), "Late");
}

// T with two ports; A on T's port "1", B on A, C (a terminal device) on B, D on T's port "2".
class DeviceChain : public testing::Test {
protected:
    // Builds the five devices first and links them afterwards. A link holds because the child's
    // upstream bus equals a port bus of the parent: B hangs on bus 3, which is the bus of A's port
    // "a". The links use EXPECT_TRUE because googletest's ASSERT macros return from the function
    // and cannot be used in a constructor.
    DeviceChain() {
        plugins.devices[kT] = terminalDevice("T", {port("1", 2), port("2", 5)});
        plugins.devices[kA] = chainDevice(2, {port("a", 3)});
        plugins.devices[kB] = chainDevice(3, {port("b", 4)});
        plugins.devices[kC] = terminalDevice("C", {port("c", 6)});
        // terminalDevice sets no upstream bus; bus 4 puts C on B's port "b" while it stays
        // terminal.
        plugins.devices[kC].upstreamBus = 4;
        plugins.devices[kD] = chainDevice(5, {});
        for (const auto& entry : plugins.devices) {
            // Keyed by bus alone, so two fixture devices must not share a bus number.
            built[entry.first.bus] = std::make_unique<cDevice>(entry.first, &plugins);
        }
        EXPECT_TRUE(device(kA).linkToParent(device(kT)));
        EXPECT_TRUE(device(kB).linkToParent(device(kA)));
        EXPECT_TRUE(device(kC).linkToParent(device(kB)));
        EXPECT_TRUE(device(kD).linkToParent(device(kT)));
    }
    // Valid only for the five fixture addresses: operator[] would add a null pointer for another
    // bus, and that would be dereferenced here.
    cDevice& device(const sQorDeviceAddress& address) { return *built[address.bus]; }

    static constexpr sQorDeviceAddress kT{1, 0, 0}, kA{2, 0, 0}, kB{3, 0, 0}, kC{4, 0, 0},
        kD{5, 0, 0};
    // Declared before `built`, so it is destroyed after the devices that were given its address.
    cFakePluginManager plugins;
    std::map<int, std::unique_ptr<cDevice>> built;
};

// A chain name is the terminal name, "Port", the terminal device's port name, "Dev" and the depth:
// B sits two below T's port "1", hence "TPort1Dev2". C starts a new chain, so its depth is 0 and
// its name is its own, yet its upstream name continues T's chain as "TPort1Dev3". The upstream
// port belongs to the direct parent, so for B it is "a", not "1".
TEST_F(DeviceChain, NamesFollowTheChainFromItsTerminalDevice) {
    struct Case {
        sQorDeviceAddress at;
        std::int32_t depth;
        const char* deviceName;
        const char* terminalName;
        const char* terminalPortName;
        const char* upstreamDeviceName;
        const char* upstreamPortName;
        const char* upstreamPortSlotPath;
    };
    const Case cases[] = {
        {kT, 0, "T", "T", "_", "_", "_", "_"},
        {kA, 1, "TPort1Dev1", "T", "1", "TPort1Dev1", "1", "MR0:1"},
        {kB, 2, "TPort1Dev2", "T", "1", "TPort1Dev2", "a", "MR0:a"},
        {kC, 0, "C", "C", "1", "TPort1Dev3", "b", "MR0:b"},
        {kD, 1, "TPort2Dev1", "T", "2", "TPort2Dev1", "2", "MR0:2"},
    };
    for (const Case& c : cases) {
        // Calls go through the interface, so its default bus argument is the one used for
        // getTerminalPortName().
        const iQorDevice& d = device(c.at);
        SCOPED_TRACE(int(c.at.bus));
        EXPECT_EQ(d.getDepth(), c.depth);
        EXPECT_EQ(d.getDeviceName(), c.deviceName);
        EXPECT_EQ(d.getTerminalDeviceName(), c.terminalName);
        EXPECT_EQ(d.getTerminalPortName(), c.terminalPortName);
        EXPECT_EQ(d.getUpstreamDeviceName(), c.upstreamDeviceName);
        EXPECT_EQ(d.getUpstreamPortName(), c.upstreamPortName);
        EXPECT_EQ(d.getUpstreamPortSlotPath(), c.upstreamPortSlotPath);
    }
    // The bus argument matters only at the terminal device.
    EXPECT_EQ(device(kT).getTerminalPortName(5), "2");
    // T has ports on buses 2 and 5 only, so bus 7 finds none. B ignores the same argument and
    // reports the port its chain starts from.
    EXPECT_EQ(device(kT).getTerminalPortName(7), "_");
    EXPECT_EQ(device(kB).getTerminalPortName(7), "1");
    // Given the bus of its own port, C answers with that port; without an argument, as in the
    // table above, it names T's port "1".
    EXPECT_EQ(device(kC).getTerminalPortName(6), "c");
}

TEST_F(DeviceChain, TerminalNamesAreAskedAtQueryTime) {
    // Building the fixture has already asked for terminal names, so the test counts from here. B
    // is two levels down, yet one name costs one query.
    const int before = plugins.terminalNameCalls;
    EXPECT_EQ(device(kB).getDeviceName(), "TPort1Dev2");
    EXPECT_EQ(plugins.terminalNameCalls, before + 1);

    plugins.devices[kT].terminalName = "U";
    EXPECT_EQ(device(kB).getDeviceName(), "UPort1Dev2");
    // C has its own name, but its upstream name is built from T's and so follows the change.
    EXPECT_EQ(device(kC).getUpstreamDeviceName(), "UPort1Dev3");
    EXPECT_EQ(device(kT).getDeviceName(), "U");
    // No live answer: the name read at construction stands in.
    plugins.devices[kT].terminalName = "_";
    EXPECT_EQ(device(kA).getTerminalDeviceName(), "T");
    EXPECT_EQ(device(kA).getDeviceName(), "TPort1Dev1");

    // A failing live query reaches every name built on it, and only those.
    plugins.devices[kT].failures[eQuery::terminalName] = kQorManErrInvalidParam;
    for (const sQorDeviceAddress& at : {kT, kA, kB}) {
        EXPECT_EQ(statusOf([&] { device(at).getTerminalDeviceName(); }), kQorManErrInvalidParam);
        EXPECT_EQ(statusOf([&] { device(at).getDeviceName(); }), kQorManErrInvalidParam);
    }
    EXPECT_EQ(statusOf([&] { device(kC).getUpstreamDeviceName(); }), kQorManErrInvalidParam);
    // C asks for its own terminal name, which does not fail. Depth and upstream port name, checked
    // next, need no terminal name at all.
    EXPECT_EQ(device(kC).getDeviceName(), "C");
    EXPECT_EQ(device(kB).getDepth(), 2);
    EXPECT_EQ(device(kB).getUpstreamPortName(), "a");
}

TEST(DeviceTree, AChainWithoutTerminalDeviceHasNoNames) {
    cFakePluginManager plugins;
    const sQorDeviceAddress top{1, 0, 0}, below{2, 0, 0};
    // The top device has an upstream bus, which makes it valid, but no parent is ever linked, so a
    // walk upwards ends without a terminal device and depth is -1.
    plugins.devices[top] = chainDevice(7, {port("x", 8)});
    plugins.devices[below] = chainDevice(8, {});
    cDevice topDevice(top, &plugins);
    cDevice belowDevice(below, &plugins);
    ASSERT_TRUE(belowDevice.linkToParent(topDevice));

    for (const cDevice* d : {&topDevice, &belowDevice}) {
        EXPECT_EQ(d->getDepth(), -1);
        EXPECT_EQ(d->getDeviceName(), "_");
        EXPECT_EQ(d->getTerminalDeviceName(), "_");
        EXPECT_EQ(d->getTerminalPortName(), "_");
        EXPECT_EQ(d->getUpstreamDeviceName(), "_");
    }
    // The port it hangs on is known all the same.
    EXPECT_EQ(belowDevice.getUpstreamPortName(), "x");
    EXPECT_EQ(belowDevice.getUpstreamPortSlotPath(), "MR0:x");
    EXPECT_EQ(plugins.terminalNameCalls, 2);  // construction only
}

TEST(DeviceTree, TheFirstOfTwoPortsOnOneBusCounts) {
    cFakePluginManager plugins;
    const sQorDeviceAddress top{1, 0, 0}, below{2, 0, 0};
    // Both ports lead to bus 2, so the lower index has to win in the direct search and in each
    // name derived from it.
    plugins.devices[top] = terminalDevice("T", {port("L", 2), port("R", 2)});
    plugins.devices[below] = chainDevice(2, {});
    cDevice topDevice(top, &plugins);
    cDevice belowDevice(below, &plugins);
    ASSERT_TRUE(belowDevice.linkToParent(topDevice));
    EXPECT_EQ(topDevice.findDsPortByBus(2), 0);
    EXPECT_EQ(topDevice.getTerminalPortName(2), "L");
    EXPECT_EQ(belowDevice.getTerminalPortName(), "L");
    EXPECT_EQ(belowDevice.getUpstreamPortName(), "L");
    EXPECT_EQ(belowDevice.getDeviceName(), "TPortLDev1");
}

TEST(DeviceTree, APortWithoutANameGivesNoChainName) {
    cFakePluginManager plugins;
    const sQorDeviceAddress top{1, 0, 0}, below{2, 0, 0}, terminal{3, 0, 0};
    // "_" stands for no name. Depth and terminal device are still found, but a composed name would
    // contain the placeholder, so the whole name becomes "_".
    plugins.devices[top] = terminalDevice("T", {port("_", 2)});
    plugins.devices[below] = chainDevice(2, {port("b", 3)});
    plugins.devices[terminal] = terminalDevice("C", {port("c", 4)});
    plugins.devices[terminal].upstreamBus = 3;
    cDevice topDevice(top, &plugins), belowDevice(below, &plugins);
    cDevice terminalOnBelow(terminal, &plugins);
    ASSERT_TRUE(belowDevice.linkToParent(topDevice));
    ASSERT_TRUE(terminalOnBelow.linkToParent(belowDevice));
    EXPECT_EQ(belowDevice.getDepth(), 1);
    EXPECT_EQ(belowDevice.getTerminalDeviceName(), "T");
    EXPECT_EQ(belowDevice.getDeviceName(), "_");
    EXPECT_EQ(belowDevice.getUpstreamDeviceName(), "_");
    // Its direct parent port is properly named "b"; the gap is one level higher, at the port where
    // the chain starts, and still leaves no name.
    EXPECT_EQ(terminalOnBelow.getUpstreamDeviceName(), "_");
}

TEST(DeviceTree, AFailedLinkKeepsThePreviousParent) {
    cFakePluginManager plugins;
    const sQorDeviceAddress first{1, 0, 0}, second{2, 0, 0}, child{3, 0, 0};
    plugins.devices[first] = terminalDevice("F", {port("1", 4)});
    plugins.devices[second] = terminalDevice("S", {port("1", 5)});
    plugins.devices[child] = chainDevice(4, {});
    cDevice firstDevice(first, &plugins), secondDevice(second, &plugins);
    cDevice childDevice(child, &plugins);
    // The child hangs on bus 4 and the second device only has a port on bus 5, so linking fails
    // and leaves the parent null. After a successful link to the first device, the same failure
    // must not clear it.
    EXPECT_FALSE(childDevice.linkToParent(secondDevice));
    EXPECT_EQ(childDevice.getParent(), nullptr);
    EXPECT_TRUE(childDevice.linkToParent(firstDevice));
    EXPECT_FALSE(childDevice.linkToParent(secondDevice));
    EXPECT_EQ(childDevice.getParent(), &firstDevice);
    EXPECT_EQ(childDevice.getTerminalDeviceName(), "F");
    // A device without ports is no parent, whatever the bus asked for.
    EXPECT_EQ(childDevice.findDsPortByBus(-1), -1);
}

TEST(DevicePorts, AnIndexBeyondThePortsIsInvalid) {
    cFakePluginManager plugins;
    const sQorDeviceAddress withPorts{1, 0, 0}, withoutPorts{2, 0, 0};
    plugins.devices[withPorts] = terminalDevice("T", {port("1", 2), port("2", 3)});
    plugins.devices[withoutPorts] = chainDevice(2, {});
    const cDevice two(withPorts, &plugins), none(withoutPorts, &plugins);
    const std::function<void(const iQorDevice&, std::uint32_t)> accessors[] = {
        [](const iQorDevice& d, std::uint32_t i) { d.getDsPortName(i); },
        [](const iQorDevice& d, std::uint32_t i) { d.getDsPortSlotPath(i); },
        [](const iQorDevice& d, std::uint32_t i) { d.getDsPortLinkWidth(i); },
        [](const iQorDevice& d, std::uint32_t i) { d.getDsPortLinkParam(i); },
    };
    for (const auto& access : accessors) {
        EXPECT_EQ(statusOf([&] { access(two, 1); }), 0);
        // Two ports allow the indices 0 and 1, so 2 is the first one out of range.
        EXPECT_EQ(statusOf([&] { access(two, 2); }), kQorManErrInvalidParam);
        // As a signed number this index would be -1 and pass a test against the upper bound alone.
        EXPECT_EQ(statusOf([&] { access(two, 0xFFFFFFFFu); }), kQorManErrInvalidParam);
        EXPECT_EQ(statusOf([&] { access(none, 0); }), kQorManErrInvalidParam);
    }
}

}  // namespace
