// qorsim as the tests, the demo and the benchmarks use it: the sysfs tree, the driver's device
// tree and the configuration files it writes, the descriptions it refuses, and generated trees.
#include "../support/fileTree.h"
#include "../support/ordinaryUser.h"
#include "../support/qorsimSandbox.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef ZUQOR_QORSIM_EXAMPLES
#error "the test needs ZUQOR_QORSIM_EXAMPLES, the directory of qorsim's example descriptions"
#endif

using zuqorTest::cQorsimSandbox;
using zuqorTest::cTemporaryDirectory;
using zuqorTest::runProgram;
using zuqorTest::runQorsim;
using zuqorTest::sProgramResult;
using zuqorTest::writeFile;

namespace {

// Uses lstat, so a link counts as present even when its target is gone; a check that something is
// absent therefore also catches a dangling link. Any lstat failure, not just a missing name, reads
// as absent.
bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Reads in binary mode so that NUL bytes and line ends come back unchanged. A file that cannot be
// opened records a failure but does not stop the test, and the result is then empty; so a caller
// that expects "" still fails when the file is missing.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A wrong name fails inside readFile and yields an empty string, which would then go on to qorsim
// as the description.
std::string readExample(const std::string& name) {
    return readFile(std::string(ZUQOR_QORSIM_EXAMPLES) + "/" + name);
}

// Builds expected file contents that may hold zero bytes and values above 0x7f. The bytes are
// appended one by one because a plain C string would end at the first NUL.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text.push_back(static_cast<char>(value));
    return text;
}

// The path runs through the links of the bus directory, so reading a file below it also shows that
// the function's link resolves. The name is the full address, as in "0000:01:00.0".
std::string functionDir(const cQorsimSandbox& sandbox, const std::string& name) {
    return sandbox.root() + "/sys/bus/pci/devices/" + name;
}

// The cast to unsigned char comes before the widening: a byte 0xef held in a signed char would
// otherwise become 0xffffffef. at() throws for an offset past the end instead of reading beyond a
// short header.
unsigned configByte(const std::string& config, std::size_t offset) {
    return static_cast<unsigned char>(config.at(offset));
}

// Configuration space is little endian, so the byte at the lower offset is the low half: ef be at
// offset 2 gives 0xef | 0xbe << 8 = 0xbeef. The shift binds tighter than the or.
unsigned configWord(const std::string& config, std::size_t offset) {
    return configByte(config, offset) | configByte(config, offset + 1) << 8;
}

// Returns the names in readdir's order, which is unspecified, so callers compare counts or gather
// sets and never rely on positions. Names that begin with a dot are left out, "." and ".." among
// them. A directory that cannot be opened gives an empty list without a failure, so the caller has
// to check the size.
std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// A final line end does not add an empty line: "a\n" and "a" both give one element, and empty text
// gives none. The check that an error message is a single line depends on this.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The files of one function

const char* const kBridgeAndEndpoint = R"({"pci": [{
    "slot": "1c.0", "vendor": "0x7a7a", "device": 4097, "subsystemVendor": "0x1e5a",
    "subsystem": "0x0042", "linkWidth": 4, "linkSpeed": "8.0 GT/s PCIe",
    "children": [{"slot": "00.0", "vendor": "0x1e5a", "device": "0xbeef",
                  "subsystemVendor": "0x1e5b", "subsystem": "0xc0de", "class": "0x020000"}]},
  {"slot": "1f.7", "vendor": "0x1e5a", "device": "0x0001"}]})";

// The description mixes hex text and plain JSON numbers on purpose: device 4097 must read back as
// 0x1001, in the same four-digit form as the ids given as text. The child names no bus; its
// address 0000:01:00.0 follows from the bus that its bridge is given.
TEST(QorsimFunctionFiles, TextFilesOfBridgesAndEndpoints) {
    cQorsimSandbox sandbox(kBridgeAndEndpoint);
    struct sCase {
        const char* function;
        const char* file;
        const char* content;
    };
    // The bridge at 1c.0 is the only one, so it takes bus 1, and with no bridge below it the
    // subordinate bus is 1 as well. Its class is not described either: having children makes it
    // 0x060400, while 1f.7 falls back to 0xff0000.
    const sCase cases[] = {
        {"0000:00:1c.0", "vendor", "0x7a7a\n"},
        {"0000:00:1c.0", "device", "0x1001\n"},
        {"0000:00:1c.0", "subsystem_vendor", "0x1e5a\n"},
        {"0000:00:1c.0", "subsystem_device", "0x0042\n"},
        {"0000:00:1c.0", "class", "0x060400\n"},
        {"0000:00:1c.0", "revision", "0x00\n"},
        {"0000:00:1c.0", "secondary_bus_number", "1\n"},
        {"0000:00:1c.0", "subordinate_bus_number", "1\n"},
        {"0000:00:1c.0", "current_link_width", "4\n"},
        {"0000:00:1c.0", "current_link_speed", "8.0 GT/s PCIe\n"},
        {"0000:01:00.0", "vendor", "0x1e5a\n"},
        {"0000:01:00.0", "device", "0xbeef\n"},
        {"0000:01:00.0", "subsystem_vendor", "0x1e5b\n"},
        {"0000:01:00.0", "subsystem_device", "0xc0de\n"},
        {"0000:01:00.0", "class", "0x020000\n"},
        // Defaults: no subsystem, the class of an unclassified function.
        {"0000:00:1f.7", "subsystem_vendor", "0x0000\n"},
        {"0000:00:1f.7", "subsystem_device", "0x0000\n"},
        {"0000:00:1f.7", "class", "0xff0000\n"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(readFile(functionDir(sandbox, c.function) + "/" + c.file), c.content)
            << c.function << "/" << c.file;

    // Only bridges have bus files, and link files only when the description gives the link.
    for (const char* file : {"secondary_bus_number", "subordinate_bus_number", "current_link_width",
                             "current_link_speed"})
        EXPECT_FALSE(exists(functionDir(sandbox, "0000:01:00.0") + "/" + file)) << file;
}

// Checks the binary header built from the description that the text file test uses, so that the
// two views of a function cannot drift apart. The class code is stored low byte first: 0x060400
// puts 0x00 at 0x09, 0x04 at 0x0a and 0x06 at 0x0b.
TEST(QorsimFunctionFiles, ConfigHeaderOfBridgesAndEndpoints) {
    cQorsimSandbox sandbox(kBridgeAndEndpoint);
    const std::string bridge = readFile(functionDir(sandbox, "0000:00:1c.0") + "/config");
    const std::string endpoint = readFile(functionDir(sandbox, "0000:01:00.0") + "/config");
    // Fatal, because the table below reads up to offset 0x2f and configByte would throw on a
    // shorter header.
    ASSERT_EQ(bridge.size(), 64u);
    ASSERT_EQ(endpoint.size(), 64u);

    // The config pointer selects the header and later also tells which name to print. A width of 1
    // reads one byte; any other value is read as a two-byte word, so only 1 and 2 make sense here.
    struct sCase {
        const std::string* config;
        const char* what;
        std::size_t offset;
        unsigned width;  // bytes
        unsigned value;
    };
    const sCase cases[] = {
        {&bridge, "vendor", 0x00, 2, 0x7a7a},
        {&bridge, "device", 0x02, 2, 0x1001},
        {&bridge, "programming interface", 0x09, 1, 0x00},
        {&bridge, "subclass", 0x0a, 1, 0x04},
        {&bridge, "base class", 0x0b, 1, 0x06},
        {&bridge, "header type", 0x0e, 1, 0x01},
        {&bridge, "primary bus", 0x18, 1, 0},
        {&bridge, "secondary bus", 0x19, 1, 1},
        {&bridge, "subordinate bus", 0x1a, 1, 1},
        // A type 1 header has no subsystem at 0x2C.
        {&bridge, "no subsystem vendor", 0x2c, 2, 0},
        {&endpoint, "vendor", 0x00, 2, 0x1e5a},
        {&endpoint, "device", 0x02, 2, 0xbeef},
        {&endpoint, "subclass", 0x0a, 1, 0x00},
        {&endpoint, "base class", 0x0b, 1, 0x02},
        {&endpoint, "header type", 0x0e, 1, 0x00},
        {&endpoint, "no buses", 0x18, 2, 0},
        {&endpoint, "subsystem vendor", 0x2c, 2, 0x1e5b},
        {&endpoint, "subsystem", 0x2e, 2, 0xc0de},
    };
    for (const sCase& c : cases) {
        const unsigned value =
            c.width == 1 ? configByte(*c.config, c.offset) : configWord(*c.config, c.offset);
        // Compares addresses, not contents, to find out which of the two headers the case belongs
        // to.
        EXPECT_EQ(value, c.value) << (c.config == &bridge ? "bridge " : "endpoint ") << c.what;
    }
}

// Bit 7 of the header type tells a scan to look for further functions in the slot. Slot 02 holds
// two functions, so function 0 carries the bit; its empty "children" list still makes it a bridge,
// type 1, which gives 0x80 | 0x01 = 0x81. Function 1 goes without the bit, and so does 03.0, which
// is alone in its slot.
TEST(QorsimFunctionFiles, MultiFunctionBitOnFunctionZeroOnly) {
    cQorsimSandbox sandbox(R"({"pci": [
        {"slot": "02.0", "vendor": 1, "device": 1, "children": []},
        {"slot": "02.1", "vendor": 1, "device": 2},
        {"slot": "03.0", "vendor": 1, "device": 3}]})");
    const std::pair<const char*, unsigned> cases[] = {
        {"0000:00:02.0", 0x81}, {"0000:00:02.1", 0x00}, {"0000:00:03.0", 0x00}};
    for (const auto& [name, headerType] : cases)
        EXPECT_EQ(configByte(readFile(functionDir(sandbox, name) + "/config"), 0x0e), headerType)
            << name;
}

