// What the manager knows of one downstream port of a device; "_" and -1 mean "not known".
#ifndef ZUQOR_QORMANAGER_SDOWNSTREAMPORTINFO_H
#define ZUQOR_QORMANAGER_SDOWNSTREAMPORTINFO_H

#include "qorNoValue.h"

#include <cstdint>
#include <string>

namespace ZUQOR_NAMESPACE {

struct sDownstreamPortInfo {
    std::string name = nNoValue::kText;      // the label printed on the hardware
    std::int32_t bus = nNoValue::kNumber;    // the bus behind the port
    std::string slotPath = nNoValue::kText;  // text form of the port bridge's slot path
    std::int32_t linkWidth = nNoValue::kNumber;  // negotiated lanes; none while the link is down
    std::int32_t linkParameter = nNoValue::kNumber;
    std::int32_t maxLinkWidth = nNoValue::kNumber;       // the most lanes the port can train
    std::int32_t maxLinkGeneration = nNoValue::kNumber;  // its fastest speed, 1..6
};

}  // namespace ZUQOR_NAMESPACE

#endif
