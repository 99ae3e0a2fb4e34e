/*
 * Builds the JSON description of a tree of boxes below one root port, with the keys that
 * readTopology reads. generateTopology first checks that the buses suffice, which also bounds the
 * recursion, and then cTreeGenerator works from the root port down, each box adding the boxes
 * behind its own ports. The only bus number written is that of the root bus.
 */
#include "topologyGenerator.h"

#include "cDescriptionError.h"
#include "cUsageError.h"
#include "sTopology.h"

#include <cstdio>

namespace qorsim {
namespace {

std::string hexId(std::uint16_t id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%04x", id);
    return text;
}

// The device number is written in hexadecimal, so port 10 becomes "0a.0".
std::string slotOf(unsigned device) {
    char text[32];
    std::snprintf(text, sizeof text, "%02x.0", device);
    return text;
}

class cTreeGenerator {
public:
    explicit cTreeGenerator(const sGeneratorOptions& options) : options_(options) {}

    tJson rootPort() const {
        tJson port = bridge("01.0", options_.rootPortIds);
        // The array is written even when it stays empty, because readFunction takes a function for
        // a bridge only when it has "children".
        port["children"] = tJson::array();
        if (options_.boxes > 0) port["children"].push_back(box(0));
        tJson withBus;
        withBus["bus"] = options_.rootBus;
        withBus.update(port);
        return withBus;
    }

private:
    tJson bridge(const std::string& slot, const sBridgeIds& ids) const {
        tJson function;
        function["slot"] = slot;
        function["vendor"] = hexId(ids.vendor);
        function["device"] = hexId(ids.device);
        function["subsystemVendor"] = hexId(ids.subsystemVendor);
        function["subsystem"] = hexId(ids.subsystem);
        if (options_.linkWidth) function["linkWidth"] = *options_.linkWidth;
        if (options_.linkSpeed) function["linkSpeed"] = *options_.linkSpeed;
        return function;
    }

    tJson box(unsigned index) const {
        tJson upstream = bridge("00.0", options_.upstreamIds);
        upstream["children"] = tJson::array();
        for (unsigned port = 0; port < options_.fanout; ++port) {
            tJson downstream = bridge(slotOf(port), options_.downstreamIds);
            downstream["children"] = tJson::array();
            // Boxes are numbered level by level, so the successors follow from the index: with a
            // fanout of 2, box 0 leads to boxes 1 and 2, and box 1 to boxes 3 and 4. A port whose
            // number is past the last box stays a bridge with nothing behind it.
            const unsigned next = index * options_.fanout + port + 1;
            if (next < options_.boxes) downstream["children"].push_back(box(next));
            upstream["children"].push_back(downstream);
        }
        return upstream;
    }

    const sGeneratorOptions& options_;
};

}  // namespace

int largestBoxCount(unsigned fanout, unsigned rootBus) {
    // The root port takes one bus, each box one for its internal bus and one per downstream port.
    if (rootBus >= kHighestBus) return -1;
    // For root bus 0 and fanout 2 this is 254 / 3 = 84 boxes, which end at bus 1 + 84 * 3 = 253.
    // Root bus 254 gives 0: the root port fits, but no box does.
    return static_cast<int>((kHighestBus - rootBus - 1) / (fanout + 1));
}

tJson generateTopology(const sGeneratorOptions& options) {
    const int largest = largestBoxCount(options.fanout, options.rootBus);
    if (largest < 0)
        throw cUsageError("root bus " + std::to_string(options.rootBus) +
                          " leaves no bus for the root port's secondary bus (buses end at 255)");
    if (options.boxes > static_cast<unsigned>(largest)) {
        // The last bus that the tree would need: 85 boxes of fanout 2 below root bus 0 give 0 + 1
        // + 85 * 3 = 256. The box count is widened before it is multiplied, so that a large count
        // does not wrap where unsigned long is wider than unsigned.
        const unsigned long highest =
            options.rootBus + 1ul +
            static_cast<unsigned long>(options.boxes) * (options.fanout + 1);
        throw cDescriptionError("",
                                std::to_string(options.boxes) + " boxes of fanout " +
                                    std::to_string(options.fanout) + " below root bus " +
                                    std::to_string(options.rootBus) + " need buses up to " +
                                    std::to_string(highest) +
                                    ", but one PCI domain has only the 256 buses 0-255; at most " +
                                    (largest == 1 ? std::string("1 box fits")
                                                  : std::to_string(largest) + " boxes fit"));
    }
    tJson topology;
    topology["pci"] = tJson::array({cTreeGenerator(options).rootPort()});
    return topology;
}

}  // namespace qorsim
