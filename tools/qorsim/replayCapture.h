// Replaying a capture archive (what qorcapture writes) in a fresh temporary directory, for the
// sandbox programs: link the static library qorsim_replay.
#ifndef QORSIM_REPLAYCAPTURE_H
#define QORSIM_REPLAYCAPTURE_H

#include <string>

namespace qorsim {

// True when the file at `path` begins as a gzip stream does (bytes 1f 8b), which a capture
// archive does and a sandbox directory or an lspci dump does not. False when it cannot be read.
bool isCaptureArchive(const std::string& path);

// Unpacks the capture archive `archive` into a fresh directory below the temporary directory
// ($TMPDIR, else /tmp), with the archive's registrations set aside as data and the one
// registration of the PCI plug-in at `pluginPath`, so that no library of the archive's choice is
// loaded there; says on standard error, one line each ("PROGRAM: ARCHIVE: set aside ..."), which
// files it set aside, but for the PCI plug-in's registration, whose place the build's own takes.
// Returns the directory's absolute path, to be removed with removeReplay().
// Nothing is left behind when it fails: throws std::runtime_error with the reason (an archive
// that is no capture, an entry that leads out of the directory, a failure to write).
std::string replayCapture(const std::string& archive, const std::string& pluginPath);

// The two steps of replayCapture(), for a caller that unpacks in a process of its own and must
// know the directory before anything is written to it: a fresh empty directory below the
// temporary directory, by its absolute path; then the archive unpacked into it. Both throw
// std::runtime_error; what the second wrote before it failed is the caller's to remove.
std::string makeReplayDirectory();
void unpackCapture(const std::string& archive, const std::string& pluginPath,
                   const std::string& directory);

// Removes a directory that replayCapture() returned, with everything below it, without following
// links; false when something could not be removed.
bool removeReplay(const std::string& directory);

// The sandbox PCI plug-in that a sandbox program at `executablePath` (<build>/sandbox/bin/) should
// pass: <build>/sandbox/lib/libzuqorpci.so, absolute and normalized, the same library that qorsim
// registers for "pciPlugin": true.
std::string sandboxPciPluginOf(const std::string& executablePath);

}  // namespace qorsim

#endif
