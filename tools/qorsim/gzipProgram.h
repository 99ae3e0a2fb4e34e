// gzip, run without a shell, for the capture archives: every Linux system has the program, and
// the capture code then needs no compression library.
#ifndef QORSIM_GZIPPROGRAM_H
#define QORSIM_GZIPPROGRAM_H

#include <cstddef>
#include <string>

namespace qorsim {

// `bytes` gzip-compressed, without a name or date in the header; throws cWriteError when gzip
// cannot be started or fails.
std::string gzipped(const std::string& bytes);

// The bytes that `compressed` holds; throws cDescriptionError when it is no gzip data or holds
// more than `limit` bytes, cWriteError when gzip cannot be started.
std::string gunzip(const std::string& compressed, std::size_t limit);

}  // namespace qorsim

#endif
