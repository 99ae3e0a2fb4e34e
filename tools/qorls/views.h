// The outputs of qorls. Each writes the devices `shown` (indexes into the forest's devices) of
// a forest to `out`.
#ifndef QORLS_VIEWS_H
#define QORLS_VIEWS_H

#include "cDeviceForest.h"

#include <cstddef>
#include <ostream>
#include <vector>

namespace qorls {

// `shown` are the tops of the trees drawn; everything below each is drawn with it.
void writeTree(std::ostream& out, const cDeviceForest& forest,
               const std::vector<std::size_t>& shown, bool ascii);
void writeList(std::ostream& out, const cDeviceForest& forest,
               const std::vector<std::size_t>& shown);
void writeVerbose(std::ostream& out, const cDeviceForest& forest,
                  const std::vector<std::size_t>& shown);
void writeJson(std::ostream& out, const cDeviceForest& forest,
               const std::vector<std::size_t>& shown);
// The edges are the ports between two devices that are both shown.
void writeDot(std::ostream& out, const cDeviceForest& forest,
              const std::vector<std::size_t>& shown);

}  // namespace qorls

#endif
