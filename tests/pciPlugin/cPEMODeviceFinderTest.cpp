// The device finder on driver device trees that qorsim builds; the sandbox flavor reads the tree
// below the working directory, so each test works inside its sandbox.
#include "../support/descriptionMember.h"
#include "../support/qorsimSandbox.h"
#include "cPEMODeviceFinder.h"
#include "error/zuerrException.h"
#include "error/zuerrRaise.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ZUQOR_NAMESPACE {
// For readable failures.
inline std::ostream& operator<<(std::ostream& out, const sPciAddress& a) {
    return out << int{a.bus} << ':' << int{a.device} << '.' << int{a.function};
}
}  // namespace ZUQOR_NAMESPACE

namespace {

using ZUQOR_NAMESPACE::cPEMODeviceFinder;
using ZUQOR_NAMESPACE::sPciAddress;
using ZUQOR_NAMESPACE::sPciIds;
using ZUQOR_NAMESPACE::nZUPEMO000::tDeviceIterator;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;
using tAddresses = std::vector<sPciAddress>;

constexpr sPciIds kIds = {0x1e5a, 0x0300, 0x1e5a, 0x0030};

// Bus property name and its value in qorsim's JSON: a number is 4 bytes little-endian, a text its
// bytes and a NUL, {"hex": ...} exactly those bytes.
using tProperties = std::vector<std::pair<std::string, std::string>>;

struct sPublished {
    std::string name;
    tProperties busProperties;
};

std::string hex(const char* digits) { return std::string("{\"hex\": \"") + digits + "\"}"; }
std::string num(std::int64_t value) { return std::to_string(value); }

const std::string kPciBusType = hex("70636920");  // "pci "

// A PCI device with the identifiers kIds at bus.device.function.
sPublished pciDevice(const std::string& name, int bus, int device = 0, int function = 0) {
    return {name,
            {{"busType", kPciBusType},
             {"pciVendorID", num(kIds.vendorId)},
             {"pciDeviceID", num(kIds.deviceId)},
             {"pciSubsystemVendorID", num(kIds.subsystemVendorId)},
             {"pciSubsystemID", num(kIds.subsystemId)},
             {"pciBusNumber", num(bus)},
             {"pciDeviceNumber", num(device)},
             {"pciFunctionNumber", num(function)}}};
}

// The same device with one property set to `json`, or removed when `json` is empty.
sPublished changed(sPublished device, const std::string& property, const std::string& json) {
    for (auto entry = device.busProperties.begin(); entry != device.busProperties.end(); ++entry) {
        if (entry->first != property) continue;
        if (json.empty()) {
            device.busProperties.erase(entry);
        } else {
            entry->second = json;
        }
        return device;
    }
    ADD_FAILURE() << "no property " << property;
    return device;
}

std::string topologyOf(const std::vector<sPublished>& devices) {
    std::string json = "{\"devices\": [";
    for (const sPublished& device : devices) {
        if (&device != &devices.front()) json += ",\n";
        json += "{\"name\": \"" + device.name + "\", \"busProperties\": {";
        for (const auto& property : device.busProperties) {
            if (&property != &device.busProperties.front()) json += ", ";
            json += "\"" + property.first + "\": " + property.second;
        }
        json += "}}";
    }
    return json + "]}";
}

// Builds a sandbox and makes its root the working directory until the test ends.
class PciDeviceFinder : public ::testing::Test {
protected:
    void SetUp() override {
        char directory[PATH_MAX];
        ASSERT_NE(getcwd(directory, sizeof directory), nullptr);
        mPreviousDirectory = directory;
    }
    void TearDown() override { leave(); }

    // Leaves the sandbox of an earlier case first.
    void enterTopology(const std::string& topology) {
        leave();
        mSandbox = std::make_unique<zuqorTest::cQorsimSandbox>(topology);
        ASSERT_EQ(chdir(mSandbox->root().c_str()), 0);
    }
    void enter(const std::vector<sPublished>& devices) { enterTopology(topologyOf(devices)); }

