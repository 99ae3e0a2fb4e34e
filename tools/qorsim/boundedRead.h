// Reading an input whole, with a bound: a device or a FIFO that never ends, or a file far larger
// than any input of its kind, must not fill the memory.
#ifndef QORSIM_BOUNDEDREAD_H
#define QORSIM_BOUNDEDREAD_H

#include <cstddef>
#include <string>

namespace qorsim {

// Appends to `bytes` what the open file `fd` holds from where it stands, until its end or until
// `bytes` holds one byte more than `limit`, which tells a longer file without reading it all:
// true when the end came first. Throws std::runtime_error with the reason when reading fails.
bool readPastLimit(int fd, std::size_t limit, std::string& bytes);

// readPastLimit(), but a regular file whose size says that it holds more is not read at all.
bool readUpTo(int fd, std::size_t limit, std::string& bytes);

// A size as messages give it: "64 MiB".
std::string mebibytes(std::size_t bytes);

}  // namespace qorsim

#endif
