// What discovery tells an observer about every bridge or device that carries an anchor's
// identifiers: recognised, refused as an anchor (which look-alike missed which map), or
// abandoned with the ports as far as they were read; and that observing changes nothing found.
#include "../support/descriptionMember.h"
#include "discoverySandbox.h"
#include "iDiscoveryObserver.h"
#include "modelText.h"
#include "topologyText.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pciPluginTest {
namespace {

namespace z = ZUQOR_NAMESPACE;
using tLines = std::vector<std::string>;

// Both messages are compared as part of a whole event line, so they must match the reported text
// character for character.
const char kLabelsLeftOver[] = "The number of labels is more than the number of ports.";
const char kLabelsExhausted[] = "Iterator advanced to End.";

// Bus and device print as two hexadecimal digits and the function in decimal, so bus 5, device 0,
// function 0 reads 05:00.0.
std::string addressText(const z::sPciAddress& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x.%u", address.bus, address.device,
                  static_cast<unsigned>(address.function));
    return text;
}

// The "Message" of a status description, else its code.
std::string reason(const std::string& message, std::int32_t code) {
    // The helper marks a missing member with "<absent>". The decimal code then stands in, which is
    // why some expected lines hold -313000 where others hold a sentence.
    const std::string member = zuqorTest::member(message.c_str(), "Message");
    return member != "<absent>" ? member : std::to_string(code);
}

// Every discovery event as one line.
class cDiscoveryRecorder : public z::iDiscoveryObserver {
public:
    void deviceRecognised(int model, const z::sPciAddress& anchor, const std::string& anchorPath,
                          const sPciDeviceRecord& record) override {
        lines.push_back("recognised " + std::to_string(model) + " " + addressText(anchor) + " " +
                        anchorPath + " " + record.terminalName);
    }
    // An empty map or expected path still leaves its surrounding spaces in the line. The address
    // found is printed only when a bridge sits at the expected place.
    void anchorRefused(int model, const z::sAnchorRefusal& refusal) override {
        lines.push_back("refused " + std::to_string(model) + " " + addressText(refusal.candidate) +
                        " " + refusal.candidatePath + " matched " +
                        std::to_string(refusal.matched) + "/" + std::to_string(refusal.required) +
                        " map " + refusal.traversalMap + " to " + refusal.expectedPath + " " +
                        (refusal.bridgeThere ? "holds " + addressText(refusal.found) : "empty"));
    }
    // Labels, link width and ports are written only for an instance that was tried; an untried one
    // ends after its reason. A port reads label/secondary bus/width/maximum width, so "1/3/x2/x8"
    // is label 1 leading to bus 3, running at x2 of x8.
    void instanceAbandoned(int model, const z::sAbandonedInstance& instance) override {
        std::string line = "abandoned " + std::to_string(model) + " " +
                           addressText(instance.anchor) + " " + instance.anchorPath + " " +
                           (instance.tried ? "tried" : "untried") + ": " +
                           reason(instance.message, instance.code);
        if (instance.tried) {
            line += " |";
            for (const std::string& label : instance.labels) line += " " + label;
            line += " per " + std::to_string(instance.linkWidthPerLabel) + " |";
            // Without this condition, an upstream link that was not read could not be told from
            // one that was read as x0/x0.
            if (instance.upstreamRead) {
                line += " up x" + std::to_string(instance.upstreamWidth) + "/x" +
                        std::to_string(instance.upstreamMaxWidth);
            }
            for (const auto& port : instance.ports) {
                line += " " + port.label + "/" + std::to_string(port.secondaryBus) + "/x" +
                        std::to_string(port.linkWidth) + "/x" + std::to_string(port.maxLinkWidth);
            }
        }
        lines.push_back(line);
    }
    void anchorSearchFailed(int model, const z::sPciAddress& at, const std::string& message,
                            std::int32_t code) override {
        lines.push_back("search " + std::to_string(model) + " " + addressText(at) + ": " +
                        reason(message, code));
    }
    // Events stay in the order of the calls, and the tests compare that order too.
    tLines lines;
};

// The two halves of one observed run: what the observer heard, and the records found, each
// described as one line.
struct sObserved {
    tLines events;
    tLines devices;
};