    tAddresses find(const std::vector<sPublished>& devices, const sPciIds& ids = kIds) {
        enter(devices);
        tAddresses found;
        cPEMODeviceFinder finder;
        finder.findDevices(ids, found);
        return found;
    }

private:
    void leave() {
        if (chdir(mPreviousDirectory.c_str()) != 0) ADD_FAILURE() << "cannot leave the sandbox";
    }

    std::string mPreviousDirectory;
    std::unique_ptr<zuqorTest::cQorsimSandbox> mSandbox;
};

// One device between two that match, with one thing changed.
TEST_F(PciDeviceFinder, MatchesOnlyPciDevicesWithAllFourIdentifiers) {
    struct sCase {
        const char* what;
        sPublished device;
        bool found;
        sPciAddress address = {5, 0, 0};
    };
    const sPublished plain = pciDevice("dev1", 5);
    const sCase cases[] = {
        {"an unchanged device", plain, true},
        {"busType \"pcie\"", changed(plain, "busType", hex("70636965")), false},
        // The mark also as the 32-bit number 0x20706369 (the bytes "icp "); other byte orders
        // are no mark.
        {"busType as the number 0x20706369", changed(plain, "busType", num(0x20706369)), true},
        {"busType \" icp\"", changed(plain, "busType", hex("20696370")), false},
        {"busType \"ipc \"", changed(plain, "busType", hex("69706320")), false},
        {"busType \"pci \" stored as text with its NUL", changed(plain, "busType", "\"pci \""),
         false},
        {"busType \"pci\" in three bytes", changed(plain, "busType", hex("706369")), false},
        {"busType as the number 0", changed(plain, "busType", num(0)), false},
        {"no busType", changed(plain, "busType", ""), false},
        {"another vendor", changed(plain, "pciVendorID", num(0x1e5b)), false},
        {"another device", changed(plain, "pciDeviceID", num(0x0301)), false},
        {"another subsystem vendor", changed(plain, "pciSubsystemVendorID", num(0)), false},
        {"another subsystem", changed(plain, "pciSubsystemID", num(0x0031)), false},
        {"no pciSubsystemID", changed(plain, "pciSubsystemID", ""), false},
        {"no pciVendorID", changed(plain, "pciVendorID", ""), false},
        {"an identifier longer than four bytes",
         changed(plain, "pciDeviceID", hex("0003000000000000")), false},
        {"no pciFunctionNumber", changed(plain, "pciFunctionNumber", ""), false},
        {"no pciBusNumber", changed(plain, "pciBusNumber", ""), false},
        {"identifiers with bits above the low 16",
         changed(changed(plain, "pciVendorID", num(0x7fff1e5a)), "pciSubsystemID", num(0x10030)),
         true},
        {"address numbers above 255 keep their low 8 bits",
         changed(changed(changed(plain, "pciBusNumber", num(0x1c8)), "pciDeviceNumber", num(0x31f)),
                 "pciFunctionNumber", num(0x107)),
         true,
         {0xc8, 0x1f, 7}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        tAddresses expected = {{1, 0, 0}};
        if (c.found) expected.push_back(c.address);
        expected.push_back({9, 2, 3});
        EXPECT_EQ(find({pciDevice("dev0", 1), c.device, pciDevice("dev2", 9, 2, 3)}), expected);
    }
}

TEST_F(PciDeviceFinder, MatchesComeInDirectoryNameOrder) {
    // Listed against name order; "card10" sorts before "card9".
    const tAddresses found = find({pciDevice("card9", 9), pciDevice("zeta", 30),
                                   pciDevice("alpha", 1), pciDevice("card10", 10)});
    const tAddresses expected = {{1, 0, 0}, {10, 0, 0}, {9, 0, 0}, {30, 0, 0}};
    EXPECT_EQ(found, expected);
}

TEST_F(PciDeviceFinder, AppendsToWhatIsThereOnEveryCall) {
    enter({pciDevice("a", 4, 1, 2), pciDevice("b", 6)});
    tAddresses found = {{77, 7, 7}};
    cPEMODeviceFinder finder;
    finder.findDevices(kIds, found);
    finder.findDevices(kIds, found);
    const tAddresses expected = {{77, 7, 7}, {4, 1, 2}, {6, 0, 0}, {4, 1, 2}, {6, 0, 0}};
    EXPECT_EQ(found, expected);
}

// Neither a missing tree nor an empty one is an error: the walk is empty.
TEST_F(PciDeviceFinder, WithoutPublishedDevicesNothingIsFound) {
    const char* topologies[] = {"{}", "{\"devices\": []}"};
    for (const char* topology : topologies) {
        SCOPED_TRACE(topology);
        enterTopology(topology);
        tAddresses found = {{1, 2, 3}};
        cPEMODeviceFinder finder;
        EXPECT_NO_THROW(finder.findDevices(kIds, found));
        EXPECT_EQ(found, (tAddresses{{1, 2, 3}}));
    }
}

// The reads go through the virtual slots: a derived finder replaces them, and whatever
// std::exception they throw for one device costs only that device.
class cFaultyFinder : public cPEMODeviceFinder {
public:
    void readPciIds(tDeviceIterator& device, sPciIds& out) override {
        if (isCalled(device, "badIds")) throw std::runtime_error("cannot read the identifiers");
        cPEMODeviceFinder::readPciIds(device, out);
    }
    void readPciAddress(tDeviceIterator& device, sPciAddress& out) override {
        if (isCalled(device, "badAddress")) ZUERR_RAISE(kQorManErrSoftwareFault);
        cPEMODeviceFinder::readPciAddress(device, out);
    }

private:
    static bool isCalled(const tDeviceIterator& device, const std::string& name) {
        const std::string path = device.currentPath();
        return path.size() > name.size() &&
               path.compare(path.size() - name.size() - 1, std::string::npos, "/" + name) == 0;
    }
};

TEST_F(PciDeviceFinder, DeviceWhoseReadThrowsIsSkippedAlone) {
    enter({pciDevice("a", 1), pciDevice("badIds", 2), pciDevice("c", 3), pciDevice("badAddress", 4),
           pciDevice("e", 5)});
    tAddresses found;
    cFaultyFinder finder;
    finder.findDevices(kIds, found);
    EXPECT_EQ(found, (tAddresses{{1, 0, 0}, {3, 0, 0}, {5, 0, 0}}));
}

// A failed read raises its own status and writes nothing of the result.
TEST_F(PciDeviceFinder, FailedReadRaisesItsStatusAndLeavesTheResult) {
    struct sCase {
        const char* property;
        std::string json;  // empty: the property is missing
        bool identifier;   // read by readPciIds, else by readPciAddress
        std::int32_t code;
    };
    // A missing property's file cannot be opened; a value longer than four bytes does not fit.
    const sCase cases[] = {
        {"pciVendorID", "", true, kZuPemoErrPlatform},
        {"pciSubsystemID", "", true, kZuPemoErrPlatform},
        {"pciSubsystemVendorID", hex("5a1e00000000"), true, kZuPemoErrBufferTooSmall},
        {"pciBusNumber", "", false, kZuPemoErrPlatform},
        {"pciFunctionNumber", "", false, kZuPemoErrPlatform},
        {"pciDeviceNumber", hex("0000000000"), false, kZuPemoErrBufferTooSmall},
    };
    const sPciIds untouchedIds = {1, 2, 3, 4};
    const sPciAddress untouchedAddress = {10, 11, 12};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.property);
        enter({changed(pciDevice("dev", 1, 2, 3), c.property, c.json)});
        tStatus status;
        tDeviceIterator device(&status);
        ASSERT_FALSE(status.isError());
        ASSERT_FALSE(device.isEnd());
        cPEMODeviceFinder finder;
        sPciIds ids = untouchedIds;
        sPciAddress address = untouchedAddress;
        std::int32_t code = 0;
        std::string component;
        std::string source;
        try {
            if (c.identifier) {
                finder.readPciIds(device, ids);
            } else {
                finder.readPciAddress(device, address);
            }
        } catch (const ZUQOR_NAMESPACE::zuerr::Exception& error) {
            code = error.code();
            component = zuqorTest::member(error.what(), "component");
            source = zuqorTest::member(error.what(), "file");
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(component, ZUQOR_COMPONENT);
        EXPECT_EQ(source, "linuxDevEnumHelper");
        EXPECT_EQ(ids, untouchedIds);
        EXPECT_EQ(address, untouchedAddress);
    }
}

}  // namespace
