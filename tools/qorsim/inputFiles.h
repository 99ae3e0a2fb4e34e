// Reading what build and import take in: the input text and the model files of --models.
#ifndef QORSIM_INPUTFILES_H
#define QORSIM_INPUTFILES_H

#include "sTopology.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qorsim {

// The most bytes of a topology description, an lspci dump or a model file: far above any real
// one (lspci -xxxx prints some 14 KB a function, so a large machine's dump is a few MB), low
// enough that /dev/zero or a FIFO given as input ends at once with a message.
inline constexpr std::size_t kMostInputBytes = std::size_t(64) << 20;

// How large an input may be, told from its first bytes (at most two; fewer when it is shorter).
struct sInputBound {
    std::size_t bytes;
    const char* kind;  // for the message: "lspci dump"
};
using tInputBound = sInputBound (*)(const std::string& start);

// The whole file, or standard input for "-"; throws cUsageError when it cannot be read and
// cDescriptionError, naming it, when it holds more than `bound` allows.
std::string readInput(const std::string& source, tInputBound bound);

// The "*.ini" files of the directory, in name order, as hardware registration files; throws
// cUsageError when the directory cannot be listed, as readInput() for a file.
std::vector<sNamedFile> readModelFiles(const std::string& directory);

}  // namespace qorsim

#endif
