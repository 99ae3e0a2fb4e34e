// That a planned sandbox, written out, keeps inside its directory: what an archive from another
// machine must show before anything of it is written.
#ifndef QORSIM_PLANCONTAINMENT_H
#define QORSIM_PLANCONTAINMENT_H

#include "sSandboxPlan.h"

namespace qorsim {

// Throws cDescriptionError naming the path when an entry lies below a file or a link of the plan
// (writing it would follow the link), or a link's target is absolute or, followed from the link's
// directory through the plan's other links as the kernel follows them, leads above the sandbox.
void checkContainment(const sSandboxPlan& plan);

}  // namespace qorsim

#endif
