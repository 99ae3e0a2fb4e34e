// The PCI plug-in on a real machine's imported lspci dump: the switch behind root port 00:03.0 of
// asus-p6t6 is found by its model with every port, its labels, secondary buses and the link
// widths as the hardware holds them, its degraded port among them; and it is still found when
// the link of a port is down.
#include "../support/qorsimSandbox.h"
#include "pciPluginLibrary.h"

#include <zuqor/qorPlugin.h>

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef ZUQOR_TEST_FIXTURES
#error "the test needs ZUQOR_TEST_FIXTURES, the directory of the test fixtures"
#endif

namespace pciPluginTest {
namespace {

const char kPlugin[] = ZUQOR_SANDBOX_PCI_PLUGIN;
const std::string kRealMachines = std::string(ZUQOR_TEST_FIXTURES) + "/realmachines";

// What the plug-in answers for one downstream port (a status where it has no value).
struct sPort {
    std::string label;
    std::int32_t secondaryBus, width, generation, maxWidth, maxGeneration;
    bool operator==(const sPort& other) const {
        return label == other.label && secondaryBus == other.secondaryBus && width == other.width &&
               generation == other.generation && maxWidth == other.maxWidth &&
               maxGeneration == other.maxGeneration;
    }
};

std::ostream& operator<<(std::ostream& out, const sPort& port) {
    return out << port.label << " bus " << port.secondaryBus << " x" << port.width << " gen "
               << port.generation << " of x" << port.maxWidth << " gen " << port.maxGeneration;
}

// The value of a numeric attribute, or the status when the plug-in has none to give.
std::int32_t answerOf(const cPciPluginLibrary& plugin, std::uint32_t device,
                      std::uint32_t attribute) {
    std::int32_t value = -1;
    const std::int32_t status = plugin.getDeviceAttributeI32(device, attribute, &value);
    return status == 0 ? value : status;
}

std::string textOf(const cPciPluginLibrary& plugin, std::uint32_t device, std::uint32_t attribute) {
    char text[kQorPluginTextBufferSize] = {};
    EXPECT_EQ(plugin.getDeviceAttributeUTF8(device, attribute, text), 0) << attribute;
    return text;
}

std::vector<sPort> portsOf(const cPciPluginLibrary& plugin, std::uint32_t device) {
    std::vector<sPort> ports;
    const std::int32_t count = answerOf(plugin, device, kQorPluginAttrDsPortCount);
    for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(count); ++k)
        ports.push_back({textOf(plugin, device, kQorPluginAttrDsPortVisibleName + k),
                         answerOf(plugin, device, kQorPluginAttrDsPortSecondaryBus + k),
                         answerOf(plugin, device, kQorPluginAttrDsPortLinkWidth + k),
                         answerOf(plugin, device, kQorPluginAttrDsPortLinkParam + k),
                         answerOf(plugin, device, kQorPluginAttrDsPortMaxLinkWidth + k),
                         answerOf(plugin, device, kQorPluginAttrDsPortMaxLinkGeneration + k)});
    return ports;
}

// The dump with the Link Status of 03:02.0 (its PCI Express capability lies at 0x60, so the
// register at 0x72-0x73) without lanes, as a port with nothing plugged in reads.
std::string withSecondPortLinkDown(const std::string& dump) {
    std::istringstream lines(dump);
    std::string changed, line;
    bool inPort = false;
    while (std::getline(lines, line)) {
        const bool header = line.size() > 8 && line[2] == ':' && line[5] == '.';  // "BB:DD.F "
        if (header) inPort = line.rfind("03:02.0 ", 0) == 0;
        if (inPort && line.rfind("70: ", 0) == 0) {
            // 0x1101: slot clock, x16 at 2.5 GT/s; the lanes go, the other bits stay.
            EXPECT_EQ(line.substr(10, 5), "01 11") << "the Link Status as the dump holds it";
            line.replace(10, 5, "01 10");
        }
        changed += line + "\n";
    }
    return changed;
}

// Imports `dump` with the models of the fixture directory and lists what the plug-in finds.
class cImportedMachine {
public:
    explicit cImportedMachine(const std::string& dump) : mRoot(mScratch.file("root")) {
        zuqorTest::writeFile(mScratch.file("dump.txt"), dump);
        const zuqorTest::sProgramResult imported = zuqorTest::runQorsim(
            {"import", mScratch.file("dump.txt"), mRoot, "--models", kRealMachines},
            mScratch.path());
        if (imported.exitStatus != 0) throw std::runtime_error("qorsim import: " + imported.err);
    }
    const std::string& root() const { return mRoot; }

private:
    zuqorTest::cTemporaryDirectory mScratch;
    std::string mRoot;
};

TEST(RealMachineDiscovery, TheBoardSwitchIsFoundWithItsPortsAsTheHardwareHoldsThem) {
    const cImportedMachine machine(zuqorTest::readFile(kRealMachines + "/asus-p6t6.txt"));
    cPciPluginLibrary plugin(machine.root(), kPlugin);
    ASSERT_EQ(plugin.initialize(), 0);
    ASSERT_EQ(plugin.count(), 1);
    EXPECT_EQ(plugin.describe(0), "02:00.0 BSW1");
    EXPECT_EQ(textOf(plugin, 0, kQorPluginAttrModelName), "Board Switch X16");
    EXPECT_EQ(answerOf(plugin, 0, kQorPluginAttrLinkWidthPerLabel), 16);
    // 03:00.0 negotiated x8 of its x16 and keeps its label; 03:02.0 runs at 2.5 GT/s of its 5.
    const std::vector<sPort> expected = {{"1", 4, 8, 2, 16, 2}, {"2", 5, 16, 1, 16, 2}};
    EXPECT_EQ(portsOf(plugin, 0), expected);
    plugin.finalize();
}

TEST(RealMachineDiscovery, APortWhoseLinkIsDownKeepsItsLabel) {
    const cImportedMachine machine(
        withSecondPortLinkDown(zuqorTest::readFile(kRealMachines + "/asus-p6t6.txt")));
    cPciPluginLibrary plugin(machine.root(), kPlugin);
    ASSERT_EQ(plugin.initialize(), 0);
    ASSERT_EQ(plugin.count(), 1);
    EXPECT_EQ(plugin.describe(0), "02:00.0 BSW1");
    // A link without lanes has no negotiated width; the port keeps its label all the same.
    const std::vector<sPort> expected = {{"1", 4, 8, 2, 16, 2},
                                         {"2", 5, kQorManErrAttributeNotSupported, 1, 16, 2}};
    EXPECT_EQ(portsOf(plugin, 0), expected);
    plugin.finalize();
}

}  // namespace
}  // namespace pciPluginTest
