/*
 * Wraps a planned sandbox as tar bytes inside gzip, and unwraps such an archive in the reverse
 * order.
 */
#include "captureArchive.h"

#include "gzipProgram.h"
#include "planContainment.h"
#include "registrationSetAside.h"
#include "tarReader.h"
#include "tarWriter.h"

#include <cstdint>
#include <ctime>

namespace qorsim {

bool looksGzipped(const std::string& bytes) {
    // The size is tested first, so input of zero or one byte gives false without being indexed.
    return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b';
}

std::string captureArchiveOf(const sSandboxPlan& plan) {
    return gzipped(tarOf(plan, static_cast<std::int64_t>(std::time(nullptr))));
}

sSandboxPlan planOfCaptureArchive(const std::string& compressed, const std::string& pluginPath) {
    sSandboxPlan plan = planOfTar(gunzip(compressed, kMostArchiveBytes));
    setAsideRegistrations(plan, pluginPath);
    // What is written is checked, not only what the archive held.
    checkContainment(plan);
    return plan;
}

}  // namespace qorsim
