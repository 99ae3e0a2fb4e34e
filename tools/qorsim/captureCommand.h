// qorsim capture DIR [--root ROOT] [--pci-plugin PATH]
#ifndef QORSIM_CAPTURECOMMAND_H
#define QORSIM_CAPTURECOMMAND_H

#include <string>
#include <vector>

namespace qorsim {

// The arguments after "capture": copies what the libraries read on the machine at ROOT into a
// sandbox. Returns the exit status: 0 written, 1 nothing to capture (a failure to write throws
// cWriteError); a bad command line throws cUsageError.
int runCapture(const std::vector<std::string>& arguments);

}  // namespace qorsim

#endif