// ---------------------------------------------------------------------------------------------
// The tree: nesting, links and bus numbers

TEST(QorsimTree, FunctionsNestInTheirBridgesAndAreLinked) {
    cQorsimSandbox sandbox(readExample("switchTree.json"));
    // Maps each address to its real directory below sys/devices. The last part of a path is the
    // function itself and the parts before it are the bridges above, outermost first, so the table
    // also fixes which bridge each function hangs from.
    const std::map<std::string, std::string> places = {
        {"0000:00:00.0", "pci0000:00/0000:00:00.0"},
        {"0000:00:1c.0", "pci0000:00/0000:00:1c.0"},
        {"0000:01:00.0", "pci0000:00/0000:00:1c.0/0000:01:00.0"},
        {"0000:02:00.0", "pci0000:00/0000:00:1c.0/0000:01:00.0/0000:02:00.0"},
        {"0000:02:01.0", "pci0000:00/0000:00:1c.0/0000:01:00.0/0000:02:01.0"},
        {"0000:03:00.0", "pci0000:00/0000:00:1c.0/0000:01:00.0/0000:02:00.0/0000:03:00.0"},
        {"0000:04:00.0",
         "pci0000:00/0000:00:1c.0/0000:01:00.0/0000:02:00.0/0000:03:00.0/0000:04:00.0"},
        {"0000:04:01.0",
         "pci0000:00/0000:00:1c.0/0000:01:00.0/0000:02:00.0/0000:03:00.0/0000:04:01.0"},
        {"0000:05:00.0",
         "pci0000:00/0000:00:1c.0/0000:01:00.0/0000:02:00.0/0000:03:00.0/"
         "0000:04:00.0/0000:05:00.0"},
    };
    const std::string links = sandbox.root() + "/sys/bus/pci/devices";
    std::set<std::string> listed;
    for (const auto& [name, place] : places) {
        // readlink does not terminate what it writes. The zeroed buffer, with its last byte held
        // back, keeps the text a valid C string whatever the length of the link.
        char target[PATH_MAX] = {};
        ASSERT_GT(readlink((links + "/" + name).c_str(), target, sizeof target - 1), 0) << name;
        // The link has to be relative. Three steps up from sys/bus/pci/devices lead to the
        // sandbox's own sys directory, whereas an absolute target would lead out of the sandbox
        // into the machine's real /sys.
        EXPECT_EQ(std::string(target), "../../../devices/" + place) << name;
        struct stat info;
        // Looks the directory up by its place in the device tree, without the link; the config
        // read after it goes through the link. Together they show that both ways in exist.
        ASSERT_EQ(stat((sandbox.root() + "/sys/devices/" + place).c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << name;
        EXPECT_EQ(readFile(links + "/" + name + "/config").size(), 64u) << name;
    }
    // Nothing else is listed.
    EXPECT_EQ(listDirectory(links).size(), places.size());
}

TEST(QorsimTree, BusNumbersDepthFirstAroundExplicitOnes) {
    // Mixes bridges that leave their bus open with bridges that fix it, and puts the fixed numbers
    // after and below open ones. That way a numbering that looked only at what it had already
    // passed would hand out 3 twice.
    cQorsimSandbox sandbox(R"({"pci": [
        {"slot": "01.0", "vendor": 1, "device": 1, "children": [
            {"slot": "00.0", "vendor": 1, "device": 2, "children": [
                {"slot": "00.0", "vendor": 1, "device": 3}]},
            {"slot": "01.0", "vendor": 1, "device": 2, "children": []}]},
        {"slot": "02.0", "vendor": 1, "device": 1, "secondaryBus": 3, "children": [
            {"slot": "00.0", "vendor": 1, "device": 2, "children": []}]},
        {"slot": "03.0", "vendor": 1, "device": 1, "secondaryBus": "0x80", "children": [
            {"slot": "00.0", "vendor": 1, "device": 2, "secondaryBus": "0x40", "children": []}]},
        {"bus": "0x20", "slot": "00.0", "vendor": 1, "device": 1, "children": []}]})");
    struct sCase {
        const char* bridge;
        unsigned primary, secondary, subordinate;
    };
    // Numbers go down before they go sideways: 00:01.0 takes 1, its first child takes 2, and the
    // second child skips 3 and takes 4, so the subordinate bus of 00:01.0 is max(1, 2, 4) = 4. A
    // bridge's own secondary bus counts too: 00:03.0 has 0x80 with only 0x40 below it, and its
    // subordinate bus stays 0x80.
    const sCase cases[] = {
        {"0000:00:01.0", 0, 1, 4},
        {"0000:01:00.0", 1, 2, 2},
        {"0000:01:01.0", 1, 4, 4},  // 3 is taken by an explicit number further on
        {"0000:00:02.0", 0, 3, 5},  // the subordinate bus is the highest below, not a range end
        {"0000:03:00.0", 3, 5, 5},
        {"0000:00:03.0", 0, 0x80, 0x80},
        {"0000:80:00.0", 0x80, 0x40, 0x40},
        {"0000:20:00.0", 0x20, 0x81, 0x81},  // above everything used so far
    };
    for (const sCase& c : cases) {
        const std::string dir = functionDir(sandbox, c.bridge);
        // The text files hold decimal numbers while the header holds raw bytes: bus 0x80 is
        // "128\n" here and the byte 0x80 at offset 0x19. Both are checked, as readers may use
        // either source.
        EXPECT_EQ(readFile(dir + "/secondary_bus_number"), std::to_string(c.secondary) + "\n")
            << c.bridge;
        EXPECT_EQ(readFile(dir + "/subordinate_bus_number"), std::to_string(c.subordinate) + "\n")
            << c.bridge;
        const std::string config = readFile(dir + "/config");
        EXPECT_EQ(configByte(config, 0x18), c.primary) << c.bridge;
        EXPECT_EQ(configByte(config, 0x19), c.secondary) << c.bridge;
        EXPECT_EQ(configByte(config, 0x1a), c.subordinate) << c.bridge;
    }
    // The endpoint behind 01:00.0 is no bridge and so is missing from the table; its address shows
    // that bus 2 really reached the child.
    EXPECT_TRUE(exists(functionDir(sandbox, "0000:02:00.0")));
}

