// Reading a machine's files below its root without leaving it: every path is resolved with its
// links, and one that leads out of the root counts as missing.
#ifndef QORSIM_CMACHINEROOT_H
#define QORSIM_CMACHINEROOT_H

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

    // The bytes of the regular file `relative`; nullopt when it is missing, outside the root or
    // cannot be read. Only regular files are opened: devices and pipes may block or act on being
    // opened.
    std::optional<std::string> read(const std::string& relative);

    // The paths that existed but could not be read (permission, no regular file, an error).
    int unreadable() const { return mUnreadable; }

private:
    std::optional<std::string> resolve(const std::string& relative);
    std::string absolute(const std::string& relative) const;

    std::string mRoot;  // canonical; empty when the root does not exist
    int mUnreadable = 0;
};

}  // namespace qorsim

#endif
