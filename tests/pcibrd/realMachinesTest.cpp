// Real machines' lspci dumps imported into sandboxes: our bridge library (sandbox flavor) sees
// the bridges of domain 0000 as lspci draws them, and none of another domain.
#include "../support/qorsimSandbox.h"
#include "../support/workingDirectory.h"
#include "bridgePaths.h"
#include "pciBrdWrapper/zuPciBrd.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>

#ifndef ZUQOR_TEST_FIXTURES
#error "the test needs ZUQOR_TEST_FIXTURES, the directory of the test fixtures"
#endif

namespace {

using zuqorTest::cTemporaryDirectory;

// What one imported dump must show. Addresses of domain 0000 are written without their domain,
// those of other domains with it, because the two kinds are compared with differently written
// sets.
struct sMachine {
    const char* name;
    std::set<std::string> bridges;  // of domain 0000, as lspci -F DUMP -PP writes them
    std::set<std::string> otherDomainBridges;
    // The bridges of those domains are listed here again beside the endpoints, since each function
    // must have its own directory in the sandbox.
    std::set<std::string> otherDomainFunctions;
};

const sMachine kMachines[] = {
    {"asus-p6t6",
     {"00:01.0", "00:03.0", "00:07.0", "00:1c.0", "00:1c.1", "00:1c.2", "00:1e.0",
      "00:03.0/02:00.0", "00:03.0/02:00.0/03:00.0", "00:03.0/02:00.0/03:02.0"},
     {},
     {}},
    // The CardBus bridge 1c:03.0 is no PCI-to-PCI bridge, for lspci's class filter and the library.
    {"fujitsu-p8010", {"00:1c.0", "00:1c.4", "00:1e.0"}, {}, {}},
    {"fsl-p2020",
     {"04:00.0"},
     {"0001:02:00.0", "0002:00:00.0"},
     {"0001:02:00.0", "0001:03:00.0", "0002:00:00.0", "0002:01:00.0"}},
};

// Imports the machine's dump into `scratch`/root and returns that root.
std::string importMachine(const char* name, const cTemporaryDirectory& scratch) {
    // The tree goes one level below the scratch directory, which itself serves as the working
    // directory of the import.
    const std::string root = scratch.file("root");
    const zuqorTest::sProgramResult imported = zuqorTest::runQorsim(
        {"import", std::string(ZUQOR_TEST_FIXTURES) + "/realmachines/" + name + ".txt", root},
        scratch.path());
    // A failed import is only recorded and the root is returned all the same, so the later checks
    // of the caller still run and fail on their own.
    EXPECT_EQ(imported.exitStatus, 0) << name << ": " << imported.err;
    return root;
}

// stat follows symbolic links, so a link that leads nowhere counts as missing.
bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST(RealMachines, TheLibrarySeesTheBridgesOfDomainZeroAsLspciDrawsThem) {
    for (const sMachine& machine : kMachines) {
        // A new directory for each machine keeps the tree of one dump out of the next.
        cTemporaryDirectory scratch;
        const std::string root = importMachine(machine.name, scratch);
        std::string unexpected;
        const std::set<std::string> drawn = bridgePathsFromLspci(root + "/sys/bus/pci", unexpected);
        EXPECT_EQ(unexpected, "") << machine.name;
        std::set<std::string> ours;
        {
            // The library looks for sys/ below the working directory; the block ends the stay
            // there as soon as the set is read.
            zuqorTest::cWorkingDirectory inside(root);
            ours = bridgePathsFromLibrary();
        }
        // The library's set has no domains in it, so lspci's paths are first cut down to domain
        // 0000 and to the same notation.
        EXPECT_EQ(ours, pathsInDomain(drawn, "0000")) << machine.name;
        // The recorded list is a second yardstick: if lspci and the library both lost a bridge,
        // the line above would still pass.
        EXPECT_EQ(ours, machine.bridges) << machine.name;
    }
}

TEST(RealMachines, FunctionsOfOtherDomainsAreInTheSandboxButNoneOfTheLibrarysBridges) {
    for (const sMachine& machine : kMachines) {
        cTemporaryDirectory scratch;
        const std::string root = importMachine(machine.name, scratch);
        // For a machine without other domains this loop and the one below have nothing to do, so
        // only the dump with domains 0001 and 0002 tests something here.
        for (const std::string& function : machine.otherDomainFunctions)
            EXPECT_TRUE(exists(root + "/sys/bus/pci/devices/" + function + "/config"))
                << machine.name << " " << function;
        std::string unexpected;
        const std::set<std::string> drawn = bridgePathsFromLspci(root + "/sys/bus/pci", unexpected);
        std::set<std::string> ours;
        {
            zuqorTest::cWorkingDirectory inside(root);
            ours = bridgePathsFromLibrary();
        }
        for (const std::string& bridge : machine.otherDomainBridges) {
            // First the bridge must really be in the tree, otherwise its absence from the
            // library's set would prove nothing.
            EXPECT_EQ(drawn.count(bridge), 1u) << machine.name << " " << bridge;
            // Read as if it were of domain 0000, it would be one more bridge there.
            EXPECT_EQ(ours.count(bridge.substr(5)), 0u) << machine.name << " " << bridge;
        }
    }
}

TEST(RealMachines, TheSwitchBridgesNameTheirIdentifiersFromConfigSpace) {
    cTemporaryDirectory scratch;
    const std::string root = importMachine("asus-p6t6", scratch);
    // Declared after scratch, so it is destroyed before the directory it stands in.
    zuqorTest::cWorkingDirectory inside(root);
    std::uint32_t session = 0;
    ASSERT_EQ(ZuPciBrd_OpenSession(0, &session), 0);
    // The device comes before the bus here, the reverse of the usual address order, so {0x02,
    // 0x03, ...} means 03:02.0.
    struct sCase {
        std::uint8_t device;
        std::uint8_t bus;
        std::uint16_t subsystemVendor, subsystem;  // bridges: from the subsystem capability
    };
    // The cases are 02:00.0, 03:00.0 and 03:02.0. Only the first has subsystem identifiers; for
    // the other two the library must answer 0 and still succeed.
    for (const sCase& c :
         {sCase{0x00, 0x02, 0x10de, 0xcb19}, sCase{0x00, 0x03, 0, 0}, sCase{0x02, 0x03, 0, 0}}) {
        std::uint32_t bridge = 0;
        ASSERT_EQ(ZuPciBrd_FindBridgeByAddress(session, c.bus, c.device, 0, &bridge), 0);
        std::uint16_t ids[4] = {};
        ASSERT_EQ(ZuPciBrd_GetBridgeIds(session, bridge, &ids[0], &ids[1], &ids[2], &ids[3]), 0);
        // All three bridges share vendor and device, so only the subsystem identifiers tell the
        // upper one from the two below it.
        EXPECT_EQ(ids[0], 0x10de);
        EXPECT_EQ(ids[1], 0x05b1);
        EXPECT_EQ(ids[2], c.subsystemVendor) << int(c.bus) << ":" << int(c.device);
        EXPECT_EQ(ids[3], c.subsystem) << int(c.bus) << ":" << int(c.device);
    }
    ZuPciBrd_CloseSession(session);
}

}  // namespace
