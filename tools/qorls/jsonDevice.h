// The JSON object of one device, as --json writes it in its "devices" array and --watch --json
// writes it for a device that changed. The keys are documented in tools/qorls/README.md.
#ifndef QORLS_JSONDEVICE_H
#define QORLS_JSONDEVICE_H

#include "cDeviceForest.h"

#include <nlohmann/json.hpp>

#include <cstddef>

namespace qorls {

// The version of the document that holds these objects, raised when a key changes meaning.
inline constexpr int kJsonFormatVersion = 2;

nlohmann::ordered_json deviceJson(const cDeviceForest& forest, std::size_t index);

}  // namespace qorls

#endif
