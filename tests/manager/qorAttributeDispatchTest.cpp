#include "cQorCache.h"
#include "error/zuerrCatch.h"
#include "error/zuerrDescriptionReader.h"
#include "error/zuerrRaise.h"
#include "qorAttributeDispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZUQOR_NAMESPACE;

namespace {

// A device whose every value is set by the test. Its port accessors check the index themselves,
// as real devices do.
struct sFakeDevice : iQorDevice {
    std::int32_t depth = 0, category = 5, widthPerLabel = -1, value09 = 9, value0A = 10;
    std::string model = "Box", name = "T1", terminal = "T1", upstreamName = "_";
    // Port 0 trained x4 of x8 at up to generation 3; port 1's link is down, its maximum known.
    std::vector<std::int32_t> widths{4, -1};
    std::vector<std::int32_t> maxWidths{8, 4};
    std::vector<std::int32_t> maxGenerations{3, -1};
    std::vector<std::int32_t> secondaryBuses{5, -1};
    std::vector<std::string> portNames{"1", "_"};
    // A text counts as missing when it is "_" as a whole. "MR0:_" merely ends in it and is handed
    // out, while the name "_" of port 1 is refused as not supported.
    std::vector<std::string> slotPaths{"MR0:1", "MR0:_"};
    // A member, because the getters below return references: a string made inside them would be
    // gone before the caller reads it.
    const std::string notAvailable = "_";

    std::int32_t getDepth() const override { return depth; }
    std::int32_t getDsPortCount() const override { return std::int32_t(widths.size()); }
    std::int32_t getCategory() const override { return category; }
    std::int32_t getLinkWidthPerLabel() const override { return widthPerLabel; }
    std::int32_t getValue09() const override { return value09; }
    std::int32_t getValue0A() const override { return value0A; }
    const std::string& getModelName() const override { return model; }
    std::int32_t getDsPortLinkWidth(std::uint32_t port) const override { return at(widths, port); }
    std::int32_t getDsPortLinkParam(std::uint32_t port) const override {
        return at(widths, port) * 10;
    }
    std::int32_t getDsPortMaxLinkWidth(std::uint32_t port) const override {
        return at(maxWidths, port);
    }
    std::int32_t getDsPortMaxLinkGeneration(std::uint32_t port) const override {
        return at(maxGenerations, port);
    }
    std::int32_t getDsPortSecondaryBus(std::uint32_t port) const override {
        return at(secondaryBuses, port);
    }
    const std::string& getDsPortSlotPath(std::uint32_t port) const override {
        return at(slotPaths, port);
    }
    const std::string& getDsPortName(std::uint32_t port) const override {
        return at(portNames, port);
    }
    const std::string& getUpstreamPortSlotPath() const override { return notAvailable; }
    const std::string& getUpstreamPortName() const override { return notAvailable; }
    std::string getDeviceName() const override { return name; }
    std::string getTerminalDeviceName() const override { return terminal; }
    const std::string& getTerminalPortName() const override { return notAvailable; }
    std::string getUpstreamDeviceName() const override { return upstreamName; }

    template <class T>
    static const T& at(const std::vector<T>& values, std::uint32_t port) {
        // The index is unsigned, so one comparison covers the whole range; with two entries, port
        // 2 is the first one refused. The refusal is raised as an exception, since the return type
        // leaves no room for a status.
        if (port >= values.size()) ZUERR_RAISE(kQorManErrInvalidParam);
        return values[port];
    }
};

// Bus 3, device 4, function 0, which as a handle is 0x030400: the bus in bits 16-23, the device in
// bits 8-15 and the function in bits 0-7.
const sQorDeviceAddress kAt{3, 4, 0};

// The test framework builds a new fixture for each test, so a value changed in the device by one
// test does not reach another.
class AttributeDispatch : public testing::Test {
protected:
    AttributeDispatch() : device(std::make_shared<sFakeDevice>()) {}

    // Each call builds a new cache around the same shared device.
    cQorCache cache() const { return cQorCache({{kAt, device}}); }

    // Through the copies that the exported getters use; a failure leaves `*value` as it was.
    std::int32_t number(std::int32_t handle, std::uint32_t attribute, std::int32_t* value) const {
        // The temporary cache lives until the copy has returned, so the device stays reachable
        // throughout the query.
        return zuerr::catchToStatus(
            [&] { return copyNumericAttribute(cache(), handle, attribute, value); });
    }
    std::int32_t text(std::int32_t handle, std::uint32_t attribute, std::string* value) const {
        // Left uninitialised, so it may be read only after a status of 0 has confirmed that a text
        // was written.
        char buffer[kQorManTextBufferSize];
        const std::int32_t status = zuerr::catchToStatus(
            [&] { return copyTextAttribute(cache(), handle, attribute, buffer); });
        if (status == 0) *value = buffer;
        return status;
    }

