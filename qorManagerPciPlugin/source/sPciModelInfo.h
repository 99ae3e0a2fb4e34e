// A device model as its hardware registration file describes it.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_SPCIMODELINFO_H
#define ZUQOR_QORMANAGERPCIPLUGIN_SPCIMODELINFO_H

#include "sPciIds.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

// Device categories of the models.
constexpr std::int32_t kPciDeviceCategoryPci = 10;
constexpr std::int32_t kPciDeviceCategoryExpresscard = 11;
constexpr std::int32_t kPciDeviceCategorySwitchbox = 12;

// Header type of a PCI-to-PCI bridge; an anchor of any other type is a plain device.
constexpr std::uint32_t kPciHeaderTypeBridge = 1;

// Traversal map of a descriptor that leads nowhere (no upstream port).
constexpr const char kNoTraversalMap[] = "_";

// Where discovery starts.
struct sPciAnchor {
    std::uint32_t headerType = 0;
    sPciIds ids;
};

struct sPciBridgeDescriptor {
    std::string traversalMap = kNoTraversalMap;  // slot-path steps from the anchor; "" the anchor
    sPciIds ids;
    bool reportAddress = false;
    bool isOptional = false;
};

struct sPciModelInfo {
    std::string modelName;
    std::int32_t deviceCategory = 0;
    std::vector<sPciAnchor> anchors;
    std::list<std::string> connectorLabels;
    std::int32_t linkWidthPerLabel = 0;
    sPciBridgeDescriptor upstreamPort;  // traversal map "_" when the model has none
    std::vector<sPciBridgeDescriptor> downstreamPorts;
    std::vector<sPciBridgeDescriptor> internalBridges;
    std::string terminalNameBase = "QOR";
};

}  // namespace ZUQOR_NAMESPACE

#endif
