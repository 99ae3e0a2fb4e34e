// The tree of a machine's functions from their bus numbers alone, as the kernel builds it: a
// function sits behind the bridge of its domain whose secondary bus is its bus; a bus that no
// bridge leads to is a root bus.
#ifndef QORSIM_BUSNESTING_H
#define QORSIM_BUSNESTING_H

#include "sTopology.h"

#include <vector>

namespace qorsim {

// The root functions, each with the functions behind it as children, in the order given. A
// bridge whose secondary bus is not above its own bus leads nowhere (an unconfigured bridge has
// secondary bus 0), so the nesting cannot loop. Two bridges of one domain with the same
// secondary bus are a cDescriptionError at the second one's `where`.
std::vector<sPciFunction> nestByBuses(std::vector<sPciFunction> functions);

}  // namespace qorsim

#endif
