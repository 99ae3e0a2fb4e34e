// A planned sandbox as a tar archive, so that it can be handed on in one file.
#ifndef QORSIM_TARWRITER_H
#define QORSIM_TARWRITER_H

#include "sSandboxPlan.h"

#include <cstdint>
#include <string>

namespace qorsim {

// The directories, files and links of `plan` in that order, as POSIX tar (ustar, with a pax
// header for a name or link target longer than the header holds): directories 0755, files 0644,
// owned by 0:0, dated `mtime` (seconds since the epoch).
std::string tarOf(const sSandboxPlan& plan, std::int64_t mtime);

}  // namespace qorsim

#endif
