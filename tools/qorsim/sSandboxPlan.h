// Everything a sandbox will hold, collected in memory so that nothing is written before the whole
// description has been checked.
#ifndef QORSIM_SSANDBOXPLAN_H
#define QORSIM_SSANDBOXPLAN_H

#include <string>
#include <vector>

namespace qorsim {

// Paths are relative to the sandbox directory.
struct sPlannedFile {
    std::string path;
    std::string content;
};

struct sPlannedLink {
    std::string path;
    std::string target;
};

// An entry of the input that the plan keeps at another path, where nothing loads it.
struct sSetAside {
    std::string from;
    std::string to;
};

struct sSandboxPlan {
    std::vector<std::string> directories;  // made even when no file lands in them
    std::vector<sPlannedFile> files;
    std::vector<sPlannedLink> links;
    std::vector<sSetAside> setAside;  // not written: said on standard error once it is
};

}  // namespace qorsim

#endif
