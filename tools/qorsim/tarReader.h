// A tar archive read back into a planned sandbox, refusing every entry that could write outside
// the sandbox or that a sandbox never holds.
#ifndef QORSIM_TARREADER_H
#define QORSIM_TARREADER_H

#include "sSandboxPlan.h"

#include <string>

namespace qorsim {

// The directories, regular files and symbolic links of the archive `tar` (ustar, pax and GNU
// long names). Throws cDescriptionError naming the entry for: an absolute path or one with "..",
// a path given twice or lying below a file or link, a link whose target is absolute or leads
// out of the sandbox (links followed as the kernel would), a hard link, a device, a FIFO or any
// other type, and an archive that is cut short or whose headers do not check.
sSandboxPlan planOfTar(const std::string& tar);

}  // namespace qorsim

#endif