// ---------------------------------------------------------------------------------------------
// Overrides, the driver's device tree and the configuration files

TEST(QorsimOverrides, ReplaceAddAndRemoveFilesAfterEverythingElse) {
    // Covers each form an override can take: null removes a generated file, text replaces one or
    // adds a new one, and an object with "hex" writes raw bytes.
    cQorsimSandbox sandbox(R"({"pci": [{"slot": "01.0", "vendor": 1, "device": 1,
        "linkWidth": 8, "children": [],
        "files": {"secondary_bus_number": null, "current_link_width": "x16\n",
                  "config": {"hex": "0100020003"}, "max_link_width": "16\n", "irq": ""}}]})");
    const std::string dir = functionDir(sandbox, "0000:00:01.0");
    EXPECT_FALSE(exists(dir + "/secondary_bus_number"));
    EXPECT_EQ(readFile(dir + "/current_link_width"), "x16\n");
    // The override replaces the whole file; it does not patch the start of the generated 64 bytes,
    // so five bytes are all that is left.
    EXPECT_EQ(readFile(dir + "/config"), bytes({1, 0, 2, 0, 3}));
    EXPECT_EQ(readFile(dir + "/max_link_width"), "16\n");
    // An empty text makes an empty file, unlike null. readFile would record a failure if the file
    // were missing, so this line tells the two apart.
    EXPECT_EQ(readFile(dir + "/irq"), "");
    // Files that the overrides do not name keep their generated content, even next to a removed or
    // replaced neighbour.
    EXPECT_EQ(readFile(dir + "/subordinate_bus_number"), "1\n");
    EXPECT_EQ(readFile(dir + "/vendor"), "0x0001\n");
}

TEST(QorsimDeviceTree, PropertiesInTheirThreeForms) {
    // Each JSON form has its own encoding on disk: text gets a terminating NUL, a number becomes
    // four bytes with the lowest first, and hex digits are written as the bytes they spell, with
    // nothing added.
    cQorsimSandbox sandbox(R"({"devices": [
        {"name": "card0",
         "deviceProperties": {"modelName": "Card X", "qorDeviceCategory": 1, "empty": "",
                              "negative": -2, "largest": 4294967295, "smallest": -2147483648},
         "busProperties": {"busType": {"hex": "70636920"}, "pciBusNumber": 305419896,
                           "nothing": {"hex": ""}}},
        {"name": "bare"}]})");
    const std::string card = sandbox.root() + "/proc/driver/zu/card0/";
    struct sCase {
        const char* file;
        // A std::string rather than a C string, since most of the expected contents hold zero
        // bytes and would be cut short at the first one.
        std::string content;
    };
    // 305419896 is 0x12345678 and is stored as 78 56 34 12; -2 is stored in two's complement as fe
    // ff ff ff. The accepted range spans signed and unsigned 32 bits, from -2147483648 to
    // 4294967295. An empty text still leaves its NUL, one byte, while empty hex leaves a file of
    // no bytes.
    const sCase cases[] = {
        {"deviceProperties/modelName", std::string("Card X") + '\0'},
        {"deviceProperties/qorDeviceCategory", bytes({1, 0, 0, 0})},
        {"deviceProperties/empty", std::string(1, '\0')},
        {"deviceProperties/negative", bytes({0xfe, 0xff, 0xff, 0xff})},
        {"deviceProperties/largest", bytes({0xff, 0xff, 0xff, 0xff})},
        {"deviceProperties/smallest", bytes({0, 0, 0, 0x80})},
        {"busProperties/busType", "pci "},
        {"busProperties/pciBusNumber", bytes({0x78, 0x56, 0x34, 0x12})},
        {"busProperties/nothing", ""},
    };
    for (const sCase& c : cases) EXPECT_EQ(readFile(card + c.file), c.content) << c.file;
    // A device without properties still has both directories.
    EXPECT_TRUE(exists(sandbox.root() + "/proc/driver/zu/bare/deviceProperties"));
    EXPECT_TRUE(exists(sandbox.root() + "/proc/driver/zu/bare/busProperties"));
}

TEST(QorsimConfiguration, PluginRegistrationNamesTheGivenOrTheBuiltPlugin) {
    // The same description is built twice, with and without --pci-plugin, so the difference in the
    // registration comes from the command line alone.
    const char* const topology = R"({"pciPlugin": true})";
    const std::string file = "/usr/lib/x86_64-linux-gnu/zuqormanager/registration/zuqorpci.ini";
    const std::string head = "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=";

    cQorsimSandbox given(topology, {"--pci-plugin", "/opt/plugins/libzuqorpci.so"});
    // The path given on the command line must appear in the registration exactly as it was
    // written.
    EXPECT_EQ(readFile(given.root() + file), head + "/opt/plugins/libzuqorpci.so\n");

    // The plug-in of qorsim's own build: <build>/bin/qorsim beside <build>/sandbox/lib/.
    char executable[PATH_MAX];
    // Resolves links and relative parts first, because the expected text is compared with an
    // absolute path. It fails, and stops the test, when the qorsim binary is not where the build
    // says.
    ASSERT_NE(realpath(ZUQOR_QORSIM, executable), nullptr);
    std::string build = executable;
    // Each erase drops the last component: <build>/bin/qorsim becomes <build>/bin and then
    // <build>.
    build.erase(build.rfind('/'));
    build.erase(build.rfind('/'));
    cQorsimSandbox derived(topology);
    EXPECT_EQ(readFile(derived.root() + file), head + build + "/sandbox/lib/libzuqorpci.so\n");
}

