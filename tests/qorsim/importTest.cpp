// qorsim import: a machine's lspci dump becomes a sandbox that lspci reads as it reads the dump,
// with the sysfs files that the kernel derives from config space; malformed dumps are refused
// with their line before anything is written.
#include "../support/qorsimSandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#ifndef ZUQOR_TEST_FIXTURES
#error "the test needs ZUQOR_TEST_FIXTURES, the directory of the test fixtures"
#endif

using zuqorTest::cTemporaryDirectory;
using zuqorTest::readFile;
using zuqorTest::runProgram;
using zuqorTest::runQorsim;
using zuqorTest::sProgramResult;
using zuqorTest::writeFile;

namespace {

// Base names of the fixture files, which realMachineDump completes with directory and extension.
const char* const kRealMachines[] = {"asus-p6t6", "fujitsu-p8010", "fsl-p2020"};

std::string realMachineDump(const std::string& machine) {
    return std::string(ZUQOR_TEST_FIXTURES) + "/realmachines/" + machine + ".txt";
}

// lstat does not follow links, so a link counts as existing even if its target is missing. A check
// that something was not written therefore notices a dangling link too.
bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A function's config space, put together byte by byte.
class cConfig {
public:
    // Starts with all bytes zero. The size should be a multiple of 16, because dumped() reads 16
    // bytes for each line; the dumps here use 64, 256 and 4096.
    explicit cConfig(std::size_t size) : mBytes(size, '\0') {}
    // Keeps only the low eight bits, so callers can pass a wider value shifted to the byte they
    // want. An offset beyond the size throws from at(). Like the other setters it returns the
    // object, for chaining.
    cConfig& byte(std::size_t offset, unsigned value) {
        mBytes.at(offset) = static_cast<char>(value & 0xff);
        return *this;
    }
    // Config space is little-endian: word(0x02, 0x0201) puts 01 at 0x02 and 02 at 0x03.
    cConfig& word(std::size_t offset, unsigned value) {
        return byte(offset, value).byte(offset + 1, value >> 8);
    }
    // Identifiers, class and header type (1 = bridge), with its bus numbers for a bridge.
    cConfig& header(unsigned vendor, unsigned device, unsigned classCode, unsigned headerType,
                    unsigned revision = 0) {
        word(0x00, vendor).word(0x02, device).byte(0x08, revision);
        // The class code takes three bytes with the lowest first: 0x060400 gives 00 at 0x09, 04 at
        // 0x0a and 06 at 0x0b.
        byte(0x09, classCode).byte(0x0a, classCode >> 8).byte(0x0b, classCode >> 16);
        return byte(0x0e, headerType);
    }
    // The bus the bridge sits on, the bus right behind it and the highest bus number reachable
    // through it. A bridge with (1, 2, 4) leads to buses 2 to 4.
    cConfig& buses(unsigned primary, unsigned secondary, unsigned subordinate) {
        return byte(0x18, primary).byte(0x19, secondary).byte(0x1a, subordinate);
    }
    // A capability at `offset` that links to `next`; the first one is linked from 0x34.
    cConfig& capability(std::size_t offset, unsigned id, unsigned next) {
        // A zero pointer at 0x34 means that no capability was added yet. The first call sets the
        // pointer and the bit in the status register that announces a list; later calls write only
        // their own two bytes, so the caller has to make each `next` match the following offset. A
        // `next` of 0 ends the list.
        if (mBytes[0x34] == 0) byte(0x34, static_cast<unsigned>(offset)).word(0x06, 0x0010);
        return byte(offset, id).byte(offset + 1, next);
    }
    // A PCI Express capability of the port type with its link capabilities and link status
    // (width << 4 | speed).
    cConfig& express(std::size_t offset, unsigned next, unsigned portType, unsigned linkCapability,
                     unsigned linkStatus) {
        // 0x10 is the identifier of the PCI Express capability. The word after it carries version
        // 2 in its low four bits and the port type in the next four, so an upstream port (5) gives
        // 0x0052.
        capability(offset, 0x10, next).word(offset + 2, 0x0002 | portType << 4);
        // Link capabilities is a register of 32 bits; only its lower half is written, which is
        // enough for the speed and the widths used here. The rest stays zero.
        return word(offset + 0x0c, linkCapability).word(offset + 0x12, linkStatus);
    }
    const std::string& bytes() const { return mBytes; }

private:
    std::string mBytes;
};

// The header line and hex lines that lspci -xxx prints for a function.
std::string dumped(const std::string& header, const cConfig& config) {
    std::string text = header + "\n";
    const std::string& bytes = config.bytes();
    for (std::size_t line = 0; line < bytes.size(); line += 16) {
        char offset[24];
        // At least two digits and more when needed, so lines run from "00:" through "f0:" to
        // "100:", and up to "ff0:" for 4096 bytes.
        std::snprintf(offset, sizeof offset, "%02zx:", line);
        text += offset;
        for (std::size_t i = line; i < line + 16; ++i) {
            char byte[4];
            // Without the cast a byte of 0x80 or more could be a negative char and print as
            // ffffff80, too long for the buffer, which holds a space, two digits and the final
            // zero byte.
            std::snprintf(byte, sizeof byte, " %02x", static_cast<unsigned char>(bytes[i]));
            text += byte;
        }
        text += "\n";
    }
    // The extra newline leaves an empty line between one function and the next.
    return text + "\n";
}

// Port types as the PCI Express capability stores them, for the third argument of express().
constexpr unsigned kRootPort = 4, kUpstreamPort = 5, kDownstreamPort = 6, kEndpoint = 0;
// Width << 4 | speed, where speed 1 is 2.5 GT/s and 3 is 8 GT/s: 0x103 is x16 at 8 GT/s, 0x43 is
// x4 at 8 GT/s, and 0x01 has width 0, a port without a link.
constexpr unsigned kX16At8GTs = 0x103, kX4At8GTs = 0x43, kX1At2GTs = 0x11, kDownAt2GTs = 0x01;

// A small machine: an x16 root port leads to a switch whose first downstream port has no link
// (width 0) and whose second runs at x1 of its x4, with an endpoint behind it; a function whose
// capability list loops; and a second domain with a bridge and a function of 64 bytes. Lines of
// -vvv text lie between some of them.
std::string handMadeDump() {
    const unsigned bridge = 0x060400;
    std::string dump;
    // A function that is no bridge keeps its subsystem identifiers at 0x2c and 0x2e. It has no
    // capability list, so no link files can be derived from it.
    dump += dumped(
        "00:00.0 Host bridge: Example 0000",
        cConfig(256).header(0x7a7a, 0x0000, 0x060000, 0).word(0x2c, 0x7a7a).word(0x2e, 0x1111));
    dump += dumped("00:01.0 PCI bridge: Example 0001",
                   cConfig(256)
                       .header(0x7a7a, 0x0001, bridge, 1, 0x05)
                       .buses(0, 1, 4)
                       .express(0x40, 0, kRootPort, kX16At8GTs, kX16At8GTs));
    // 0x40 links to 0x50 and 0x50 back to 0x40, so a reader that simply follows the links would
    // never finish.
    dump += dumped("00:02.0 Unassigned class: Example 0002 with a looping capability list",
                   cConfig(256)
                       .header(0x7a7a, 0x0002, 0xff0000, 0)
                       .capability(0x40, 0x05, 0x50)
                       .capability(0x50, 0x01, 0x40));
    // Bridges have no subsystem identifiers at 0x2c. This one carries them in capability 0x0d at
    // 0x80, with the vendor four bytes and the device six bytes into it.
    dump += dumped("01:00.0 PCI bridge: Example 1e5a:0200",
                   cConfig(4096)
                       .header(0x1e5a, 0x0200, bridge, 1)
                       .buses(1, 2, 4)
                       .express(0x40, 0x80, kUpstreamPort, kX4At8GTs, kX4At8GTs)
                       .capability(0x80, 0x0d, 0)
                       .word(0x84, 0x1e5a)
                       .word(0x86, 0x0010));
    dump +=
        "\tCapabilities: [40] Express (v2) Upstream Port, MSI 00\n"
        "\t\tLnkCap:\tPort #0, Speed 8GT/s, Width x4\n";
    // Bus 3 stays empty: no function of the dump lies on it, although the port claims it.
    dump += dumped("02:00.0 PCI bridge: Example 1e5a:0201, nothing plugged in",
                   cConfig(256)
                       .header(0x1e5a, 0x0201, bridge, 1)
                       .buses(2, 3, 3)
                       .express(0x40, 0, kDownstreamPort, kX4At8GTs, kDownAt2GTs));
    dump += dumped("02:01.0 PCI bridge: Example 1e5a:0201, degraded",
                   cConfig(256)
                       .header(0x1e5a, 0x0201, bridge, 1)
                       .buses(2, 4, 4)
                       .express(0x40, 0, kDownstreamPort, kX4At8GTs, kX1At2GTs));
    dump += dumped("04:00.0 Ethernet controller: Example 1e5a:0f00",
                   cConfig(256)
                       .header(0x1e5a, 0x0f00, 0x020000, 0, 0x02)
                       .word(0x2c, 0x1e5a)
                       .word(0x2e, 0x0f01)
                       .express(0x40, 0, kEndpoint, 0x11, kX1At2GTs));
    // Uses the address 00:00.0 and buses 0 and 1 again, which is no conflict because bus numbers
    // count within a domain.
    dump += dumped("0001:00:00.0 PCI bridge: Example 0003",
                   cConfig(256)
                       .header(0x7a7a, 0x0003, bridge, 1)
                       .buses(0, 1, 1)
                       .express(0x40, 0, kRootPort, kX4At8GTs, kX4At8GTs));
    // The status bit announces a list and the pointer names 0x40, the first byte after the 64 that
    // the dump holds. The list exists but cannot be read.
    dump +=
        dumped("0001:01:00.0 Unassigned class: Example 0004, as lspci -x shows it",
               cConfig(64).header(0x7a7a, 0x0004, 0xff0000, 0).byte(0x34, 0x40).word(0x06, 0x10));
    return dump;
}

// Imports the dump at `dump` into `scratch`/root; true when qorsim says it is done.
bool import(const std::string& dump, const cTemporaryDirectory& scratch, std::string& root) {
    // Set before the run and so valid for the caller even if the import fails.
    root = scratch.file("root");
    const sProgramResult result = runQorsim({"import", dump, root}, scratch.path());
    // A function that returns a value cannot use the ASSERT macros, so the failure is recorded
    // here and the result tells the caller whether to go on.
    EXPECT_EQ(result.exitStatus, 0) << dump << ": " << result.err;
    return result.exitStatus == 0;
}

// lspci reading `source` (-F DUMP, or the sysfs tree of a sandbox) with `options`.
sProgramResult lspci(std::vector<std::string> source, const std::vector<std::string>& options,
                     const std::string& scratch) {
    // `source` is a copy, so the caller's vector stays as it was and can serve for the next set of
    // options.
    source.insert(source.begin(), "lspci");
    source.insert(source.end(), options.begin(), options.end());
    return runProgram(source, scratch);
}

// ---------------------------------------------------------------------------------------------

TEST(QorsimImport, LspciReadsTheSandboxAsItReadsTheDump) {
    cTemporaryDirectory dumps;
    std::vector<std::string> paths;
    for (const char* machine : kRealMachines) paths.push_back(realMachineDump(machine));
    paths.push_back(dumps.file("handMade.txt"));
    writeFile(paths.back(), handMadeDump());

    for (const std::string& dump : paths) {
        // A new directory for each dump, since import refuses a sandbox directory that is not
        // empty.
        cTemporaryDirectory scratch;
        std::string root;
        // The failure is already recorded by import(); the other dumps are still compared.
        if (!import(dump, scratch, root)) continue;
        const std::vector<std::string> fromDump{"-F", dump};
        const std::vector<std::string> fromSandbox{"-A", "linux-sysfs", "-O",
                                                   "sysfs.path=" + root + "/sys/bus/pci"};
        // -t draws the tree, -PP prints each function's path through the bridges, and -xxx shows
        // the config bytes. Together they cover nesting, bus numbers and content.
        for (const std::vector<std::string>& options :
             std::vector<std::vector<std::string>>{{"-t"}, {"-PP", "-n"}, {"-xxx"}}) {
            const std::string shown = dump + " " + options.front();
            const sProgramResult expected = lspci(fromDump, options, scratch.path());
            // Stops the test, because without the reading of the dump there is nothing to compare
            // the sandbox with.
            ASSERT_EQ(expected.exitStatus, 0) << "lspci (of pciutils) is needed: " << expected.err;
            const sProgramResult drawn = lspci(fromSandbox, options, scratch.path());
            EXPECT_EQ(drawn.exitStatus, 0) << drawn.err;
            // A sysfs tree that lspci complains about fails here even if its output is the same.
            EXPECT_EQ(drawn.err, "") << shown;
            // Rules out that two empty outputs pass as equal.
            EXPECT_NE(expected.out, "") << shown;
            EXPECT_EQ(drawn.out, expected.out) << shown;
        }
    }
}

TEST(QorsimImport, LinkFilesOfPortsWithoutLinkAndWithADegradedOne) {
    cTemporaryDirectory scratch;
    writeFile(scratch.file("dump.txt"), handMadeDump());
    std::string root;
    ASSERT_TRUE(import(scratch.file("dump.txt"), scratch, root));
    struct sCase {
        const char* function;
        const char* width;
        const char* speed;
        const char* maxWidth;
        const char* maxSpeed;
    };
    // Current values come from the link status, maximum values from the link capabilities. For
    // 0000:02:01.0 the status 0x11 gives width 1 at 2.5 GT/s, while the capability 0x43 gives 4 at
    // 8.0 GT/s. A port without a link still has its files, with width 0.
    const sCase cases[] = {
        {"0000:00:01.0", "16\n", "8.0 GT/s PCIe\n", "16\n", "8.0 GT/s PCIe\n"},
        {"0000:02:00.0", "0\n", "2.5 GT/s PCIe\n", "4\n", "8.0 GT/s PCIe\n"},
        {"0000:02:01.0", "1\n", "2.5 GT/s PCIe\n", "4\n", "8.0 GT/s PCIe\n"},
        {"0000:04:00.0", "1\n", "2.5 GT/s PCIe\n", "1\n", "2.5 GT/s PCIe\n"},
    };
    for (const sCase& c : cases) {
        const std::string directory = root + "/sys/bus/pci/devices/" + c.function + "/";
        EXPECT_EQ(readFile(directory + "current_link_width"), c.width) << c.function;
        EXPECT_EQ(readFile(directory + "current_link_speed"), c.speed) << c.function;
        EXPECT_EQ(readFile(directory + "max_link_width"), c.maxWidth) << c.function;
        EXPECT_EQ(readFile(directory + "max_link_speed"), c.maxSpeed) << c.function;
    }
    // No PCI Express capability to be found: a list that loops, and one beyond the 64 bytes dumped.
    for (const char* function : {"0000:00:00.0", "0000:00:02.0", "0001:01:00.0"}) {
        for (const char* file :
             {"current_link_width", "current_link_speed", "max_link_width", "max_link_speed"})
            EXPECT_FALSE(exists(root + "/sys/bus/pci/devices/" + function + "/" + file))
                << function << " " << file;
    }
}

TEST(QorsimImport, FilesAndNestingAsTheKernelDerivesThemInEveryDomain) {
    cTemporaryDirectory scratch;
    writeFile(scratch.file("dump.txt"), handMadeDump());
    std::string root;
    ASSERT_TRUE(import(scratch.file("dump.txt"), scratch, root));
    const std::string devices = root + "/sys/bus/pci/devices/";
    // The target climbs from bus/pci/devices to sys and then passes through each bridge above the
    // function. 0000:04:00.0 is on bus 4, the secondary bus of 02:01.0; that one is on bus 2
    // behind 01:00.0, which is on bus 1 behind 00:01.0.
    const std::map<std::string, std::string> links = {
        {"0000:00:01.0", "../../../devices/pci0000:00/0000:00:01.0"},
        {"0000:04:00.0",
         "../../../devices/pci0000:00/0000:00:01.0/0000:01:00.0/0000:02:01.0/0000:04:00.0"},
        {"0001:01:00.0", "../../../devices/pci0001:00/0001:00:00.0/0001:01:00.0"},
    };
    for (const auto& [function, target] : links) {
        // readlink does not add a final zero byte. The array is zeroed and one byte is kept out of
        // its reach, so the text is terminated at any length.
        char link[512] = {};
        ASSERT_GT(readlink((devices + function).c_str(), link, sizeof link - 1), 0) << function;
        EXPECT_EQ(std::string(link), target);
    }
    struct sCase {
        const char* function;
        const char* file;
        const char* content;
    };
    const sCase cases[] = {
        // A bridge's subsystem from its capability; without one, none.
        {"0000:01:00.0", "subsystem_vendor", "0x1e5a\n"},
        {"0000:01:00.0", "subsystem_device", "0x0010\n"},
        {"0000:02:00.0", "subsystem_vendor", "0x0000\n"},
        {"0000:04:00.0", "subsystem_vendor", "0x1e5a\n"},
        {"0000:04:00.0", "subsystem_device", "0x0f01\n"},
        {"0000:04:00.0", "vendor", "0x1e5a\n"},
        {"0000:04:00.0", "device", "0x0f00\n"},
        {"0000:04:00.0", "class", "0x020000\n"},
        {"0000:04:00.0", "revision", "0x02\n"},
        {"0000:00:01.0", "revision", "0x05\n"},
        {"0000:01:00.0", "secondary_bus_number", "2\n"},
        {"0000:01:00.0", "subordinate_bus_number", "4\n"},
        {"0001:00:00.0", "secondary_bus_number", "1\n"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(readFile(devices + c.function + "/" + c.file), c.content)
            << c.function << " " << c.file;
    // config holds what the dump holds, no more.
    EXPECT_EQ(readFile(devices + "0000:01:00.0/config").size(), 4096u);
    EXPECT_EQ(readFile(devices + "0000:02:00.0/config").size(), 256u);
    EXPECT_EQ(readFile(devices + "0001:01:00.0/config").size(), 64u);
    // Bus number files belong to bridges only, and this function is an endpoint.
    EXPECT_FALSE(exists(devices + "0000:04:00.0/secondary_bus_number"));
}

TEST(QorsimImport, ReadsStandardInputAndWritesWhatTheSandboxFlavorNeeds) {
    cTemporaryDirectory scratch;
    writeFile(scratch.file("dump.txt"), handMadeDump());
    writeFile(scratch.file("models/box.ini"), "[Anchor]\nVid=0x1e5a\n");
    const std::string root = scratch.file("root");
    // "-" stands for standard input, which is fed from the dump file given as the last argument.
    const sProgramResult result = runQorsim(
        {"import", "-", root, "--models", scratch.file("models"), "--pci-plugin", "/opt/plugin.so"},
        scratch.path(), scratch.file("dump.txt"));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(readFile(root + "/sys/bus/pci/devices/0000:02:01.0/device"), "0x0201\n");
    EXPECT_EQ(readFile(root + "/usr/lib/x86_64-linux-gnu/zuqormanager/registration/zuqorpci.ini"),
              "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=/opt/plugin.so\n");
    // The models file keeps its name and content and only moves to the directory for hardware
    // registration.
    EXPECT_EQ(readFile(root + "/usr/lib/zuqormanager/hardwareregistration/box.ini"),
              "[Anchor]\nVid=0x1e5a\n");
    EXPECT_TRUE(exists(root + "/var/lib/zuqormanager"));
}

TEST(QorsimImport, RefusesMalformedDumpsWithTheirLineBeforeWritingAnything) {
    const std::string header = "00:01.0 PCI bridge: Example\n";
    // Begins with a space, so an offset such as "10:" put in front of it makes a complete hex
    // line.
    const std::string zeros = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    std::string function;  // a function of 64 bytes
    // Four hex lines; with its header a function takes five lines, which is what the line numbers
    // in the cases below count on.
    for (const char* offset : {"00:", "10:", "20:", "30:"}) function += offset + zeros;
    // A bridge to bus 01 (header type 1 at 0x0e, secondary and subordinate bus 1).
    const std::string bridgeToBus1 =
        "00: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00\n"
        "10: 00 00 00 00 00 00 00 00 00 01 01 00 00 00 00 00\n"
        "20:" +
        zeros + "30:" + zeros;
    struct sCase {
        std::string dump;
        const char* message;  // the one line after "qorsim: DUMP: "
    };
    const sCase cases[] = {
        {"10:" + zeros + header + function, "line 1: a hex line before any function header"},
        {header + "00:" + zeros + "20:" + zeros,
         "line 3: offset 20 where 10 was expected (hex lines run in order without gaps)"},
        {header + "00:" + zeros + "00:" + zeros,
         "line 3: offset 00 where 10 was expected (hex lines run in order without gaps)"},
        {header + function + "\n\t-vvv text\n0000:00:01.0 PCI bridge\n" + function,
         "line 8: 0000:00:01.0 is in the dump twice (first on line 1)"},
        {header + "00:02.0 Other\n" + function, "line 1: 0000:00:01.0 has no hex lines"},
        {header + function + "00:03.0 Last\n", "line 6: 0000:00:03.0 has no hex lines"},
        {header + "00: 00 zz 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
         "line 2: bad byte \"zz\""},
        {header + "00: 00 0 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n", "line 2: bad byte \"0\""},
        // What the message quotes of a line is short and shows control bytes.
        {header +
             "00: 00 \x1b[2J\x1b[H00000000000000000 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
         "line 2: bad byte \"\\x1b[2J\\x1b[H000000000...\""},
        // Offsets too large for any number type are out of range, not wrapped round to 00.
        {header + "100000000000000000:" + zeros,
         "line 2: offset 1000000000000000... lies beyond "
         "the 4096 bytes of any config space"},
        {header + "00:" + zeros + "1000:" + zeros,
         "line 3: offset 1000 lies beyond the 4096 bytes of any config space"},
        {header + "00: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
         "line 2: a hex line holds 16 bytes, this one 15"},
        {header + "00:" + zeros + "10:" + zeros + "20:" + zeros,
         "line 1: 0000:00:01.0 has 48 bytes of config space, where a dump holds 64, 256 or 4096"},
        {"00:20.0 Device 32\n" + function,
         "line 1: \"00:20.0\" is no function address (device 00-1f, function 0-7)"},
        {header + bridgeToBus1 + "00:02.0 PCI bridge\n" + bridgeToBus1,
         "line 6: bus 0000:01 is the secondary bus of this bridge and of the bridge at line 1"},
        {"Nothing but text\n\n", "line 2: the dump holds no function with its config space"},
    };
    for (const sCase& c : cases) {
        cTemporaryDirectory scratch;
        const std::string dump = scratch.file("dump.txt");
        writeFile(dump, c.dump);
        const sProgramResult result =
            runQorsim({"import", dump, scratch.file("root")}, scratch.path());
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        // Compares the whole of stderr, so the first fault found must be the only one reported, in
        // a single line.
        EXPECT_EQ(result.err, "qorsim: " + dump + ": " + c.message + "\n");
        // Even a fault late in the dump must leave no sandbox directory, so the whole input has to
        // be checked before the first file is written.
        EXPECT_FALSE(exists(scratch.file("root"))) << c.message;
    }
}

TEST(QorsimImport, RefusesAnInputLargerThanAnyDumpOrArchiveWithoutReadingOn) {
    cTemporaryDirectory scratch;
    // Sparse files, a byte more than the bound: a dump, and what begins as a capture archive.
    const auto sparse = [&scratch](const std::string& name, const std::string& start, off_t size) {
        // writeFile supplies the first bytes, and truncate then extends the file with a hole that
        // reads as zeros and takes next to no disk space.
        writeFile(scratch.file(name), start);
        EXPECT_EQ(truncate(scratch.file(name).c_str(), size), 0) << name;
        return scratch.file(name);
    };
    // The cast to off_t comes before the shift, so the size is computed in that type. The two
    // bounds differ by the first bytes: 1f 8b marks gzip data, which may be 256 MiB where a dump
    // may be 64.
    const std::string dump = sparse("large.txt", "00:00.0 Host bridge\n", (off_t(64) << 20) + 1);
    const std::string archive = sparse("large.tar.gz", "\x1f\x8b", (off_t(256) << 20) + 1);
    struct sCase {
        const char* what;
        std::vector<std::string> argv;
        std::string message;
    };
    const std::string root = scratch.file("root");
    // A device and a pipe do not tell their length in advance, so there the bound must apply to
    // the bytes read. In the shell command "$0" is the qorsim program and "$1" the sandbox
    // directory, the arguments after the script. A pipeline returns the status of its last
    // command, which is that of qorsim.
    const sCase cases[] = {
        {"a device that never ends",
         {ZUQOR_QORSIM, "import", "/dev/zero", root},
         "qorsim: /dev/zero: more than 64 MiB, which no lspci dump holds\n"},
        {"a pipe that never ends",
         {"sh", "-c", "cat /dev/zero | \"$0\" import - \"$1\"", ZUQOR_QORSIM, root},
         "qorsim: standard input: more than 64 MiB, which no lspci dump holds\n"},
        {"a large dump",
         {ZUQOR_QORSIM, "import", dump, root},
         "qorsim: " + dump + ": more than 64 MiB, which no lspci dump holds\n"},
        {"a large archive",
         {ZUQOR_QORSIM, "import", archive, root},
         "qorsim: " + archive + ": more than 256 MiB, which no capture archive holds\n"},
    };
    for (const sCase& c : cases) {
        // runProgram takes the program as the first argument, which the case that starts a shell
        // needs.
        const sProgramResult result = runProgram(c.argv, scratch.path());
        EXPECT_EQ(result.exitStatus, 2) << c.what;
        EXPECT_EQ(result.err, c.message) << c.what;
        EXPECT_FALSE(exists(root)) << c.what;
    }
}

TEST(QorsimImport, RefusesANonEmptySandboxDirectoryAndBadCommandLines) {
    cTemporaryDirectory scratch;
    const std::string root = scratch.file("root");
    writeFile(root + "/stale", "x");
    const sProgramResult full =
        runQorsim({"import", realMachineDump("fsl-p2020"), root}, scratch.path());
    // Status 1 for a directory that is not empty, as against 2 for the faulty arguments and the
    // missing dump below.
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_NE(full.err.find("not empty"), std::string::npos) << full.err;
    // Refused before the first file is written: nothing is added beside the stale one.
    EXPECT_FALSE(exists(root + "/sys"));

    // In order: no sandbox directory, an option without its value, an unknown option, and a dump
    // that does not exist.
    const std::vector<std::vector<std::string>> refused = {
        {"import", realMachineDump("fsl-p2020")},
        {"import", realMachineDump("fsl-p2020"), scratch.file("new"), "--models"},
        {"import", realMachineDump("fsl-p2020"), scratch.file("new"), "--verbose"},
        {"import", scratch.file("missing.txt"), scratch.file("new")},
    };
    for (const auto& arguments : refused) {
        const sProgramResult result = runQorsim(arguments, scratch.path());
        EXPECT_EQ(result.exitStatus, 2) << arguments.back();
        // rfind with position 0 checks that the message begins with the program's name.
        EXPECT_EQ(result.err.rfind("qorsim: ", 0), 0u) << result.err;
    }
    // Checked once after the loop, since three of the four command lines name this directory and
    // none of them may create it.
    EXPECT_FALSE(exists(scratch.file("new")));
}

}  // namespace
