// A cheap look at the PCI plug-in's state files, for what would keep the plug-in from naming its
// devices: the plug-in then leaves them out, and nothing else would say why.
#ifndef ZUQOR_TOOLS_QORLS_STATEFILES_H
#define ZUQOR_TOOLS_QORLS_STATEFILES_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace qorls {

// The state directory that this flavor's plug-in uses, ending with "/".
std::string stateDirectory();

// Whether this user may write `path`, or make it when it is missing.
bool mayWrite(const std::string& path);

// The process that holds the writers' lock in `directory` now; 0 for none, or when this user
// cannot see it.
pid_t lockHolder(const std::string& directory);

// One sentence for each thing in `directory` that keeps the plug-in from serving this user.
// `holderBefore` is lockHolder() taken before the session: the same holder afterwards held the
// lock all along, longer than the plug-in waits for it.
std::vector<std::string> stateFileProblems(const std::string& directory, pid_t holderBefore);

}  // namespace qorls

#endif
