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

struct sSandboxPlan {
    std::vector<std::string> directories;  // made even when no file lands in them
    std::vector<sPlannedFile> files;
    std::vector<sPlannedLink> links;
};

}  // namespace qorsim

#endif
