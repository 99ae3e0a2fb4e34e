// --root of the sandbox qorls: list the sandbox at a directory, or one replayed from a capture
// archive, as if qorls had been started there.
#ifndef QORLS_SANDBOXROOT_H
#define QORLS_SANDBOXROOT_H

#include "commandLine.h"

#include <optional>

namespace qorls {

// Nothing when this process is to list: there is no --root, or this is the start inside the
// root (a relative -o is then made to name its file from where qorls was first started).
// Otherwise qorls runs once more inside the root, and this is its exit status. A capture archive
// is replayed into a temporary directory, which is removed when the listing ends and also when
// SIGHUP, SIGINT or SIGTERM comes at any moment; qorls then ends as the listing did, or by the
// signal. Throws std::runtime_error.
std::optional<int> enterSandboxRoot(sOptions& options, char** argv);

}  // namespace qorls

#endif
