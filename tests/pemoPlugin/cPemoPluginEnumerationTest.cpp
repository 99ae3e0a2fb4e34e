// Which devices of the driver's device tree the built-in plug-in lists, and what it reads of them.
#include "pemoSandbox.h"

#include <climits>
#include <string>
#include <vector>

namespace {

using zuqorTest::completeDevice;
using zuqorTest::jsonHex;
using zuqorTest::jsonNumber;
using zuqorTest::jsonText;
using zuqorTest::PemoPluginSandbox;
using zuqorTest::sDriverDevice;
using zuqorTest::tProperties;
using zuqorTest::with;
using zuqorTest::without;

using PemoEnumeration = PemoPluginSandbox;

// One device whose properties all hold different values, so an attribute wired to the wrong
// property shows up as a wrong value and not as a lucky match.
TEST_F(PemoEnumeration, ReadsAFullDeviceBackThroughEveryAttribute) {
    sDriverDevice card;
    card.name = "card0";
    card.deviceProperties = {
        {"modelName", jsonText("Cable Card X1")},     {"qorDeviceCategory", jsonNumber(7)},
        {"qorTerminalDeviceName", jsonText("Card1")}, {"qorUpstreamMap", jsonText("00.0")},
        {"qorDsPortMap0", jsonText("00.0")},          {"qorDsPortVisibleName0", jsonText("1")},
        {"qorDsPortMap1", jsonText("01.0/00.0")},     {"qorDsPortVisibleName1", jsonText("2")},
    };
    // The numbers sit at telling places: 200 is above 127, so a byte read as signed would come
    // back as -56.
    card.busProperties = {
        {"pciBusNumber", jsonNumber(200)},
        {"pciDeviceNumber", jsonNumber(0x1f)},
        {"pciFunctionNumber", jsonNumber(3)},
    };
    enumerate({card});
    // An ASSERT, since everything below reads device 0.
    ASSERT_EQ(deviceCount(), 1u);

    // Port attributes are a base plus the port index, so base + 1 asks for the second port. The
    // rows with -1 ask for values that no property of the card supplies; they must answer -1 and
    // not 0, which could pass for a real reading.
    const std::pair<std::uint32_t, std::int32_t> numbers[] = {
        {kQorPluginAttrDeviceCategory, 7},
        {kQorPluginAttrPciBusNumber, 200},  // a byte, not a signed char
        {kQorPluginAttrPciDeviceNumber, 0x1f},
        {kQorPluginAttrPciFunctionNumber, 3},
        {kQorPluginAttrUpstreamBusNumber, -1},
        {kQorPluginAttrDsPortCount, 2},
        {kQorPluginAttrDsPortSecondaryBus + 0, -1},
        {kQorPluginAttrDsPortSecondaryBus + 1, -1},
        {kQorPluginAttrLinkWidthPerLabel, -1},
        {kQorPluginAttrDeviceValue09, -1},
        {kQorPluginAttrDeviceValue0A, -1},
        {kQorPluginAttrDsPortLinkWidth + 1, -1},
        {kQorPluginAttrDsPortLinkParam + 0, -1},
    };
    // The hex manipulator only affects the message of a failed check, where it prints the
    // attribute number in hexadecimal.
    for (const auto& [attribute, expected] : numbers)
        EXPECT_EQ(number(0, attribute), expected) << std::hex << attribute;

    const std::pair<std::uint32_t, std::string> texts[] = {
        {kQorPluginAttrModelName, "Cable Card X1"},  {kQorPluginAttrUpstreamMap, "00.0"},
        {kQorPluginAttrDsPortMap + 0, "00.0"},       {kQorPluginAttrDsPortMap + 1, "01.0/00.0"},
        {kQorPluginAttrDsPortVisibleName + 0, "1"},  {kQorPluginAttrDsPortVisibleName + 1, "2"},
        {kQorPluginAttrTerminalDeviceName, "Card1"},
    };
    for (const auto& [attribute, expected] : texts)
        EXPECT_EQ(text(0, attribute), expected) << std::hex << attribute;

    EXPECT_EQ(mPlugin.getName(), "PEMO Plugin");
}

// A device between two complete ones, with one thing missing or changed.
struct sDeviceCase {
    // Shown through SCOPED_TRACE when a check fails, as all cases share the same lines of checks.
    const char* what;
    sDriverDevice device;
    bool listed;
    // What is read back of a listed device.
    std::string upstreamMap = "00.0";
    // The defaults are what a complete device b reads back, so a row names only what differs.
    // Initialisation goes by position: a row that changes the port count has to spell out both
    // texts before it.
    std::string terminalName = "Terminal b";
    std::int32_t ports = 2;
};

// Takes the device by value, so the caller's const original stays intact for the next row. The
// whole set is replaced, not merged; callers therefore pass a full set made with with() or
// without().
sDriverDevice withDeviceProperties(sDriverDevice device, tProperties properties) {
    device.deviceProperties = std::move(properties);
    return device;
}

sDriverDevice withBusProperties(sDriverDevice device, tProperties properties) {
    device.busProperties = std::move(properties);
    return device;
}

// Model name, category and the three bus properties are required; lacking one drops the device. A
// missing terminal name only reads as "_". A missing upstream map also reads as "_", but drops the
// device when it has no ports either.
TEST_F(PemoEnumeration, LeavesOutDevicesThatLackWhatTheyNeed) {
    const sDriverDevice b = completeDevice("b", 2);
    // Same name and bus as b, so the checks for the middle device fit it as well; only the ports
    // are gone.
    const sDriverDevice portless = completeDevice("b", 2, 0);
    // The explicit length keeps the zero bytes, which would otherwise end the string after the
    // first byte. Twelve bytes is one more than the longest number accepted in
    // ReadsNumbersFromTheirLeadingBytes. A reader that cut the value short would see 1 and list
    // the device, so the case tells rejecting from truncating.
    const std::string twelveBytes = jsonHex(std::string("\x01\0\0\0\0\0\0\0\0\0\0\0", 12));
    const sDeviceCase cases[] = {
        {"complete", b, true},
        {"no model name", withDeviceProperties(b, without(b.deviceProperties, "modelName")), false},
        {"no category", withDeviceProperties(b, without(b.deviceProperties, "qorDeviceCategory")),
         false},
        {"category larger than the number buffer",
         withDeviceProperties(b, with(b.deviceProperties, "qorDeviceCategory", twelveBytes)),
         false},
        {"no bus number", withBusProperties(b, without(b.busProperties, "pciBusNumber")), false},
        {"no device number", withBusProperties(b, without(b.busProperties, "pciDeviceNumber")),
         false},
        {"no function number", withBusProperties(b, without(b.busProperties, "pciFunctionNumber")),
         false},
        {"function number larger than the number buffer",
         withBusProperties(b, with(b.busProperties, "pciFunctionNumber", twelveBytes)), false},
        {"no terminal name",
         withDeviceProperties(b, without(b.deviceProperties, "qorTerminalDeviceName")), true,
         "00.0", "_"},
        {"no upstream map but ports",
         withDeviceProperties(b, without(b.deviceProperties, "qorUpstreamMap")), true, "_"},
        {"no upstream map and no ports",
         withDeviceProperties(portless, without(portless.deviceProperties, "qorUpstreamMap")),
         false},
        {"upstream map and no ports", portless, true, "00.0", "Terminal b", 0},
        {"empty upstream map",
         withDeviceProperties(b, with(b.deviceProperties, "qorUpstreamMap", jsonText(""))), true,
         ""},
    };
    for (const sDeviceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The complete neighbours on buses 1 and 3 show that a rejected device neither ends the
        // listing nor takes another device with it.
        enumerate({completeDevice("a", 1), c.device, completeDevice("c", 3)});
        if (!c.listed) {
            EXPECT_EQ(modelNames(), (std::vector<std::string>{"Model a", "Model c"}));
            continue;
        }
        // The reads below use index 1, which is device b only if all three are listed. A failed
        // ASSERT leaves the whole test, so later cases are then not run.
        ASSERT_EQ(modelNames(), (std::vector<std::string>{"Model a", "Model b", "Model c"}));
        EXPECT_EQ(number(1, kQorPluginAttrPciBusNumber), 2);
        // An upstream map that is present but empty reads as "", unlike a missing one, which reads
        // as "_".
        EXPECT_EQ(text(1, kQorPluginAttrUpstreamMap), c.upstreamMap);
        EXPECT_EQ(text(1, kQorPluginAttrTerminalDeviceName), c.terminalName);
        EXPECT_EQ(number(1, kQorPluginAttrDsPortCount), c.ports);
    }
}

// The limit is 256 bytes including any NUL. jsonText stores the text with its NUL and jsonHex
// stores just the given bytes, so 256 letters fit through jsonHex but make 257 bytes through
// jsonText. An oversized text counts as missing: that drops the device for the model name, but
// gives "_" for the optional terminal name.
TEST_F(PemoEnumeration, ReadsTextsUpToTheirNulOrTheWholeBuffer) {
    const sDriverDevice b = completeDevice("b", 2);
    const std::string a255(255, 'A');
    const std::string a256(256, 'A');
    struct sCase {
        const char* what;
        const char* property;
        std::string json;
        std::string expected;  // "<left out>" when the device is not listed
    };
    // In the row with the inner NUL, length 6 covers "ab", the NUL, "cd" and the literal's own
    // closing NUL; only "ab" may come back.
    const sCase cases[] = {
        {"255 bytes and the NUL", "modelName", jsonText(a255), a255},
        {"256 bytes without NUL", "modelName", jsonHex(a256), a256},
        {"256 bytes and the NUL do not fit", "modelName", jsonText(a256), "<left out>"},
        {"text ends at the first NUL", "modelName", jsonHex(std::string("ab\0cd", 6)), "ab"},
        {"empty file", "modelName", jsonHex(""), ""},
        {"too long a terminal name stays unread", "qorTerminalDeviceName",
         jsonText(std::string(300, 'T')), "_"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        enumerate({withDeviceProperties(b, with(b.deviceProperties, c.property, c.json))});
        if (c.expected == "<left out>") {
            EXPECT_EQ(deviceCount(), 0u);
            continue;
        }
        ASSERT_EQ(deviceCount(), 1u);
        // The conversion to std::string makes this compare characters; two const char pointers
        // would compare addresses.
        const std::uint32_t attribute = std::string(c.property) == "modelName"
                                            ? kQorPluginAttrModelName
                                            : kQorPluginAttrTerminalDeviceName;
        EXPECT_EQ(text(0, attribute), c.expected);
    }
}

// The category takes up to four leading bytes, lowest first, with absent bytes as zero: 05 01
// gives 0x105. The bus, device and function numbers take only the first byte: 0x1ff is stored as
// ff 01 and reads as 0xff.
TEST_F(PemoEnumeration, ReadsNumbersFromTheirLeadingBytes) {
    const sDriverDevice b = completeDevice("b", 2);
    struct sCase {
        const char* what;
        // Chooses which of the two property sets the changed value goes into.
        bool busProperty;
        const char* property;
        std::string json;
        std::uint32_t attribute;
        std::int32_t expected;
    };
    // The row that fills the number buffer has 11 bytes: 09 00 00 00 gives 9, and the seven ff
    // bytes behind it must not leak into the result.
    const sCase cases[] = {
        {"category little-endian", false, "qorDeviceCategory", jsonHex("\x01\x02\x03\x04"),
         kQorPluginAttrDeviceCategory, 0x04030201},
        {"negative category", false, "qorDeviceCategory", jsonNumber(-2),
         kQorPluginAttrDeviceCategory, -2},
        {"smallest category", false, "qorDeviceCategory", jsonNumber(INT32_MIN),
         kQorPluginAttrDeviceCategory, INT32_MIN},
        {"category of two bytes", false, "qorDeviceCategory", jsonHex("\x05\x01"),
         kQorPluginAttrDeviceCategory, 0x105},
        {"category filling the number buffer", false, "qorDeviceCategory",
         jsonHex(std::string("\x09\0\0\0\xff\xff\xff\xff\xff\xff\xff", 11)),
         kQorPluginAttrDeviceCategory, 9},
        {"bus number keeps its first byte", true, "pciBusNumber", jsonNumber(0x1ff),
         kQorPluginAttrPciBusNumber, 0xff},
        {"device number keeps its first byte", true, "pciDeviceNumber", jsonNumber(0x203),
         kQorPluginAttrPciDeviceNumber, 3},
        {"function number of one byte", true, "pciFunctionNumber", jsonHex("\x07"),
         kQorPluginAttrPciFunctionNumber, 7},
        // An empty property shows no byte of the category read before it.
        {"empty bus number", true, "pciBusNumber", jsonHex(""), kQorPluginAttrPciBusNumber, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        enumerate({c.busProperty
                       ? withBusProperties(b, with(b.busProperties, c.property, c.json))
                       : withDeviceProperties(b, with(b.deviceProperties, c.property, c.json))});
        ASSERT_EQ(deviceCount(), 1u);
        EXPECT_EQ(number(0, c.attribute), c.expected);
    }
}

// A port counts only with both its map and its visible name, and counting stops at the first one
// lacking either. With four ports and no visible name for port 2 the count is 2, although port 3
// is complete.
TEST_F(PemoEnumeration, EndsThePortListAtTheFirstIncompletePort) {
    const sDriverDevice twoPorts = completeDevice("b", 2, 2);
    const sDriverDevice fourPorts = completeDevice("b", 2, 4);
    struct sCase {
        const char* what;
        tProperties properties;
        std::int32_t ports;
    };
    // With port 0 incomplete the count is 0, yet the device stays listed because its upstream map
    // is still there.
    const sCase cases[] = {
        {"port 1 without visible name", without(twoPorts.deviceProperties, "qorDsPortVisibleName1"),
         1},
        {"port 1 without map", without(twoPorts.deviceProperties, "qorDsPortMap1"), 1},
        {"port 0 missing", without(twoPorts.deviceProperties, "qorDsPortMap0"), 0},
        {"gap at port 2", without(fourPorts.deviceProperties, "qorDsPortVisibleName2"), 2},
        {"map of port 1 too long",
         with(twoPorts.deviceProperties, "qorDsPortMap1", jsonText(std::string(256, 'M'))), 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // twoPorts supplies just the name and bus properties here; the device properties,
        // including those made from fourPorts, come from the case.
        enumerate({withDeviceProperties(twoPorts, c.properties)});
        ASSERT_EQ(deviceCount(), 1u);
        ASSERT_EQ(number(0, kQorPluginAttrDsPortCount), c.ports);
        for (std::int32_t port = 0; port < c.ports; ++port) {
            EXPECT_EQ(text(0, kQorPluginAttrDsPortMap + port), "m" + std::to_string(port));
            EXPECT_EQ(text(0, kQorPluginAttrDsPortVisibleName + port), "n" + std::to_string(port));
        }
    }
}

TEST_F(PemoEnumeration, ReadsAtMost256PortsByTheirDecimalNames) {
    // Ports 0 to 256 exist, one more than is read, so the count must stop at 256.
    enumerate({completeDevice("b", 2, 257)});
    ASSERT_EQ(deviceCount(), 1u);
    EXPECT_EQ(number(0, kQorPluginAttrDsPortCount), 256);
    // The samples lie where the decimal name gains a digit, at 9 to 10 and 99 to 100, and at the
    // last port read. Port 10 would be missed by a reader that built hexadecimal names.
    for (std::uint32_t port : {0u, 9u, 10u, 12u, 99u, 100u, 255u}) {
        EXPECT_EQ(text(0, kQorPluginAttrDsPortMap + port), "m" + std::to_string(port));
        EXPECT_EQ(text(0, kQorPluginAttrDsPortVisibleName + port), "n" + std::to_string(port));
    }
}

TEST_F(PemoEnumeration, ListsDevicesAtTheSameAddressInDirectoryOrder) {
    // Handed over as b, a but expected as a, b: the order follows the directory names, not the
    // order of this list.
    enumerate({completeDevice("b", 4), completeDevice("a", 4)});
    EXPECT_EQ(modelNames(), (std::vector<std::string>{"Model a", "Model b"}));
    // Both devices report the same bus, device and function number, so the address cannot have
    // decided the order.
    for (std::uint32_t device : {0u, 1u}) {
        EXPECT_EQ(number(device, kQorPluginAttrPciBusNumber), 4);
        EXPECT_EQ(number(device, kQorPluginAttrPciDeviceNumber), 0);
        EXPECT_EQ(number(device, kQorPluginAttrPciFunctionNumber), 0);
    }
}

TEST_F(PemoEnumeration, InitializeAppendsAndFinalizeEmpties) {
    enumerate({completeDevice("a", 1)});
    mPlugin.initialize();  // without finalize the devices are read a second time
    EXPECT_EQ(modelNames(), (std::vector<std::string>{"Model a", "Model a"}));
    // Finalize clears the plug-in's list but leaves the device tree in place, so the next
    // initialize finds the device again, and just once.
    mPlugin.finalize();
    EXPECT_EQ(deviceCount(), 0u);
    mPlugin.initialize();
    EXPECT_EQ(modelNames(), (std::vector<std::string>{"Model a"}));
}

TEST_F(PemoEnumeration, MissingOrEmptyDeviceTreeGivesNoDevice) {
    // The first topology has no device list at all, the second an empty one; both must end in an
    // empty listing.
    for (const char* topology : {"{}", "{\"devices\": []}"}) {
        SCOPED_TRACE(topology);
        enumerateTopology(topology);  // no exception
        EXPECT_EQ(deviceCount(), 0u);
    }
}

}  // namespace
