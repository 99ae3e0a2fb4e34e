#include "cStateFileLock.h"

#include "error/zuerrCodes.h"
#include "error/zuerrRaise.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <boost/interprocess/exceptions.hpp>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace ZUQOR_NAMESPACE {
namespace {

using eKind = cStateFileLock::eKind;

[[noreturn]] void throwSystemError(int error) {
    throw boost::interprocess::interprocess_exception(boost::interprocess::error_info(error));
}

struct flock wholeFile(short type) {
    struct flock request = {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0;
    return request;
}

int setCommand(eKind kind) { return kind == eKind::exclusive ? F_SETLK : F_OFD_SETLK; }
short lockType(eKind kind) { return kind == eKind::exclusive ? F_WRLCK : F_RDLCK; }

long long millisecondsNow() {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleepMilliseconds(long long milliseconds) {
    struct timespec pause = {};
    pause.tv_sec = static_cast<time_t>(milliseconds / 1000);
    pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// "held by process N" for a process lock, "held by another process" where the kernel does not
// say (a lock of an open file names no process).
std::string holderOf(int descriptor, eKind kind) {
    struct flock probe = wholeFile(lockType(kind));
    const int command = kind == eKind::exclusive ? F_GETLK : F_OFD_GETLK;
    if (fcntl(descriptor, command, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0) {
        return "held by process " + std::to_string(probe.l_pid);
    }
    return "held by another process";
}

// Tries again and again, with pauses that grow to 50 ms, until the lock is granted or the wait
// is over. True when granted; false with errno ETIMEDOUT at the end of the wait, or with the
// errno of any other failure.
bool waitForLock(int descriptor, eKind kind) {
    const long long deadline = millisecondsNow() + cStateFileLock::kWaitMilliseconds;
    long long pause = 1;
    for (;;) {
        struct flock request = wholeFile(lockType(kind));
        if (fcntl(descriptor, setCommand(kind), &request) == 0) return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
        const long long left = deadline - millisecondsNow();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        sleepMilliseconds(std::min(pause, left));
        pause = std::min(pause * 2, 50LL);
    }
}

}  // namespace

cStateFileLock::~cStateFileLock() {
    if (mDescriptor >= 0) close(mDescriptor);
}

bool cStateFileLock::acquire(const std::string& path, eKind kind) {
    if (mHeld) return true;
    const int access = kind == eKind::exclusive ? O_RDWR : O_RDONLY;
    // A link is refused, not followed; a FIFO opens at once instead of waiting for a peer.
    const int descriptor = open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        // A link, a directory opened for writing, a socket.
        if (error == ELOOP || error == EISDIR || error == ENXIO) ZUERR_RAISE_MESSAGE(zuerr::kStateErrNotRegularFile, path.c_str());
        if (error == ENOENT) return false;
        if (error == EACCES || error == EPERM || error == EROFS) {
            // Refused alike for every user, whether or not it may open what is there.
            struct stat info = {};
            if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
                ZUERR_RAISE_MESSAGE(zuerr::kStateErrNotRegularFile, path.c_str());
            }
            return false;
        }
        throwSystemError(error);
    }
    struct stat info = {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        ZUERR_RAISE_MESSAGE(zuerr::kStateErrNotRegularFile, path.c_str());
    }
    // A process lock is dropped by closing any descriptor of its file, so the old descriptor,
    // which holds no lock now, goes before the new lock is taken, not after.
    if (mDescriptor >= 0) close(mDescriptor);
    mDescriptor = descriptor;
    mKind = kind;
    if (!waitForLock(descriptor, kind)) {
        const int error = errno;
        if (error != ETIMEDOUT) throwSystemError(error);
        const std::string message = path + " is " + holderOf(descriptor, kind);
        ZUERR_RAISE_MESSAGE(zuerr::kStateErrLockTimeout, message.c_str());
    }
    mHeld = true;
    return true;
}

void cStateFileLock::release() {
    if (!mHeld) return;
    struct flock request = wholeFile(F_UNLCK);
    if (fcntl(mDescriptor, setCommand(mKind), &request) != 0) throwSystemError(errno);
    mHeld = false;
}

}  // namespace ZUQOR_NAMESPACE