TEST(QorsimConfiguration, IniFilesInTheirDirectories) {
    // A file given as an object is rendered section by section, and one given as text is copied as
    // it stands. The keys are deliberately out of alphabetical order, Zeta before Alpha and b
    // before a, so that sorting them on the way would show.
    cQorsimSandbox sandbox(R"({
        "pciPlugin": false,
        "registrations": {"a.ini": {"Plugin": {"QorPluginInterfaceVersion": 2,
                                               "QorPluginPath": "liba.so"}},
                          "raw.ini": "[Plugin]\nQorPluginInterfaceVersion=\"1\"\n"},
        "hardwareRegistration": {"cardX.ini": {"Zeta": {"b": 1, "a": "x y"}, "Alpha": {}}},
        "state": {"zuqorpci.ini": {"MR0:1c.0": {"Model": "X", "TerminalName": "Card1"}},
                  "note": "free text"}})");
    struct sCase {
        const char* path;
        const char* content;
    };
    // An empty section still writes its header line, as [Alpha] shows, and a JSON number is
    // written in decimal. Text gets no line end added: "free text" has none in the file either.
    const sCase cases[] = {
        {"usr/lib/x86_64-linux-gnu/zuqormanager/registration/a.ini",
         "[Plugin]\nQorPluginInterfaceVersion=2\nQorPluginPath=liba.so\n"},
        {"usr/lib/x86_64-linux-gnu/zuqormanager/registration/raw.ini",
         "[Plugin]\nQorPluginInterfaceVersion=\"1\"\n"},
        {"usr/lib/zuqormanager/hardwareregistration/cardX.ini", "[Zeta]\nb=1\na=x y\n[Alpha]\n"},
        {"var/lib/zuqormanager/zuqorpci.ini", "[MR0:1c.0]\nModel=X\nTerminalName=Card1\n"},
        {"var/lib/zuqormanager/note", "free text"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(readFile(sandbox.root() + "/" + c.path), c.content) << c.path;
    // With "pciPlugin" false the plug-in's registration must stay away even though its directory
    // exists for the other two files.
    EXPECT_FALSE(exists(sandbox.root() +
                        "/usr/lib/x86_64-linux-gnu/zuqormanager/registration/zuqorpci.ini"));
}

// --models adds the "*.ini" files of a directory to the hardware registration files; a name that
// the description gives as well is refused before anything is written.
TEST(QorsimConfiguration, ModelFilesFromADirectory) {
    cTemporaryDirectory models;
    // Two models and one file with another ending: only the ending decides what is taken, so
    // notes.txt must not turn up in the sandbox.
    writeFile(models.path() + "/b.ini", "[UpstreamQOR]\nModel=B\n");
    writeFile(models.path() + "/a.ini", "[UpstreamQOR]\nModel=A\n");
    writeFile(models.path() + "/notes.txt", "not a model");
    const std::string directory = "/usr/lib/zuqormanager/hardwareregistration/";
    // The description brings a file of its own, to show that both sources end up side by side in
    // one directory.
    cQorsimSandbox sandbox(R"({"hardwareRegistration": {"c.ini": "[UpstreamQOR]\n"}})",
                           {"--models", models.path()});
    EXPECT_EQ(readFile(sandbox.root() + directory + "a.ini"), "[UpstreamQOR]\nModel=A\n");
    EXPECT_EQ(readFile(sandbox.root() + directory + "b.ini"), "[UpstreamQOR]\nModel=B\n");
    EXPECT_EQ(readFile(sandbox.root() + directory + "c.ini"), "[UpstreamQOR]\n");
    EXPECT_FALSE(exists(sandbox.root() + directory + "notes.txt"));

    cTemporaryDirectory scratch;
    // The description's a.ini is empty, so it is the shared name that causes the refusal and not
    // any difference in content.
    writeFile(scratch.path() + "/clash.json", R"({"hardwareRegistration": {"a.ini": ""}})");
    // Runs qorsim directly, because the sandbox helper throws when a build fails and the exit
    // status has to be looked at here.
    const sProgramResult clash = runQorsim({"build", scratch.path() + "/clash.json",
                                            scratch.path() + "/root", "--models", models.path()},
                                           scratch.path());
    EXPECT_EQ(clash.exitStatus, 2);
    EXPECT_NE(clash.err.find("a.ini is also in --models"), std::string::npos) << clash.err;
    // The target must not even have been created, which shows that the clash was found before the
    // first write.
    EXPECT_FALSE(exists(scratch.path() + "/root"));
}

// Draws the line between a part that is left out and one that is given but empty: an empty list or
// object still creates its directory.
TEST(QorsimConfiguration, OnlyTheDescribedPartsExist) {
    struct sCase {
        const char* topology;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // The state directory works the other way round from the rest: it is there by default, so even
    // "{}" creates it, and only "stateDirectory": false leaves it out. The absent entries name
    // top-level directories, so a stray file anywhere below them would be noticed as well.
    const sCase cases[] = {
        {"{}", {"var/lib/zuqormanager"}, {"sys", "proc", "usr"}},
        {R"({"pci": [], "devices": [], "registrations": {}, "hardwareRegistration": {},
             "stateDirectory": false})",
         {"sys/bus/pci/devices", "proc/driver/zu",
          "usr/lib/x86_64-linux-gnu/zuqormanager/registration",
          "usr/lib/zuqormanager/hardwareregistration"},
         {"var"}},
    };
    for (const sCase& c : cases) {
        cQorsimSandbox sandbox(c.topology);
        for (const char* path : c.present)
            EXPECT_TRUE(exists(sandbox.root() + "/" + path)) << c.topology << ": " << path;
        for (const char* path : c.absent)
            EXPECT_FALSE(exists(sandbox.root() + "/" + path)) << c.topology << ": " << path;
    }
}

// ---------------------------------------------------------------------------------------------
// The command line and refused descriptions

TEST(QorsimCommandLine, BuildsFromStandardInput) {
    // The name "-" makes qorsim read the description from standard input; the file written here is
    // handed to runQorsim as that input. Vendor 5 has to come back padded to four digits.
    cTemporaryDirectory scratch;
    const std::string input = scratch.path() + "/topology.json";
    writeFile(input, R"({"pci": [{"slot": "00.0", "vendor": 5, "device": 6}]})");
    const sProgramResult result =
        runQorsim({"build", "-", scratch.path() + "/root"}, scratch.path(), input);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readFile(scratch.path() + "/root/sys/bus/pci/devices/0000:00:00.0/vendor"),
              "0x0005\n");
}

