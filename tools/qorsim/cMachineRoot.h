// Reading a machine's files below its root without leaving it: every path is resolved with its
// links, and one that leads out of the root counts as missing.
#ifndef QORSIM_CMACHINEROOT_H
#define QORSIM_CMACHINEROOT_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qorsim {

// Paths given and returned are relative to the root, without a leading "/".
class cMachineRoot {
public:
    // A root that does not exist holds nothing.
    explicit cMachineRoot(const std::string& root);

    // Where the directory `relative` really lies (links resolved); nullopt when it is missing,
    // no directory or outside the root.
    std::optional<std::string> directory(const std::string& relative);

    // The plain names (no "/", not "." or "..") in the directory `relative`, in name order;
    // nullopt as for directory().
    std::optional<std::vector<std::string>> list(const std::string& relative);

    // The first `limit` bytes of the regular file `relative`, all of them when it holds no
    // more; nullopt when it is missing, outside the root, no regular file or cannot be read.
    // Only regular files are read, opened without blocking: devices and pipes may block or act
    // on being opened. A file cut to `limit` and one refused for not being a regular file are
    // noted.
    std::optional<std::string> read(const std::string& relative, std::size_t limit);

    // The paths that existed but could not be read (permission, an error).
    int unreadable() const { return mUnreadable; }

    // One line for each file that was not taken whole, in reading order: cut to its limit, or
    // left out for not being a regular file (a FIFO, a device, a directory).
    const std::vector<std::string>& notes() const { return mNotes; }

private:
    std::optional<std::string> resolve(const std::string& relative);
    std::string absolute(const std::string& relative) const;

    std::string mRoot;  // canonical; empty when the root does not exist
    int mUnreadable = 0;
    std::vector<std::string> mNotes;
};

}  // namespace qorsim

#endif
