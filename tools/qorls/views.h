// The outputs of qorls. Each writes the devices `shown` (indexes into the forest's devices) of
// a forest to `out`.
#ifndef QORLS_VIEWS_H
#define QORLS_VIEWS_H

#include "cDeviceForest.h"

#include <cstddef>
#include <ostream>
#include <vector>

namespace qorls {

struct sViewOptions {
    int verbosity = 0;         // 0 what the devices mean; each -v adds detail
    bool boxDrawing = false;   // the tree's lines drawn with box-drawing characters
    bool headings = true;      // the list's heading line
    bool compactJson = false;  // the JSON document on one line
};

// `shown` are the tops of the trees drawn; everything below each is drawn with it.
void writeTree(std::ostream& out, const cDeviceForest& forest,
               const std::vector<std::size_t>& shown, const sViewOptions& options);
void writeList(std::ostream& out, const cDeviceForest& forest,
               const std::vector<std::size_t>& shown, const sViewOptions& options);
// "Key:<TAB>value" lines, one record per device and a blank line between records.
void writeRecords(std::ostream& out, const cDeviceForest& forest,
                  const std::vector<std::size_t>& shown, const sViewOptions& options);
void writeJson(std::ostream& out, const cDeviceForest& forest,
               const std::vector<std::size_t>& shown, const sViewOptions& options);
// The edges are the ports between two devices that are both shown.
void writeDot(std::ostream& out, const cDeviceForest& forest, const std::vector<std::size_t>& shown,
              const sViewOptions& options);
// The inventory as OpenMetrics text, which the classic Prometheus text format also reads.
void writeOpenMetrics(std::ostream& out, const cDeviceForest& forest,
                      const std::vector<std::size_t>& shown, const sViewOptions& options);

}  // namespace qorls

#endif
