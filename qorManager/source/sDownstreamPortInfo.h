// What the manager knows of one downstream port of a device; "_" and -1 mean "not known".
#ifndef ZUQOR_QORMANAGER_SDOWNSTREAMPORTINFO_H
#define ZUQOR_QORMANAGER_SDOWNSTREAMPORTINFO_H

#include "zuqorDeliverable.h"

#include <cstdint>
#include <string>

namespace ZUQOR_NAMESPACE {

struct sDownstreamPortInfo {
    std::string name = "_";      // the label printed on the hardware
    std::int32_t bus = -1;       // the bus behind the port
    std::string slotPath = "_";  // text form of the port bridge's slot path
    std::int32_t linkWidth = -1;
    std::int32_t linkParameter = -1;
};

}  // namespace ZUQOR_NAMESPACE

#endif
