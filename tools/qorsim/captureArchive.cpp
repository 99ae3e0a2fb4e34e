#include "captureArchive.h"

#include "gzipProgram.h"
#include "registrationRewrite.h"
#include "sandboxDirectories.h"
#include "tarReader.h"
#include "tarWriter.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace qorsim {

bool looksGzipped(const std::string& bytes) {
    return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b';
}

std::string captureArchiveOf(const sSandboxPlan& plan) {
    return gzipped(tarOf(plan, static_cast<std::int64_t>(std::time(nullptr))));
}

sSandboxPlan planOfCaptureArchive(const std::string& compressed, const std::string& pluginPath) {
    sSandboxPlan plan = planOfTar(gunzip(compressed, kMostArchiveBytes));
    const std::string registrations = std::string(kRegistrationDirectory) + "/";
    for (sPlannedFile& file : plan.files) {
        // The manager reads the files of the directory itself, none below it.
        const std::string name = file.path.substr(std::min(registrations.size(), file.path.size()));
        if (file.path.compare(0, registrations.size(), registrations) != 0 ||
            name.find('/') != std::string::npos || !isRegistrationName(name))
            continue;
        if (std::optional<std::string> redirected = redirectPciPlugin(file.content, pluginPath))
            file.content = std::move(*redirected);
    }
    return plan;
}

}  // namespace qorsim
