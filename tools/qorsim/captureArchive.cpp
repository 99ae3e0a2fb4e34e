#include "captureArchive.h"

#include "gzipProgram.h"
#include "registrationRewrite.h"
#include "sandboxDirectories.h"
#include "sandboxWriter.h"
#include "tarReader.h"
#include "tarWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qorsim {
namespace {

[[noreturn]] void fail(const std::string& path, int error) {
    throw cWriteError("cannot write " + path + ": " + std::strerror(error));
}

// Removes the temporary file unless it was renamed into place.
class cTemporaryFile {
public:
    explicit cTemporaryFile(const std::string& beside) : mPath(beside + ".XXXXXX") {
        mFd = mkostemp(&mPath[0], O_CLOEXEC);
        if (mFd < 0) fail(beside, errno);
    }
    ~cTemporaryFile() {
        if (mFd >= 0) close(mFd);
        if (!mPath.empty()) unlink(mPath.c_str());
    }
    cTemporaryFile(const cTemporaryFile&) = delete;
    cTemporaryFile& operator=(const cTemporaryFile&) = delete;

    int fd() const { return mFd; }

    void closeAndRename(const std::string& file) {
        const int fd = mFd;
        mFd = -1;
        if (fsync(fd) != 0) {
            const int error = errno;
            close(fd);
            fail(file, error);
        }
        if (close(fd) != 0) fail(file, errno);
        if (rename(mPath.c_str(), file.c_str()) != 0) fail(file, errno);
        mPath.clear();
    }

private:
    std::string mPath;
    int mFd = -1;
};

}  // namespace

bool looksGzipped(const std::string& bytes) {
    return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b';
}

void writeCaptureArchive(const std::string& file, const sSandboxPlan& plan) {
    const std::string tar = tarOf(plan, static_cast<std::int64_t>(std::time(nullptr)));
    cTemporaryFile temporary(file);
    // mkostemp makes it 0600; the archive is for handing on.
    if (fchmod(temporary.fd(), 0644) != 0) fail(file, errno);
    gzipInto(tar, temporary.fd());
    temporary.closeAndRename(file);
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
