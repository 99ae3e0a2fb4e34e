// One device instance that topology discovery found, as the device table keeps it.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_SPCIDEVICERECORD_H
#define ZUQOR_QORMANAGERPCIPLUGIN_SPCIDEVICERECORD_H

#include "sPciIds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

struct sPciPortRecord {
    std::string label;               // the first connector label that the port covers
    std::int32_t secondaryBus = 0;   // the bus behind the port's bridge
    std::int32_t linkWidth = 0;      // negotiated lanes; 0 when the model gives no link width
                                     // per label
    std::int32_t linkParameter = 0;  // passed on unchanged; 0 likewise
    // What the port can do at most: lanes and generation; 0 when the bridge library does not know
    // them or the model gives no link width per label.
    std::int32_t maxLinkWidth = 0;
    std::int32_t maxLinkGeneration = 0;
};

struct sPciDeviceRecord {
    sPciAddress address;  // of the report-address bridge, else of the anchor
    std::string modelName;
    std::int32_t deviceCategory = 0;  // 10, 11 or 12
    std::string terminalName;
    std::int32_t linkWidthPerLabel = 0;
    std::vector<sPciPortRecord> ports;  // the ports present, in the model's order
    std::int32_t upstreamBus = -1;      // -1: no upstream port, or one on bus 0
};

}  // namespace ZUQOR_NAMESPACE

#endif
