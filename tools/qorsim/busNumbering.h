// Bus numbers of the PCI tree, as firmware assigns them.
#ifndef QORSIM_BUSNUMBERING_H
#define QORSIM_BUSNUMBERING_H

#include "sTopology.h"

#include <vector>

namespace qorsim {

// Sets the bus of every function behind a bridge and the secondary and subordinate bus of every
// bridge. A bridge without a given secondary bus gets, depth first in order of appearance, the
// first free bus above every bus used so far; the subordinate bus is the highest bus below the
// bridge. Throws cDescriptionError when a bus would be the secondary bus of two bridges (or a
// root bus too), when the numbers run past 255, or when two functions share an address.
void numberBuses(std::vector<sPciFunction>& roots);

}  // namespace qorsim

#endif
