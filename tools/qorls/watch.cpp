#include "watch.h"

#include <stdexcept>

namespace qorls {

int runWatch(const sOptions&, const cSelection&) {
    throw std::runtime_error("--watch is being written");
}

}  // namespace qorls
