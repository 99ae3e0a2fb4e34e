// Reading the hex dump that `lspci -x`, `-xxx` or `-xxxx` prints (and `lspci -F FILE` reads back):
// a header line per function ("BB:DD.F ..." or "DDDD:BB:DD.F ...") followed by its config space,
// sixteen bytes a line ("OO: xx xx ..."). Any other line, such as the text of -vvv, is skipped.
#ifndef QORSIM_LSPCIDUMP_H
#define QORSIM_LSPCIDUMP_H

#include <string>
#include <vector>

namespace qorsim {

struct sDumpedFunction {
    unsigned line = 0;  // of its header line, counted from 1
    unsigned domain = 0;
    unsigned bus = 0;
    unsigned device = 0;
    unsigned function = 0;
    std::string config;  // every byte the dump holds for it: 64, 256 or 4096
};

// The functions in the order of the dump. A malformed dump is a cDescriptionError whose place is
// "line N".
std::vector<sDumpedFunction> parseLspciDump(const std::string& text);

}  // namespace qorsim

#endif
