// Reading what build and import take in: the input text and the model files of --models.
#ifndef QORSIM_INPUTFILES_H
#define QORSIM_INPUTFILES_H

#include "sTopology.h"

#include <string>
#include <vector>

namespace qorsim {

// The whole file, or standard input for "-"; throws cUsageError when it cannot be read.
std::string readInput(const std::string& source);

// The "*.ini" files of the directory, in name order, as hardware registration files; throws
// cUsageError when the directory cannot be listed.
std::vector<sNamedFile> readModelFiles(const std::string& directory);

}  // namespace qorsim

#endif
