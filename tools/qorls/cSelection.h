// Which devices of a forest the command line selects, and for each selector that finds none a
// sentence that says why.
#ifndef QORLS_CSELECTION_H
#define QORLS_CSELECTION_H

#include "cDeviceForest.h"
#include "commandLine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorls {

class cSelection {
public:
    // Throws cUsageError for a category that is no name nor number.
    explicit cSelection(const sSelectionOptions& options);

    // Whether anything was asked for; without it every device is selected.
    bool any() const { return mOptions.any(); }

    struct sResult {
        std::vector<std::size_t> devices;  // indexes into the forest's devices, in its order
        std::vector<std::string> misses;   // one sentence per selector that kept no device
    };
    sResult select(const cDeviceForest& forest) const;

private:
    bool passesFilters(const sDevice& device) const;
    std::vector<std::size_t> matchesOf(const cDeviceForest& forest, const std::string& selector,
                                       std::string& why) const;

    sSelectionOptions mOptions;
    std::optional<std::int32_t> mCategory;
};

// The selected devices that no other selected device lies above, in the forest's order: the
// tops of the trees that the tree and the graph draw.
std::vector<std::size_t> topsOf(const cDeviceForest& forest,
                                const std::vector<std::size_t>& selected);

}  // namespace qorls

#endif