// Every command that writes a sandbox: into a directory that someone else may change afterwards
// (swapping usr/ or planting a registration that a later qorls loads), or that holds files
// already, it writes nothing.
TEST(QorsimCommandLine, WritesOnlyIntoANewOrEmptyDirectoryThatOnlyTheCallerMayWrite) {
    // Only root may give a directory to another user with chown. Root could also write into every
    // one of the targets below, so each refusal comes from qorsim's own check and not from the
    // kernel.
    if (geteuid() != 0) GTEST_SKIP() << "making a directory of another user needs root";
    // A finished sandbox plays the machine that "capture" reads through --root, so the test does
    // not depend on the hardware it runs on. Its directory doubles as the scratch space.
    const cQorsimSandbox machine(R"({"pci": [{"slot": "00.0", "vendor": 5, "device": 6}]})");
    const std::string scratch = machine.directory();
    const std::string dump = std::string(ZUQOR_TEST_FIXTURES) + "/realmachines/fsl-p2020.txt";
    // Builds the three command lines for one target. The target comes last for build and import
    // but first for capture, which is why the callers do not append it themselves.
    const auto commands = [&](const std::string& target) {
        return std::vector<std::vector<std::string>>{{"build", scratch + "/topology.json", target},
                                                     {"import", dump, target},
                                                     {"capture", target, "--root", machine.root()}};
    };
    // make brings the target into the state under test, and message is the part of the error
    // expected for it. A failed ASSERT inside make leaves only that function; the test itself goes
    // on.
    struct sCase {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* message;  // "" when the directory is taken
    };
    // Returns a maker for an empty directory of the given mode.
    const auto directory = [](mode_t mode) {
        return [mode](const std::string& path) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            // The mode is set in a second step because mkdir applies the umask: with 022, asking
            // it for 0777 would give 0755, and the case would test nothing.
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
        };
    };
    // Group write access is enough for a refusal, and the sticky bit does not help: it keeps
    // others from removing files that are not theirs, but not from adding new ones.
    const sCase cases[] = {
        {"a fresh private directory, as mkdtemp makes it", directory(0700), ""},
        {"an empty directory of the caller", directory(0755), ""},
        {"a directory that anyone may write", directory(0777),
         "group or others may write to it (mode 0777)"},
        {"a sticky one", directory(01777), "group or others may write to it (mode 1777)"},
        {"a directory that its group may write", directory(0770),
         "group or others may write to it (mode 0770)"},
        {"a directory of another user",
         [](const std::string& path) {
             // Mode 0755 leaves the owner as the only thing wrong, so the message must be about
             // the user and not about the permissions.
             ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
             ASSERT_EQ(chown(path.c_str(), zuqorTest::kOrdinaryUser, zuqorTest::kOrdinaryUser), 0);
         },
         "it belongs to user 65534"},
        {"a directory that holds a file",
         [](const std::string& path) { writeFile(path + "/stale", "x"); }, "it is not empty"},
        {"a link to an empty directory",
         [](const std::string& path) {
             // The directory behind the link is empty and has an acceptable mode, so the link
             // alone is the ground for the refusal.
             ASSERT_EQ(mkdir((path + ".real").c_str(), 0755), 0);
             ASSERT_EQ(symlink((path + ".real").c_str(), path.c_str()), 0);
         },
         "it is a link"},
        {"a file", [](const std::string& path) { writeFile(path, "x"); }, "it is no directory"},
    };
    writeFile(scratch + "/topology.json",
              R"({"pci": [{"slot": "00.0", "vendor": 5, "device": 6}]})");
    int number = 0;
    for (const sCase& c : cases) {
        // The bound is the number of command lines that commands() returns, and the two have to
        // change together.
        for (std::size_t command = 0; command < 3; ++command) {
            // Each run gets a target of its own, since a run that succeeds leaves its directory
            // filled and would spoil the next one.
            const std::string target = scratch + "/target" + std::to_string(++number);
            c.make(target);
            // Taken after make has prepared the target, so that only changes made by qorsim can
            // show up in the comparison after the run.
            const std::map<std::string, std::string> before = zuqorTest::fileTree(scratch);
            const std::vector<std::string> arguments = commands(target)[command];
            const std::string shown = arguments[0] + " into " + c.what;
            const sProgramResult result = runQorsim(arguments, scratch);
            // The accepted cases end here; the checks after the continue are for refusals only.
            if (*c.message == '\0') {
                EXPECT_EQ(result.exitStatus, 0) << shown << ": " << result.err;
                EXPECT_TRUE(exists(target + "/sys/bus/pci/devices")) << shown;
                continue;
            }
            // Status 1 stands for a target that qorsim will not write to; refused descriptions and
            // command lines give 2 in the tests below.
            EXPECT_EQ(result.exitStatus, 1) << shown;
            // rfind with position 0 can match only at the very start, so this tests for a prefix
            // without searching the rest of the text.
            EXPECT_EQ(result.err.rfind("qorsim: cannot write " + target + ": ", 0), 0u)
                << shown << ": " << result.err;
            EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << ": " << result.err;
            // Compares the whole scratch tree and not only the target, so a file written beside
            // the target or through the link would be found too.
            EXPECT_EQ(zuqorTest::fileTree(scratch), before) << shown;
        }
    }

    // A new directory is 0755 whatever the umask leaves out (and never more).
    for (const char* umask : {"077", "000"}) {
        // A shell sets the umask for this one run, which leaves the test process's own umask
        // alone; exec then hands it on to qorsim. The arguments after the script arrive as $0, $1
        // and $2, and the quotes keep paths with spaces in one piece.
        const std::string target = scratch + "/new" + umask;
        const sProgramResult result = runProgram(
            {"sh", "-c", std::string("umask ") + umask + " && exec \"$0\" build \"$1\" \"$2\"",
             ZUQOR_QORSIM, scratch + "/topology.json", target},
            scratch);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        struct stat info;
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        // A plain mkdir with mode 0755 would give 0700 under umask 077, and one with 0777 would
        // give 0777 under umask 000, so the two runs catch a mode that depends on the umask in
        // either direction. The mask drops the file type but keeps the set-id and sticky bits.
        EXPECT_EQ(info.st_mode & 07777, 0755u) << umask;
    }
}