// Observes discovery in the sandbox; what it finds must be what discovery finds unobserved.
sObserved observe(const cDiscoverySandbox& sandbox) {
    // The plain run goes through the cache's initialization and the observed one calls discovery
    // model by model, each with its own collaborators. The compared lines include terminal names
    // and port widths, so a change in either shows as a difference.
    const tLines unobserved = describeAll(sandbox.discover().devices);
    cDiscoveryRecorder recorder;
    // The events start empty because braces evaluate from left to right: copying the recorder's
    // lines here would take them before the observed run had filled them.
    sObserved observed{{}, describeAll(sandbox.observe(recorder))};
    // A fatal assertion cannot be used in a function that returns a value, so a mismatch is
    // recorded and the caller still gets its events.
    EXPECT_EQ(observed.devices, unobserved);
    observed.events = recorder.lines;
    return observed;
}

sModelText boxModel(const std::string& labels, int perLabel) { return switchBox(labels, perLabel); }

// Its links: x4 of x4 unless given.
std::string boxBridge(const sLink& first = {4, 4}, const sLink& second = {4, 4}) {
    // The identifiers and the positions 00.0 and 01.0 agree with switchBox, whose port maps are
    // d0f0 and d1f0. Only the two port links vary; the upstream link stays x4 of x4.
    return bridge("00.0", "1e5a:0500",
                  {bridge("00.0", "1e5a:0501", {}, first), bridge("01.0", "1e5a:0501", {}, second)},
                  sLink{4, 4});
}

// The model's upstream port and both downstream ports carry the anchor's identifiers, so each
// switch offers several possible anchors but must yield one instance. The paths end in 08 and 10
// for the bridges at devices 1 and 2: device times eight plus function, in hexadecimal.
TEST(DiscoveryObserver, HearsOfEveryRecognisedDeviceWithItsName) {
    cDiscoverySandbox sandbox(machine({bridge("01.0", "7a7a:0001", {lookAlikeSwitchBridges()}),
                                       bridge("02.0", "7a7a:0001", {lookAlikeSwitchBridges()})}),
                              {{"shared.ini", render(lookAlikeSwitch())}});
    const sObserved observed = observe(sandbox);
    EXPECT_EQ(observed.events, (tLines{"recognised 0 01:00.0 MR00:00,08 QOR1",
                                       "recognised 0 05:00.0 MR00:00,10 QOR2"}))
        << "the ports that look like the anchor belong to their instances and are not refused";
}

