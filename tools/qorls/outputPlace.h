// Where an output file named on a command line is written: through what the caller or root set up
// (a device, a FIFO, a link of theirs), or as a new file renamed over whatever else is there, so
// that nothing another user planted can redirect the write.
#ifndef QORLS_OUTPUTPLACE_H
#define QORLS_OUTPUTPLACE_H

#include <string>

namespace qorls {

struct sOutputPlace {
    // Opened for writing through (the caller closes it), or -1.
    int descriptor = -1;
    // Without a descriptor: the path to replace whole, `path` itself or where links of the
    // caller's or root's lead from it.
    std::string replaced;
    // How messages name it: `path`, or where it led with `path`.
    std::string shown;
};

// Judges `path` without following anything another user may have put in the way:
// - a character device, or a FIFO or link that belongs to the caller or root, in a directory that
//   only the caller or root may write (its owner is one of them, and it is not writable by group
//   or others), is trusted: a device or FIFO is opened for writing (a FIFO waits for a reader), a
//   link is followed and its target judged the same way; a link of /proc (/dev/stdout leads to
//   /proc/self/fd/1) is opened through, since it names an open file rather than a path, and a
//   regular file reached so is written at its end;
// - a regular file, a missing one and anything that is not trusted is to be replaced;
// - a directory, and a block device or socket that is trusted, are refused.
// Throws cOutputError, whose message names `path` and where it led.
sOutputPlace outputPlaceOf(const std::string& path);

}  // namespace qorls

#endif
