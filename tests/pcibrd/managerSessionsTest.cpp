// The bridge library under the manager and the PCI plug-in, whose bridge sessions of one manager
// session share one snapshot: a change of the PCI tree between two manager sessions shows in the
// later one, and the earlier session keeps what it saw.
#include "../e2e/e2eSandbox.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifndef ZUQOR_EXAMPLE_MODELS
#error "the test needs ZUQOR_EXAMPLE_MODELS, the directory of the shipped model files"
#endif

namespace {

// The shipped four-port switch box (upstream 01:00.0, ports 02:00.0 to 02:03.0 of x4) on a root
// port.
const char kBox[] = R"({"pci": [{"slot": "01.0", "vendor": "0x7a7a", "device": "0x0001",
    "linkWidth": 4, "linkSpeed": "8.0 GT/s PCIe", "children": [
    {"slot": "00.0", "vendor": "0x1e5a", "device": "0x0100", "subsystemVendor": "0x1e5a",
     "subsystem": "0x0020", "linkWidth": 4, "linkSpeed": "8.0 GT/s PCIe", "children": [
      {"slot": "00.0", "vendor": "0x1e5a", "device": "0x0101", "subsystemVendor": "0x1e5a",
       "subsystem": "0x0020", "linkWidth": 4, "maxLinkWidth": 4, "children": []},
      {"slot": "01.0", "vendor": "0x1e5a", "device": "0x0101", "subsystemVendor": "0x1e5a",
       "subsystem": "0x0020", "linkWidth": 4, "maxLinkWidth": 4, "children": []},
      {"slot": "02.0", "vendor": "0x1e5a", "device": "0x0101", "subsystemVendor": "0x1e5a",
       "subsystem": "0x0020", "linkWidth": 4, "maxLinkWidth": 4, "children": []},
      {"slot": "03.0", "vendor": "0x1e5a", "device": "0x0101", "subsystemVendor": "0x1e5a",
       "subsystem": "0x0020", "linkWidth": 4, "maxLinkWidth": 4, "children": []}]}]}],
  "pciPlugin": true})";

constexpr std::int32_t kBoxHandle = 0x010000;

// What one manager session says of the box: its handles and the link width of each port.
struct sSeen {
    std::vector<std::int32_t> handles;
    std::vector<std::int32_t> widths;

    bool operator==(const sSeen& other) const {
        return handles == other.handles && widths == other.widths;
    }
};

std::ostream& operator<<(std::ostream& out, const sSeen& seen) {
    out << "handles";
    for (std::int32_t handle : seen.handles) out << " " << std::hex << handle << std::dec;
    out << ", widths";
    for (std::int32_t width : seen.widths) out << " " << width;
    return out;
}

sSeen seenBy(const sManagerApi& api, std::int32_t session) {
    sSeen seen;
    std::size_t count = 0;
    api.getDeviceHandles(session, nullptr, &count);
    seen.handles.resize(count);
    if (count != 0 && api.getDeviceHandles(session, seen.handles.data(), &count) != 0)
        seen.handles.clear();
    for (std::uint32_t port = 0; port < 4; ++port) {
        std::int32_t width = -1;
        if (api.getDeviceAttributeI32(session, kBoxHandle, kQorManAttrDsPortLinkWidth + port,
                                      &width) != 0)
            width = -1;
        seen.widths.push_back(width);
    }
    return seen;
}

TEST(ManagerSessions, AChangeOfTheTreeShowsInTheNextSessionAndTheEarlierKeepsItsView) {
    const sSeen whole{{kBoxHandle}, {4, 4, 4, 4}};
    const struct {
        const char* what;
        const char* file;     // below sys/bus/pci/devices/
        const char* content;  // null: the file is removed
        sSeen later;
    } cases[] = {
        {"a port's link trains at x1",
         "0000:02:02.0/current_link_width",
         "1\n",
         {{kBoxHandle}, {4, 4, 1, 4}}},
        {"the box's upstream bridge is gone",
         "0000:01:00.0/config",
         nullptr,
         {{}, {-1, -1, -1, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const cE2eSandbox sandbox(kBox, std::vector<std::string>{"--models", ZUQOR_EXAMPLE_MODELS});
        const sManagerApi& api = sandbox.manager();
        std::int32_t first = 0;
        ASSERT_EQ(api.initialize(kQorManInitDefault, &first), 0);
        EXPECT_EQ(seenBy(api, first), whole);

        const std::string path = sandbox.root() + "/sys/bus/pci/devices/" + c.file;
        if (c.content != nullptr)
            std::ofstream(path) << c.content;
        else
            ASSERT_EQ(std::remove(path.c_str()), 0);
        std::int32_t second = 0;
        ASSERT_EQ(api.initialize(kQorManInitDefault, &second), 0);
        EXPECT_EQ(seenBy(api, second), c.later);
        EXPECT_EQ(seenBy(api, first), whole) << "the earlier session keeps its view";

        api.finalize(second);
        api.finalize(first);
    }
}

}  // namespace
