// A capture as one file for a bug report: a gzip-compressed tar archive of a planned sandbox.
#ifndef QORSIM_CAPTUREARCHIVE_H
#define QORSIM_CAPTUREARCHIVE_H

#include "sSandboxPlan.h"

#include <cstddef>
#include <string>

namespace qorsim {

// The most that an archive may unpack to: far above any machine's capture, low enough that a
// hostile archive cannot fill the memory.
inline constexpr std::size_t kMostArchiveBytes = std::size_t(256) << 20;

// True when `bytes` begin as gzip data does (1f 8b).
bool looksGzipped(const std::string& bytes);

// The archive of `plan`, gzip-compressed. Throws cWriteError when gzip fails.
std::string captureArchiveOf(const sSandboxPlan& plan);

// The sandbox that the archive `compressed` holds, with the archive's registrations set aside as
// data and the one registration of the PCI plug-in at `pluginPath` (setAsideRegistrations()).
// Throws cDescriptionError when it is no archive or holds an entry that a sandbox may not (see
// planOfTar() and setAsideRegistrations()).
sSandboxPlan planOfCaptureArchive(const std::string& compressed, const std::string& pluginPath);

}  // namespace qorsim

#endif
