#include "cLockWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorls {

cLockWatch::cLockWatch(const std::string& directory, std::ostream& out,
                       std::chrono::milliseconds patience)
    : mPath(directory + "zuqorpci.loc"), mOut(out) {
    // Only a process that may open the lock file for writing takes part in it, as the plug-in
    // does; a reader never waits for it. Opened without following a link or waiting for a FIFO.
    mDescriptor = open(mPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info = {};
    if (mDescriptor >= 0 && (fstat(mDescriptor, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(mDescriptor);
        mDescriptor = -1;
    }
    if (mDescriptor >= 0) mThread = std::thread(&cLockWatch::watch, this, patience);
}

// Closing any descriptor of the file drops every process lock of it, the plug-in's too: so the
// descriptor is opened before the session and closed after it, never while the plug-in may hold
// the lock.
cLockWatch::~cLockWatch() {
    stop();
    if (mDescriptor >= 0) close(mDescriptor);
}

void cLockWatch::stop() {
    {
        const std::lock_guard<std::mutex> guard(mMutex);
        mStop = true;
    }
    mStopped.notify_all();
    if (mThread.joinable()) mThread.join();
}

void cLockWatch::watch(std::chrono::milliseconds patience) {
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mStopped.wait_for(lock, patience, [this] { return mStop; })) return;
    }
    const pid_t pid = holder();
    if (pid == 0) return;
    mOut << "qorls: " << mPath << " is locked by "
         << (pid > 0 ? "process " + std::to_string(pid) : std::string("another process"))
         << "; waiting for it, at most 5 seconds\n"
         << std::flush;
}

pid_t cLockWatch::holder() const {
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(mDescriptor, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
    return probe.l_pid > 0 ? probe.l_pid : -1;
}

}  // namespace qorls