    std::shared_ptr<sFakeDevice> device;
    const std::int32_t handle = kAt.toHandle();
};

TEST_F(AttributeDispatch, NumericAttributes) {
    struct Case {
        std::uint32_t attribute;
        std::int32_t status;
        std::int32_t value;
    };
    const Case cases[] = {
        {kQorManAttrDepth, 0, 0},
        {kQorManAttrDsPortCount, 0, 2},
        {kQorManAttrDeviceCategory, 0, 5},
        {kQorManAttrPciBusNumber, 0, 3},
        {kQorManAttrPciDeviceNumber, 0, 4},
        {kQorManAttrPciFunctionNumber, 0, 0},
        {kQorManAttrLinkWidthPerLabel, kQorManErrAttributeNotSupported, 0},
        {kQorManAttrDeviceValue09, 0, 9},
        {kQorManAttrDeviceValue0A, 0, 10},
        {kQorManAttrDsPortLinkWidth + 0, 0, 4},
        {kQorManAttrDsPortLinkWidth + 1, kQorManErrAttributeNotSupported, 0},
        {kQorManAttrDsPortLinkWidth + 2, kQorManErrInvalidParam, 0},
        {kQorManAttrDsPortLinkParam + 0, 0, 40},
        {kQorManAttrDsPortLinkParam + 2, kQorManErrInvalidParam, 0},
        {kQorManAttrDsPortMaxLinkWidth + 0, 0, 8},
        {kQorManAttrDsPortMaxLinkWidth + 1, 0, 4},
        {kQorManAttrDsPortMaxLinkWidth + 2, kQorManErrInvalidParam, 0},
        {kQorManAttrDsPortMaxLinkGeneration + 0, 0, 3},
        {kQorManAttrDsPortMaxLinkGeneration + 1, kQorManErrAttributeNotSupported, 0},
        {kQorManAttrDsPortMaxLinkGeneration + 2, kQorManErrInvalidParam, 0},
        {kQorManAttrDsPortMaxLinkGeneration + 0xFF, kQorManErrInvalidParam, 0},
        {kQorManAttrDepth + 1, kQorManErrInvalidParam, 0},
        {0x01007000, kQorManErrInvalidParam, 0},
        {0x01007001, kQorManErrInvalidParam, 0},
        {kQorManAttrDsPortSecondaryBus + 0, 0, 5},
        {kQorManAttrDsPortSecondaryBus + 1, kQorManErrAttributeNotSupported, 0},
        {kQorManAttrDsPortSecondaryBus + 2, kQorManErrInvalidParam, 0},
        {0x01007400, kQorManErrInvalidParam, 0},
        {0x01006400, kQorManErrInvalidParam, 0},
        {kQorManAttrModelName, kQorManErrInvalidParam, 0},  // a text id is no number
    };
    for (const Case& c : cases) {
        std::int32_t value = 0;
        EXPECT_EQ(number(handle, c.attribute, &value), c.status) << std::hex << c.attribute;
        EXPECT_EQ(value, c.value) << std::hex << c.attribute;
    }
}

TEST_F(AttributeDispatch, AddressNumbersComeFromTheHandleAlone) {
    std::int32_t value = 0;
    // Splits into bus 0x1B, device 0x1F and function 7. The cache holds no device there, yet the
    // three address numbers are answered.
    const std::int32_t elsewhere = 0x7F1B1F07;  // bits 24-31 are ignored
    EXPECT_EQ(number(elsewhere, kQorManAttrPciBusNumber, &value), 0);
    EXPECT_EQ(value, 0x1B);
    EXPECT_EQ(number(elsewhere, kQorManAttrPciDeviceNumber, &value), 0);
    EXPECT_EQ(value, 0x1F);
    EXPECT_EQ(number(elsewhere, kQorManAttrPciFunctionNumber, &value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(number(elsewhere, kQorManAttrPciBusNumber + 1, &value), kQorManErrInvalidParam);
    // The depth has to come from a device, so here the lookup in the cache decides and fails.
    EXPECT_EQ(number(elsewhere, kQorManAttrDepth, &value), kQorManErrInvalidParam);
    EXPECT_EQ(number(0x01030400, kQorManAttrDepth, &value), 0);  // same device, high bits set
}

TEST_F(AttributeDispatch, TextAttributes) {
    struct Case {
        std::uint32_t attribute;
        std::int32_t status;
        const char* value;
    };
    // A missing text and an invalid id differ in status alone; both leave the string empty.
    const Case cases[] = {
        {kQorManAttrModelName, 0, "Box"},
        {kQorManAttrDeviceName, 0, "T1"},
        {kQorManAttrTerminalDeviceName, 0, "T1"},
        {kQorManAttrUpstreamDeviceName, kQorManErrAttributeNotSupported, ""},
        {kQorManAttrUpstreamPortSlotPath, kQorManErrAttributeNotSupported, ""},
        {kQorManAttrUpstreamPortName, kQorManErrAttributeNotSupported, ""},
        {kQorManAttrTerminalPortName, kQorManErrAttributeNotSupported, ""},
        {kQorManAttrDsPortName + 0, 0, "1"},
        {kQorManAttrDsPortName + 1, kQorManErrAttributeNotSupported, ""},
        {kQorManAttrDsPortSlotPath + 1, 0, "MR0:_"},
        {kQorManAttrDsPortSlotPath + 2, kQorManErrInvalidParam, ""},
        {kQorManAttrModelName + 1, kQorManErrInvalidParam, ""},
        {0x02006E00, kQorManErrInvalidParam, ""},
        {kQorManAttrDepth, kQorManErrInvalidParam, ""},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_EQ(text(handle, c.attribute, &value), c.status) << std::hex << c.attribute;
        EXPECT_EQ(value, c.value) << std::hex << c.attribute;
    }
}

// A misplaced index and a port index beyond the ports are answered, not thrown, and leave the
// output as it was.
TEST_F(AttributeDispatch, IndexRefusalsAreAnsweredWithoutThrowing) {
    // Not zero, so that an output cleared on refusal would be noticed too.
    constexpr std::int32_t kUntouched = 0x5a5a5a5a;
    for (std::uint32_t attribute : {kQorManAttrDepth + 1, kQorManAttrDsPortLinkWidth + 2,
                                    kQorManAttrDsPortMaxLinkWidth + 2, 0x01007000u}) {
        std::int32_t value = kUntouched;
        // Called without catchToStatus, so an exception would end the test as a failure instead of
        // passing as a status.
        EXPECT_EQ(copyNumericAttribute(cache(), handle, attribute, &value), kQorManErrInvalidParam)
            << std::hex << attribute;
        EXPECT_EQ(value, kUntouched) << std::hex << attribute;
    }
    char buffer[kQorManTextBufferSize] = "untouched";
    EXPECT_EQ(copyTextAttribute(cache(), handle, kQorManAttrModelName + 3, buffer),
              kQorManErrInvalidParam);
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(AttributeDispatch, UnknownDevicesAreInvalid) {
    std::int32_t value = 0;
    std::string name;
    // Differs from the cached address in the function number alone (0x030401 against 0x030400),
    // which is enough to make it another device.
    const std::int32_t other = sQorDeviceAddress{3, 4, 1}.toHandle();
    EXPECT_EQ(number(other, kQorManAttrDepth, &value), kQorManErrInvalidParam);
    EXPECT_EQ(text(other, kQorManAttrModelName, &name), kQorManErrInvalidParam);
}

TEST(DeviceCache, ListsAddressesInAscendingOrder) {
    const auto device = std::make_shared<sFakeDevice>();
    // Given out of order. Sorting compares the bus first, then the device, then the function, so
    // 1:3.0 comes before 1:3.1 and both before 2:0.0. The three entries share one device object,
    // since entries are told apart by address.
    const cQorCache cache({{{2, 0, 0}, device}, {{1, 3, 1}, device}, {{1, 3, 0}, device}});
    std::vector<std::int32_t> handles;
    for (const auto& address : cache.listAddresses()) handles.push_back(address.toHandle());
    EXPECT_EQ(handles, (std::vector<std::int32_t>{0x010300, 0x010301, 0x020000}));
    EXPECT_TRUE(cache.holdsDevice({1, 3, 1}));
    EXPECT_FALSE(cache.holdsDevice({1, 3, 2}));
    EXPECT_TRUE(cQorCache().listAddresses().empty());
}

}  // namespace