TEST(QorsimCommandLine, RefusesBadDescriptionsBeforeWritingAnything) {
    // Each description is meant to fail for a single reason, and the message usually includes the
    // path of the offending value, such as pci[0].children[1]. A new rule of the parser deserves a
    // row here that breaks that rule and no other.
    struct sCase {
        const char* what;
        const char* topology;
        const char* message;  // a part of the one line on standard error
    };
    // Several rows sit just past a limit. Slots are hex, so "20.0" is device 32 where 31 is the
    // last; 65536 is one more than 16 bits hold, and 0x1000000 one more than a 24-bit class. When
    // numbers run out, the bridge on bus 254 takes 255, the last bus there is, and nothing remains
    // for its child. The duplicate 1c.0 is found although one entry leaves out the bus and the
    // other says 0.
    const sCase cases[] = {
        {"syntax", R"({"pci": [)", "no valid JSON"},
        {"not an object", "[]", "must be an object"},
        {"unknown key", R"({"pcie": []})", "unknown key \"pcie\""},
        {"device 20", R"({"pci": [{"slot": "20.0", "vendor": 1, "device": 1}]})",
         "pci[0].slot: \"20.0\" is not \"DD.F\""},
        {"function 8", R"({"pci": [{"slot": "1c.8", "vendor": 1, "device": 1}]})", "pci[0].slot"},
        {"slot without dot", R"({"pci": [{"slot": "1c0", "vendor": 1, "device": 1}]})",
         "pci[0].slot"},
        {"slot not hex", R"({"pci": [{"slot": "g0.0", "vendor": 1, "device": 1}]})", "pci[0].slot"},
        {"missing vendor", R"({"pci": [{"slot": "00.0", "device": 1}]})",
         "pci[0]: \"vendor\" is missing"},
        {"vendor too large", R"({"pci": [{"slot": "00.0", "vendor": 65536, "device": 1}]})",
         "pci[0].vendor: 65536 is out of range"},
        {"vendor text too large",
         R"({"pci": [{"slot": "00.0", "vendor": "0x10000", "device": 1}]})", "pci[0].vendor"},
        {"decimal text", R"({"pci": [{"slot": "00.0", "vendor": "12", "device": 1}]})",
         "pci[0].vendor: \"12\" is not a number"},
        {"negative", R"({"pci": [{"slot": "00.0", "vendor": -1, "device": 1}]})",
         "pci[0].vendor: -1 is negative"},
        {"fraction", R"({"pci": [{"slot": "00.0", "vendor": 1.5, "device": 1}]})",
         "not a whole number"},
        {"class too large",
         R"({"pci": [{"slot": "00.0", "vendor": 1, "device": 1, "class": "0x1000000"}]})",
         "pci[0].class"},
        {"bus behind a bridge",
         R"({"pci": [{"slot": "00.0", "vendor": 1, "device": 1, "children": [
             {"bus": 3, "slot": "00.0", "vendor": 1, "device": 1}]}]})",
         "pci[0].children[0]: \"bus\" is given only at the top level"},
        {"secondary bus of an endpoint",
         R"({"pci": [{"slot": "00.0", "vendor": 1, "device": 1, "secondaryBus": 1}]})",
         "\"secondaryBus\" needs \"children\""},
        {"root bus 256", R"({"pci": [{"bus": 256, "slot": "00.0", "vendor": 1, "device": 1}]})",
         "pci[0].bus: 256 is out of range"},
        {"secondary bus 256",
         R"({"pci": [{"slot": "00.0", "vendor": 1, "device": 1, "secondaryBus": 256,
                      "children": []}]})",
         "pci[0].secondaryBus: 256 is out of range"},
        {"numbers run out",
         R"({"pci": [{"bus": 254, "slot": "00.0", "vendor": 1, "device": 1, "children": [
             {"slot": "00.0", "vendor": 1, "device": 1, "children": []}]}]})",
         "pci[0].children[0]: no bus number is left"},
        {"two bridges, one bus",
         R"({"pci": [{"slot": "01.0", "vendor": 1, "device": 1, "secondaryBus": 5, "children": []},
                     {"slot": "02.0", "vendor": 1, "device": 1, "secondaryBus": 5,
                      "children": []}]})",
         "pci[1]: secondary bus 5 is already the secondary bus of pci[0]"},
        {"secondary bus is a root bus",
         R"({"pci": [{"slot": "01.0", "vendor": 1, "device": 1, "secondaryBus": 0,
                      "children": []}]})",
         "pci[0]: secondary bus 0 is already the root bus of pci[0]"},
        {"duplicate address",
         R"({"pci": [{"slot": "1c.0", "vendor": 1, "device": 1},
                     {"bus": 0, "slot": "1c.0", "vendor": 1, "device": 2}]})",
         "pci[1]: address 00:1c.0 is also used by pci[0]"},
        {"duplicate address behind a bridge",
         R"({"pci": [{"slot": "01.0", "vendor": 1, "device": 1, "children": [
                        {"slot": "00.0", "vendor": 1, "device": 1},
                        {"slot": "00.0", "vendor": 1, "device": 2}]}]})",
         "pci[0].children[1]: address 01:00.0 is also used by pci[0].children[0]"},
        {"removing a missing file",
         R"({"pci": [{"slot": "00.0", "vendor": 1, "device": 1,
                      "files": {"secondary_bus_number": null}}]})",
         "cannot remove \"secondary_bus_number\""},
        {"override name with a slash",
         R"({"pci": [{"slot": "00.0", "vendor": 1, "device": 1, "files": {"../vendor": "1"}}]})",
         "pci[0].files[\"../vendor\"]: \"../vendor\" is not a plain file name"},
        {"registration name with a slash", R"({"registrations": {"sub/a.ini": ""}})",
         "is not a plain file name"},
        {"registration name ..", R"({"registrations": {"..": ""}})", "is not a plain file name"},
        {"hardware registration name .", R"({"hardwareRegistration": {".": ""}})",
         "is not a plain file name"},
        {"state name with a slash", R"({"state": {"/etc/passwd": "x"}})",
         "is not a plain file name"},
        {"device name ..", R"({"devices": [{"name": ".."}]})", "is not a plain file name"},
        {"property name with a slash",
         R"({"devices": [{"name": "d", "busProperties": {"a/b": 1}}]})",
         "is not a plain file name"},
        {"device twice", R"({"devices": [{"name": "d"}, {"name": "d"}]})", "given twice"},
        {"property too large",
         R"({"devices": [{"name": "d", "deviceProperties": {"p": 4294967296}}]})",
         "does not fit 32 bits"},
        {"odd hex", R"({"devices": [{"name": "d", "deviceProperties": {"p": {"hex": "abc"}}}]})",
         "odd number of hex digits"},
        {"hex not hex", R"({"devices": [{"name": "d", "deviceProperties": {"p": {"hex": "zz"}}}]})",
         "no hex digit"},
        {"ini section not an object", R"({"state": {"s.ini": {"Section": "x"}}})",
         "state[\"s.ini\"].Section: must be an object"},
        {"ini value with a line end", R"({"state": {"s.ini": {"S": {"k": "a\nb"}}}})",
         "must be one line"},
        {"ini key with =", R"({"state": {"s.ini": {"S": {"a=b": "c"}}}})",
         "is not a usable key name"},
        {"plug-in registration twice",
         R"({"pciPlugin": true, "registrations": {"zuqorpci.ini": ""}})",
         "\"pciPlugin\" writes this file already"},
        {"state without its directory", R"({"stateDirectory": false, "state": {"a": ""}})",
         "\"stateDirectory\" is false"},
    };
    for (const sCase& c : cases) {
        // A fresh directory for each case, so that a root left behind by one case cannot hide or
        // fake the result of another.
        cTemporaryDirectory scratch;
        const std::string description = scratch.path() + "/topology.json";
        writeFile(description, c.topology);
        const sProgramResult result =
            runQorsim({"build", description, scratch.path() + "/root"}, scratch.path());
        EXPECT_EQ(result.exitStatus, 2) << c.what;
        // The error has to begin with the program and the description's path, and only then give
        // the reason.
        EXPECT_EQ(result.err.rfind("qorsim: " + description + ": ", 0), 0u)
            << c.what << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
        // One fault gives exactly one line: no usage text and no follow-up errors.
        EXPECT_EQ(lines(result.err).size(), 1u) << c.what << ": " << result.err;
        // No target directory at all means that the whole description was checked first, even for
        // faults such as removing a file that would not have been generated.
        EXPECT_FALSE(exists(scratch.path() + "/root")) << c.what;
    }
}

