// Texts from someone else's input (names of archive entries, pieces of a dump) as a message may
// quote them: one line, and nothing that a terminal would take as a command.
#ifndef QORSIM_VISIBLETEXT_H
#define QORSIM_VISIBLETEXT_H

#include <string>

namespace qorsim {

// `text` with every byte outside printable ASCII, and the backslash, written as \xHH.
std::string visibleText(const std::string& text);

}  // namespace qorsim

#endif
