// A switch box with a port whose link is down and ports whose links are degraded, through the
// public interface with the PCI plug-in and the shipped models: the box is found as when every
// port runs at full width, so the devices behind it keep their chain names.
#include "shippedModelsSession.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct sPortLink {
    int width;     // 0: nothing plugged in
    int maxWidth;  // what the x4 port can do
};

// The shipped four-port switch box on a root port (upstream 01:00.0, ports 02:00.0 to 02:03.0 on
// buses 3 to 6), with a capture module of the kernel driver behind ports 2 and 4.
std::string boxTopology(const std::vector<sPortLink>& ports) {
    const auto link = [](const sPortLink& p) {
        return R"("linkWidth": )" + std::to_string(p.width) +
               R"(, "linkSpeed": "8.0 GT/s PCIe", "maxLinkWidth": )" + std::to_string(p.maxWidth) +
               R"(, "maxLinkSpeed": "8.0 GT/s PCIe")";
    };
    const auto capture = [](int bus) {
        return R"({"name": "capture)" + std::to_string(bus) +
               R"(", "deviceProperties": {"modelName": "QOR Capture Module M1",
                  "qorDeviceCategory": 3, "qorUpstreamMap": ""},
                  "busProperties": {"busType": {"hex": "70636920"}, "pciBusNumber": )" +
               std::to_string(bus) + R"(, "pciDeviceNumber": 0, "pciFunctionNumber": 0,
                  "pciVendorID": 7770, "pciDeviceID": 3888, "pciSubsystemVendorID": 7770,
                  "pciSubsystemID": 3889}})";
    };
    const char captureFunction[] = R"({"slot": "00.0", "vendor": "0x1e5a", "device": "0x0f30",
        "subsystemVendor": "0x1e5a", "subsystem": "0x0f31"})";
    std::string children;
    for (std::size_t k = 0; k < ports.size(); ++k) {
        children += std::string(k == 0 ? "" : ", ") + R"({"slot": "0)" + std::to_string(k) +
                    R"(.0", "vendor": "0x1e5a", "device": "0x0101", "subsystemVendor": "0x1e5a",
                     "subsystem": "0x0020", )" +
                    link(ports[k]) + R"(, "children": [)" +
                    (k == 1 || k == 3 ? captureFunction : "") + "]}";
    }
    return R"({"pci": [{"slot": "01.0", "vendor": "0x7a7a", "device": "0x0001",
                "linkWidth": 4, "linkSpeed": "8.0 GT/s PCIe", "children": [
                {"slot": "00.0", "vendor": "0x1e5a", "device": "0x0100",
                 "subsystemVendor": "0x1e5a", "subsystem": "0x0020", )" +
           link({4, 4}) + R"(, "children": [)" + children + R"(]}]}],
             "devices": [)" +
           capture(4) + ", " + capture(6) + R"(], "pciPlugin": true})";
}

constexpr std::int32_t kNoLink = kQorManErrAttributeNotSupported;

// Port 1 empty, port 2 (a capture module behind it) and port 4, the last, degraded: the same box
// and chains as with every port at x4, the negotiated widths as they are.
TEST(DegradedLinks, AnEmptyOrDegradedPortKeepsTheBoxAndTheChainsBehindIt) {
    const struct {
        const char* what;
        std::vector<sPortLink> ports;
        std::int32_t widths[4];  // kQorManAttrDsPortLinkWidth of each port
    } cases[] = {
        {"every port at x4", {{4, 4}, {4, 4}, {4, 4}, {4, 4}}, {4, 4, 4, 4}},
        {"port 1 empty, ports 2 and 4 degraded",
         {{0, 4}, {1, 4}, {4, 4}, {2, 4}},
         {kNoLink, 1, 4, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const cShippedModelsSession box(boxTopology(c.ports));
        ASSERT_EQ(box.status(), 0);
        EXPECT_EQ(box.handles(), (std::vector<std::int32_t>{0x010000, 0x040000, 0x060000}));
        EXPECT_EQ(box.text(0x010000, kQorManAttrDeviceName), "QOR1");
        EXPECT_EQ(box.text(0x010000, kQorManAttrModelName), "QOR Switch Box S4");
        EXPECT_EQ(box.text(0x040000, kQorManAttrDeviceName), "QOR1Port2Dev1");
        EXPECT_EQ(box.text(0x040000, kQorManAttrUpstreamPortName), "2");
        EXPECT_EQ(box.text(0x060000, kQorManAttrDeviceName), "QOR1Port4Dev1");
        EXPECT_EQ(box.text(0x060000, kQorManAttrUpstreamPortName), "4");
        ASSERT_EQ(box.number(0x010000, kQorManAttrDsPortCount), 4);
        const char* const labels[] = {"1", "2", "3", "4"};
        for (std::uint32_t port = 0; port < 4; ++port) {
            SCOPED_TRACE(labels[port]);
            EXPECT_EQ(box.text(0x010000, kQorManAttrDsPortName + port), labels[port]);
            EXPECT_EQ(box.number(0x010000, kQorManAttrDsPortLinkWidth + port), c.widths[port]);
            EXPECT_EQ(box.number(0x010000, kQorManAttrDsPortMaxLinkWidth + port), 4);
        }
    }
}

}  // namespace