TEST(QorsimCommandLine, RefusesBadCommandLines) {
    cTemporaryDirectory scratch;
    // Both ends of the ranges are tried: a fanout of 0 or 33 is refused, and a bus has just 32
    // device numbers. The last row asks for no boxes at all and still fails, because the root port
    // alone needs a bus above 255. The id rows have a part with too many digits and a list of
    // three parts.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"simulate"},
        {"build", "only-one"},
        {"build", "a.json", "dir", "--pci-plugin"},
        {"build", "a.json", "dir", "--verbose"},
        {"build", "a.json", "dir", "--models"},
        {"build", "a.json", "dir", "--models="},
        {"build", scratch.path() + "/missing.json", scratch.path() + "/root"},
        {"generate"},
        {"generate", "--boxes", "two"},
        {"generate", "--boxes", "2", "--fanout", "0"},
        {"generate", "--boxes", "2", "--fanout", "33"},
        {"generate", "--boxes", "2", "--root-bus", "256"},
        {"generate", "--boxes", "2", "--upstream-ids", "12345:1"},
        {"generate", "--boxes", "2", "--downstream-ids", "1:2:3"},
        {"generate", "--boxes", "2", "--unknown", "1"},
        {"generate", "--boxes", "0", "--root-bus", "255"},
    };
    for (const auto& arguments : cases) {
        const sProgramResult result = runQorsim(arguments, scratch.path());
        std::string shown;
        for (const std::string& argument : arguments) shown += " " + argument;
        EXPECT_EQ(result.exitStatus, 2) << shown;
        EXPECT_EQ(result.err.rfind("qorsim: ", 0), 0u) << shown << ": " << result.err;
        // Standard output must stay empty on failure: it is where generate writes its description,
        // and a caller that pipes it onward should not receive half of one.
        EXPECT_TRUE(result.out.empty()) << shown;
    }
    EXPECT_FALSE(exists(scratch.path() + "/root"));
    // Asking for help is no error: the text goes to standard output with status 0, in contrast to
    // the cases above.
    const sProgramResult help = runQorsim({"--help"}, scratch.path());
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("qorsim build TOPOLOGY.json SANDBOX_DIR"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Generated trees

struct sGenerated {
    // The numbers passed to "generate". boxesPerDepth divides by fanout as soon as there is a
    // second box, so it must not be 0 there.
    unsigned boxes, fanout, rootBus;
};

// The depth of box k of a tree filled breadth first: box k hangs below box (k - 1) / fanout.
std::map<unsigned, unsigned> boxesPerDepth(const sGenerated& tree) {
    // One pass is enough, because the parent (k - 1) / fanout is always smaller than k and its
    // depth is already known. Five boxes of fanout 2 get the depths 0, 1, 1, 2, 2, which gives the
    // counts 1, 2, 2. No boxes give an empty map.
    std::vector<unsigned> depth(tree.boxes, 0);
    std::map<unsigned, unsigned> count;
    for (unsigned k = 0; k < tree.boxes; ++k) {
        // Box 0 has no parent, and with unsigned numbers k - 1 would wrap round to a huge index.
        if (k > 0) depth[k] = depth[(k - 1) / tree.fanout] + 1;
        ++count[depth[k]];
    }
    return count;
}

TEST(QorsimGenerate, TreesOfBoxesBuildWithTheirBuses) {
    // The cases run from a lone root port, through a chain of fanout 1, to trees close to the
    // limit. 50 boxes of fanout 4 need 1 + 50 * 5 = 251 buses; above root bus 4 those are 5 to
    // 255, so the very last number is used. 84 boxes of fanout 2 need 253, and one box more would
    // no longer fit.
    const sGenerated cases[] = {{0, 2, 0},    {1, 2, 0},  {5, 2, 0}, {6, 1, 3},
                                {7, 3, 0x10}, {84, 2, 0}, {50, 4, 4}};
    for (const sGenerated& c : cases) {
        const std::string shown = std::to_string(c.boxes) + " boxes of fanout " +
                                  std::to_string(c.fanout) + " on bus " + std::to_string(c.rootBus);
        cTemporaryDirectory scratch;
        const sProgramResult generated =
            runQorsim({"generate", "--boxes", std::to_string(c.boxes), "--fanout",
                       std::to_string(c.fanout), "--root-bus", std::to_string(c.rootBus),
                       "--upstream-ids", "1234:5678:9abc:def0", "--downstream-ids", "1234:5679"},
                      scratch.path());
        ASSERT_EQ(generated.exitStatus, 0) << shown << ": " << generated.err;
        // Feeds the generated text straight back into a build, so the output must be a description
        // that qorsim itself accepts.
        cQorsimSandbox sandbox(generated.out);

        // Every bridge: the root port, and per box one upstream and `fanout` downstream ports.
        const std::string links = sandbox.root() + "/sys/bus/pci/devices";
        const std::vector<std::string> names = listDirectory(links);
        // Fatal, because the checks on the first and last secondary bus below need at least one
        // name. For 5 boxes of fanout 2 it expects 1 + 5 * 3 = 16 bridges.
        ASSERT_EQ(names.size(), 1 + c.boxes * (1 + c.fanout)) << shown;
        std::set<unsigned> secondaries;
        std::map<unsigned, unsigned> depths;
        unsigned upstreams = 0;
        for (const std::string& name : names) {
            const std::string dir = links + "/" + name;
            // Done for every function before the filter below, so the root port and the downstream
            // ports are counted too. stoul stops at the line end, and a bus that was handed out
            // twice shrinks the set.
            secondaries.insert(
                static_cast<unsigned>(std::stoul(readFile(dir + "/secondary_bus_number"))));
            // The upstream ports are recognised by the device id passed in --upstream-ids. The
            // downstream ports were given 0x5679 so that they differ.
            if (readFile(dir + "/device") != "0x5678\n") continue;
            ++upstreams;
            EXPECT_EQ(readFile(dir + "/subsystem_vendor"), "0x9abc\n") << shown;
            // Below the root port each box adds an upstream and a downstream step.
            char target[PATH_MAX] = {};
            ASSERT_GT(readlink(dir.c_str(), target, sizeof target - 1), 0);
            const std::string place = target;
            const auto steps = static_cast<unsigned>(std::count(place.begin(), place.end(), '/'));
            // The link of box 0 has six slashes, which gives depth 0. Each level further down adds
            // a downstream and an upstream port, two slashes more, so eight slashes give (8 - 6) /
            // 2 = 1.
            ++depths[(steps - 6) / 2];  // "../../../devices/pci0000:BB/<root port>/<box 0>"
        }
        EXPECT_EQ(upstreams, c.boxes) << shown;
        // Compares how many boxes sit at each depth with a separate calculation, which catches a
        // tree of the right size but the wrong shape.
        EXPECT_EQ(depths, boxesPerDepth(c)) << shown;
        // Each bridge has a bus of its own, handed out without a gap above the root bus.
        EXPECT_EQ(secondaries.size(), names.size()) << shown;
        EXPECT_EQ(*secondaries.begin(), c.rootBus + 1) << shown;
        EXPECT_EQ(*secondaries.rbegin(), c.rootBus + names.size()) << shown;
        char rootPort[16];
        // Addresses are in hex while the option was passed in decimal: root bus 16 gives
        // "0000:10:01.0". That is twelve characters and the NUL, which fits the buffer.
        std::snprintf(rootPort, sizeof rootPort, "0000:%02x:01.0", c.rootBus);
        // Every other bridge hangs below the root port, so its range must reach the highest bus
        // that was handed out.
        EXPECT_EQ(readFile(links + "/" + rootPort + "/subordinate_bus_number"),
                  std::to_string(c.rootBus + names.size()) + "\n")
            << shown;
    }
}

TEST(QorsimGenerate, RefusesMoreBoxesThanBusesAndTellsTheLargestCount) {
    struct sCase {
        sGenerated tree;
        unsigned largest;
    };
    // The limit follows from 1 + boxes * (1 + fanout) <= 255 - rootBus. With fanout 2 on bus 0
    // that is 254 / 3 = 84; on bus 249 six numbers remain, one goes to the root port, and 5 / 3
    // leaves 1 box. With fanout 32 on bus 240 a single box would need 33 of the 14 left, so the
    // answer is 0.
    const sCase cases[] = {
        {{85, 2, 0}, 84}, {{128, 1, 0}, 127}, {{2, 2, 249}, 1}, {{1, 32, 240}, 0}};
    cTemporaryDirectory scratch;
    for (const sCase& c : cases) {
        const sProgramResult result =
            runQorsim({"generate", "--boxes", std::to_string(c.tree.boxes), "--fanout",
                       std::to_string(c.tree.fanout), "--root-bus", std::to_string(c.tree.rootBus)},
                      scratch.path());
        EXPECT_EQ(result.exitStatus, 2) << c.tree.boxes;
        EXPECT_TRUE(result.out.empty());
        // The message uses the singular for one box only; zero takes the plural form.
        const std::string most = c.largest == 1
                                     ? std::string("at most 1 box fits")
                                     : "at most " + std::to_string(c.largest) + " boxes fit";
        EXPECT_NE(result.err.find(most), std::string::npos) << result.err;
    }
}

// ---------------------------------------------------------------------------------------------
// The examples, as lspci reads them

TEST(QorsimExamples, EveryExampleBuilds) {
    for (const char* name : {"switchTree.json", "driverDevice.json"}) {
        cQorsimSandbox sandbox(readExample(name));
        EXPECT_TRUE(exists(sandbox.root() + "/sys/bus/pci/devices")) << name;
    }
    // Looks for one file from the driver's device tree and for the plug-in registration, which the
    // PCI directory checked in the loop says nothing about.
    cQorsimSandbox driver(readExample("driverDevice.json"));
    EXPECT_TRUE(exists(driver.root() + "/proc/driver/zu/card0/busProperties/pciBusNumber"));
    EXPECT_TRUE(
        exists(driver.root() + "/usr/lib/x86_64-linux-gnu/zuqormanager/registration/zuqorpci.ini"));
}

TEST(QorsimExamples, LspciDrawsTheSwitchTree) {
    cQorsimSandbox sandbox(readExample("switchTree.json"));
    // Selects lspci's sysfs access method and points it at the sandbox, so it lists the simulated
    // functions and not those of the machine running the test.
    const std::vector<std::string> lspci = {"lspci", "-A", "linux-sysfs", "-O",
                                            "sysfs.path=" + sandbox.root() + "/sys/bus/pci"};

    std::vector<std::string> paths = lspci;
    // -PP puts the bridges on the way, with their bus numbers, in front of each address, and -n
    // keeps ids as numbers, so the result does not depend on the installed name database.
    paths.insert(paths.end(), {"-PP", "-n"});
    const sProgramResult listed = runProgram(paths, sandbox.directory());
    ASSERT_EQ(listed.exitStatus, 0) << "lspci (of pciutils) is needed: " << listed.err;
    // A zero exit status alone does not rule out complaints about single files, so standard error
    // must be empty as well.
    EXPECT_EQ(listed.err, "");
    // The rows are ordered by the function's own bus and slot, not by path, which is why 02:01.0
    // comes before 03:00.0. The class is shown without its programming interface: 0x060400 appears
    // as 0604.
    const std::vector<std::string> expected = {
        "00:00.0 0600: 7a7a:0000",
        "00:1c.0 0604: 7a7a:0001",
        "00:1c.0/01:00.0 0604: 1e5a:0200",
        "00:1c.0/01:00.0/02:00.0 0604: 1e5a:0201",
        "00:1c.0/01:00.0/02:01.0 0604: 1e5a:0201",
        "00:1c.0/01:00.0/02:00.0/03:00.0 0604: 1e5a:0100",
        "00:1c.0/01:00.0/02:00.0/03:00.0/04:00.0 0604: 1e5a:0101",
        "00:1c.0/01:00.0/02:00.0/03:00.0/04:01.0 0604: 1e5a:0101",
        "00:1c.0/01:00.0/02:00.0/03:00.0/04:00.0/05:00.0 0200: 1e5a:0f00",
    };
    EXPECT_EQ(lines(listed.out), expected) << listed.out;

    // In the drawing the brackets hold a bridge's secondary and subordinate bus, so 1c.0-[01-07]
    // covers the whole tree below that port; a bridge whose two numbers are equal shows just one,
    // as in [05].
    std::vector<std::string> tree = lspci;
    tree.push_back("-t");
    const sProgramResult drawn = runProgram(tree, sandbox.directory());
    EXPECT_EQ(drawn.exitStatus, 0);
    EXPECT_EQ(drawn.err, "");
    // Each bridge with its bus range, as the config headers give them.
    for (const char* part : {"1c.0-[01-07]", "00.0-[02-07]", "00.0-[03-06]", "00.0-[04-06]",
                             "00.0-[05]----00.0", "01.0-[06]", "01.0-[07]"})
        EXPECT_NE(drawn.out.find(part), std::string::npos) << part << " in\n" << drawn.out;

    // The verbose listing reads the further files (irq, resource); complaints about the machine's
    // kernel modules are not the sandbox's business, complaints about its files are.
    std::vector<std::string> verbose = lspci;
    verbose.push_back("-vv");
    const sProgramResult detailed = runProgram(verbose, sandbox.directory());
    EXPECT_EQ(detailed.exitStatus, 0);
    // Searches standard error for the sandbox's path instead of demanding that it be empty, since
    // only messages that name a sandbox file count against qorsim.
    EXPECT_EQ(detailed.err.find(sandbox.root()), std::string::npos) << detailed.err;
    // These are the numbers of the bridge 04:00.0: it sits on bus 4 and leads to bus 5, where its
    // only child is.
    EXPECT_NE(detailed.out.find("Bus: primary=04, secondary=05, subordinate=05"), std::string::npos)
        << detailed.out;
}

// ---------------------------------------------------------------------------------------------
// The helper itself

TEST(QorsimSandboxHelper, RemovesEverythingAndReportsFailedBuilds) {
    // Declared outside the block because the sandbox is gone at the closing brace and its path is
    // needed afterwards.
    std::string directory;
    {
        cQorsimSandbox sandbox(readExample("switchTree.json"));
        directory = sandbox.directory();
        // Makes sure that there was something to remove; without it the check after the block
        // would also pass for a sandbox that was never built.
        ASSERT_TRUE(exists(sandbox.root() + "/sys/bus/pci/devices/0000:05:00.0/config"));
    }
    EXPECT_FALSE(exists(directory));

    try {
        // A refused description has to surface as an exception from the constructor, carrying
        // qorsim's message, so that a test with a mistake in its description stops there and shows
        // the reason.
        cQorsimSandbox sandbox(R"({"pci": [{"slot": "xx"}]})");
        // Reached only when the constructor did not throw; it fails the test and leaves it.
        FAIL() << "a bad description built";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("pci[0]"), std::string::npos) << error.what();
    }
}

}  // namespace
