// The most that a capture reads of each kind of file: what the kernel and the libraries can hold
// of it. A file that holds more (a sparse file, a hostile tree) is cut there and named, so that
// it costs no more memory than a real machine's file would.
#ifndef QORSIM_READLIMITS_H
#define QORSIM_READLIMITS_H

#include <cstddef>

namespace qorsim {

// A PCI Express function's whole (extended) config space.
inline constexpr std::size_t kMostConfigBytes = 4096;

// The other sysfs files and the driver's property files: a sysfs attribute shows at most one
// page (4096 bytes), and the libraries read no more of a driver property than that; the longest
// text that they hand on fits 256 bytes.
inline constexpr std::size_t kMostTextBytes = 4096;

// Registration, model and names files, copied byte for byte: the shipped models are about 1 KiB
// and a names file takes about 100 bytes a device.
inline constexpr std::size_t kMostIniBytes = std::size_t(1) << 20;

}  // namespace qorsim

#endif
