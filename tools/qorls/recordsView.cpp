#include "views.h"

#include <stdexcept>

namespace qorls {

void writeRecords(std::ostream&, const cDeviceForest&, const std::vector<std::size_t>&,
                  const sViewOptions&) {
    throw std::runtime_error("--machine is being written");
}

}  // namespace qorls
