// Reading an input whole, with a bound: a device or a FIFO that never ends, or a file far larger
// than any input of its kind, must not fill the memory.
#ifndef QORSIM_BOUNDEDREAD_H
#define QORSIM_BOUNDEDREAD_H

#include <cstddef>
#include <string>

namespace qorsim {

// Appends to `bytes` what the open file `fd` holds from where it stands: true once its end is
// reached, false as soon as `bytes` would hold more than `limit` (a regular file whose size says
// so is not read at all). Throws std::runtime_error with the reason when reading fails.
bool readUpTo(int fd, std::size_t limit, std::string& bytes);

// A size as messages give it: "64 MiB".
std::string mebibytes(std::size_t bytes);

}  // namespace qorsim

#endif
