// Chains of devices through the public interface: names two and three levels deep, a terminal
// device hanging on a port, and devices that the manager leaves out.
#include "e2eSandbox.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A straight line of bridges: k:00.0 leads to bus k + 1, so every port bus below 11 has the
// bridge that the manager looks up for the port's slot path.
std::string bridgeLine() {
    std::string tree =
        R"({"slot": "00.0", "vendor": 1, "device": 2, "secondaryBus": 11, "children": []})";
    for (int bus = 10; bus >= 1; --bus)
        tree = R"({"slot": "00.0", "vendor": 1, "device": 2, "secondaryBus": )" +
               std::to_string(bus) + R"(, "children": [)" + tree + "]}";
    // The root port sits at 00:01.0; the line's first bridge is then 01:00.0.
    return R"({"pci": [{"slot": "01.0", "vendor": 1, "device": 1, "secondaryBus": 1, "children": [)" +
           tree.substr(tree.find("\"children\": [") + 13, std::string::npos) + "]}";
}

// One device of the test plug-in; `upstream` -1 for none, `name` "" for a device without a
// terminal name, `ports` as (label, bus) pairs, a bus of -1 for a port known by an unknown path.
std::string device(int bus, int category, int upstream, const std::string& name,
                   const std::vector<std::pair<std::string, int>>& ports) {
    std::string d = "{\"0x01000100\": " + std::to_string(category) +
                    ", \"0x01000200\": " + std::to_string(bus) +
                    R"(, "0x01000300": 0, "0x01000400": 0,
        "0x02000100": "Model", "0x02000200": {"status": -388804}, "0x01000600": )" +
                    std::to_string(ports.size());
    d += upstream < 0 ? R"(, "0x01000500": {"status": -388804})"
                      : ", \"0x01000500\": " + std::to_string(upstream);
    d += name.empty() ? R"(, "0x02000500": {"status": -388804})"
                      : ", \"0x02000500\": \"" + name + "\"";
    char id[16];
    for (std::size_t i = 0; i < ports.size(); ++i) {
        std::snprintf(id, sizeof id, "0x%08X", 0x02000400u + static_cast<unsigned>(i));
        d += std::string(", \"") + id + "\": \"" + ports[i].first + "\"";
        std::snprintf(id, sizeof id, "0x%08X", 0x01000700u + static_cast<unsigned>(i));
        if (ports[i].second >= 0) {
            d += std::string(", \"") + id + "\": " + std::to_string(ports[i].second);
            std::snprintf(id, sizeof id, "0x%08X", 0x02000600u + static_cast<unsigned>(i));
            d += std::string(", \"") + id + "\": {\"status\": -388802}";
        } else {
            std::snprintf(id, sizeof id, "0x%08X", 0x02000600u + static_cast<unsigned>(i));
            d += std::string(", \"") + id + "\": \"MR00:F8\"";
        }
    }
    return d + "}";
}

// How ChainNames::text shows a query that failed with `code`.
std::string statusText(std::int32_t code) { return "status " + std::to_string(code); }

class ChainNames : public ::testing::Test {
protected:
    std::string text(std::int32_t handle, std::uint32_t attribute) {
        char value[kQorManTextBufferSize] = "unset";
        const std::int32_t status =
            mSandbox->manager().getDeviceAttributeUTF8(mSession, handle, attribute, value);
        return status == 0 ? std::string(value) : statusText(status);
    }
    std::int32_t number(std::int32_t handle, std::uint32_t attribute) {
        std::int32_t value = 12345;
        const std::int32_t status =
            mSandbox->manager().getDeviceAttributeI32(mSession, handle, attribute, &value);
        return status == 0 ? value : status;
    }
    void open(const std::vector<std::string>& devices) {
        std::string fixture = "{\"devices\": [";
        for (std::size_t i = 0; i < devices.size(); ++i) fixture += (i ? "," : "") + devices[i];
        mSandbox = std::make_unique<cE2eSandbox>(bridgeLine(), fixture + "]}");
        ASSERT_EQ(mSandbox->manager().initialize(kQorManInitDefault, &mSession), 0);
    }
    std::vector<std::int32_t> handles() {
        // The count comes from a first call without an array; success leaves it as given.
        std::size_t count = 0;
        mSandbox->manager().getDeviceHandles(mSession, nullptr, &count);
        std::vector<std::int32_t> all(count);
        EXPECT_EQ(mSandbox->manager().getDeviceHandles(mSession, all.data(), &count), 0);
        return all;
    }
    void TearDown() override {
        if (mSandbox) mSandbox->manager().finalize(mSession);
    }

    std::unique_ptr<cE2eSandbox> mSandbox;
    std::int32_t mSession = 0;
};

TEST_F(ChainNames, ChainsAreNamedFromTheirTerminalDeviceAndInvalidDevicesAreAbsent) {
    open({
        device(0x01, 1, -1, "T", {{"1", 3}}),   // terminal T, its port 1 leads to bus 3
        device(0x04, 2, 3, "", {{"x", 5}}),     // A below T
        device(0x06, 2, 5, "", {{"y", 7}}),     // B below A
        device(0x08, 3, 7, "C", {{"c1", 9}}),   // terminal C hanging on B
        device(0x0A, 2, 9, "", {}),             // D below C
        device(0x30, 1, -1, "X", {{"p", -1}}),  // two terminals named X: both absent
        device(0x31, 1, -1, "X", {{"q", -1}}), device(0x40, 0, 3, "", {}),  // category 0: invalid
        device(0x41, 2, 3, "", {{"a", 10}, {"b", 11}}),  // not terminal with two ports: invalid
    });
    EXPECT_EQ(handles(),
              (std::vector<std::int32_t>{0x010000, 0x040000, 0x060000, 0x080000, 0x0A0000}));

    const struct {
        std::int32_t handle;
        std::int32_t depth;
        const char* name;
        std::string upstreamName;
        std::string upstreamPort;
        const char* terminalName;
    } cases[] = {
        {0x010000, 0, "T", statusText(kQorManErrAttributeNotSupported),
         statusText(kQorManErrAttributeNotSupported), "T"},
        {0x040000, 1, "TPort1Dev1", "TPort1Dev1", "1", "T"},
        {0x060000, 2, "TPort1Dev2", "TPort1Dev2", "x", "T"},
        {0x080000, 0, "C", "TPort1Dev3", "y", "C"},
        {0x0A0000, 1, "CPortc1Dev1", "CPortc1Dev1", "c1", "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(number(c.handle, kQorManAttrDepth), c.depth);
        EXPECT_EQ(text(c.handle, kQorManAttrDeviceName), c.name);
        EXPECT_EQ(text(c.handle, kQorManAttrUpstreamDeviceName), c.upstreamName);
        EXPECT_EQ(text(c.handle, kQorManAttrUpstreamPortName), c.upstreamPort);
        EXPECT_EQ(text(c.handle, kQorManAttrTerminalDeviceName), c.terminalName);
    }
    // The bridge line numbers bus b's parent bridge (b-1):00.0, whose slot path is b - 1 steps.
    EXPECT_EQ(text(0x060000, kQorManAttrUpstreamPortSlotPath), "MR00:00,00,00,00,08");
    EXPECT_EQ(text(0x080000, kQorManAttrTerminalPortName), "1");
    EXPECT_EQ(text(0x0A0000, kQorManAttrTerminalPortName), "c1");
}

}  // namespace