// A lone bridge with the switch's identifiers: its look-alike port is missing, or a bridge of
// other identifiers sits where the port should be.
TEST(DiscoveryObserver, HearsWhichLookAlikeDidNotSitWhereItsMapSays) {
    // Three bridges are required, the upstream port and two downstream ports. The lone bridge fits
    // the upstream port, whose map is empty, which makes 1/3; the first port at d0f0 is the one
    // reported as missing. In the second case a bridge is there, on bus 6, but its identifiers
    // differ.
    const struct {
        const char* name;
        std::vector<std::string> behindLone;
        const char* event;
    } cases[] = {
        {"nothing there",
         {},
         "refused 0 05:00.0 MR00:00,10 matched 1/3 map d0f0 to MR00:00,00,10 empty"},
        {"another bridge there",
         {bridge("00.0", "1e5a:0999", {})},
         "refused 0 05:00.0 MR00:00,10 matched 1/3 map d0f0 to MR00:00,00,10 holds 06:00.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The complete switch on the first bridge shows that a refusal elsewhere does not cost the
        // model its good instance.
        cDiscoverySandbox sandbox(
            machine({bridge("01.0", "7a7a:0001", {lookAlikeSwitchBridges()}),
                     bridge("02.0", "7a7a:0001", {bridge("00.0", "1e5a:0400", c.behindLone)})}),
            {{"shared.ini", render(lookAlikeSwitch())}});
        // Refusals are heard when the search ends, before the records are built.
        EXPECT_EQ(observe(sandbox).events,
                  (tLines{c.event, "recognised 0 01:00.0 MR00:00,08 QOR1"}));
    }
}

// The anchor keeps 1e5a:0500 while the upstream port becomes 0555 and the ports are 0501. With no
// descriptor to name, the expected line has 0 required and an empty map and path, hence its double
// spaces.
TEST(DiscoveryObserver, HearsOfABridgeWithTheAnchorsIdentifiersThatNoDescriptorCarries) {
    sModelText model = boxModel("U,1,2", 0);
    model.upstream = {"1e5a:0555", ""};  // the anchor's identifiers are nowhere in the model
    cDiscoverySandbox sandbox(machine({bridge("01.0", "7a7a:0001", {boxBridge()})}),
                              {{"box.ini", render(model)}});
    EXPECT_EQ(observe(sandbox).events,
              (tLines{"refused 0 01:00.0 MR00:00,08 matched 1/0 map  to  empty"}));
}

// Labels and ports that do not pair: the instance is abandoned with the ports as far as they
// were read beside the model's labels, and later instances of the model are not tried.
TEST(DiscoveryObserver, HearsOfAnAbandonedInstanceWithItsPortsBesideTheLabels) {
    // In the first case three ports face four labels, so label 3 is left over; with 0 per label
    // the widths stay x0. In the second, the x4 upstream link uses U, and a port of maximum x8 at
    // 4 lanes per label needs two labels where only 1 remains. Reading stops at that port, so the
    // second one is not listed.
    const struct {
        const char* name;
        sModelText model;
        sLink firstPort;
        const char* message;
        const char* readSoFar;
    } cases[] = {
        {"a label left over",
         boxModel("U,1,2,3", 0),
         {4, 4},
         kLabelsLeftOver,
         "U 1 2 3 per 0 | 1/3/x0/x0 2/4/x0/x0"},
        {"a port wider than the labels left",
         boxModel("U,1", 4),
         {2, 8},
         kLabelsExhausted,
         "U 1 per 4 | up x4/x4 1/3/x2/x8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cDiscoverySandbox sandbox(machine({bridge("01.0", "7a7a:0001", {boxBridge(c.firstPort)}),
                                           bridge("02.0", "7a7a:0001", {boxBridge()})}),
                                  {{"box.ini", render(c.model)}});
        // The second box repeats the message of the first although it was not tried, and so
        // carries neither labels nor ports.
        EXPECT_EQ(observe(sandbox).events,
                  (tLines{std::string("abandoned 0 01:00.0 MR00:00,08 tried: ") + c.message +
                              " | " + c.readSoFar,
                          std::string("abandoned 0 05:00.0 MR00:00,10 untried: ") + c.message}));
    }
}

TEST(DiscoveryObserver, HearsOfAMissingBridgeThatTheModelReportsFrom) {
    sModelText model = boxModel("U,1,2", 0);
    // No bridge sits at d7f0 in the box, and the entry is not marked optional, so the instance
    // cannot be completed.
    model.internal = {{"1e5a:0777", "d7f0", true}};
    cDiscoverySandbox sandbox(machine({bridge("01.0", "7a7a:0001", {boxBridge()})}),
                              {{"box.ini", render(model)}});
    const tLines events = observe(sandbox).events;
    ASSERT_EQ(events.size(), 1u);
    // Nothing follows the last bar because the failure comes before any port is read.
    EXPECT_EQ(events[0], "abandoned 0 01:00.0 MR00:00,08 tried: " + std::to_string(-313000) +
                             " | U 1 2 per 0 |");
}

TEST(DiscoveryObserver, HearsOfAFailedSearchAtThePlainDeviceItLookedAt) {
    sModelText adapter;
    adapter.category = "PCI";
    adapter.anchorHeaderType = 0;
    adapter.anchorIds = "1e5a:0f10";
    adapter.alternateAnchorIds = {"1e5a:0f20"};
    // The device with the anchor's identifiers sits behind a bridge, while the one with the
    // alternate identifiers sits directly on bus 0, where the search fails.
    cDiscoverySandbox sandbox(
        machine({bridge("01.0", "7a7a:0001", {endpoint("00.0", "1e5a:0f10")}),
                 endpoint("05.0", "1e5a:0f20")},
                {driverDevice("a", 1, 0, 0, "1e5a:0f10"), driverDevice("b", 0, 5, 0, "1e5a:0f20")}),
        {{"adapter.ini", render(adapter)}});
    const tLines events = observe(sandbox).events;
    ASSERT_EQ(events.size(), 2u);
    // The failed search is heard first, and the device already found is then abandoned with the
    // same code.
    EXPECT_EQ(events[0], "search 0 00:05.0: " + std::to_string(-313000));
    EXPECT_EQ(events[1], "abandoned 0 01:00.0 MR00:00,08 untried: " + std::to_string(-313000))
        << "the device found before the failure is lost with its model";
}

}  // namespace
}  // namespace pciPluginTest
