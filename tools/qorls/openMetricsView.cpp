#include "views.h"

#include <stdexcept>

namespace qorls {

void writeOpenMetrics(std::ostream&, const cDeviceForest&, const std::vector<std::size_t>&,
                      const sViewOptions&) {
    throw std::runtime_error("--openmetrics is being written");
}

}  // namespace qorls
