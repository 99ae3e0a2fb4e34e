// One JSON document with every device and every attribute; the keys are documented in
// tools/qorls/README.md and stay stable.
#include "jsonDevice.h"
#include "views.h"

namespace qorls {

void writeJson(std::ostream& out, const cDeviceForest& forest,
               const std::vector<std::size_t>& shown, const sViewOptions& options) {
    using tJson = nlohmann::ordered_json;
    tJson devices = tJson::array();
    for (const std::size_t index : shown) devices.push_back(deviceJson(forest, index));
    const tJson document = {{"formatVersion", kJsonFormatVersion}, {"devices", devices}};
    // Texts come from plug-ins: bytes that are not UTF-8 are replaced, not refused.
    out << document.dump(options.compactJson ? -1 : 2, ' ', false, tJson::error_handler_t::replace)
        << '\n';
}

}  // namespace qorls
