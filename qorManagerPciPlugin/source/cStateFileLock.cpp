#include "cStateFileLock.h"

#include "error/zuerrCodes.h"
#include "error/zuerrRaise.h"
#include "platform/recordLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <boost/interprocess/exceptions.hpp>

#include <cerrno>

namespace ZUQOR_NAMESPACE {
namespace {

using eKind = cStateFileLock::eKind;

[[noreturn]] void throwSystemError(int error) {
    throw boost::interprocess::interprocess_exception(boost::interprocess::error_info(error));
}

int setCommand(eKind kind) { return kind == eKind::exclusive ? F_SETLK : F_OFD_SETLK; }
short lockType(eKind kind) { return kind == eKind::exclusive ? F_WRLCK : F_RDLCK; }

// "held by process N" for a process lock, "held by another process" where the kernel does not
// say (a lock of an open file names no process).
std::string holderOf(int descriptor, eKind kind) {
    struct flock probe = nRecordLock::wholeFile(lockType(kind));
    const int command = kind == eKind::exclusive ? F_GETLK : F_OFD_GETLK;
    if (fcntl(descriptor, command, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0) {
        return "held by process " + std::to_string(probe.l_pid);
    }
    return "held by another process";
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
        if (error == ELOOP || error == EISDIR || error == ENXIO)
            ZUERR_RAISE_MESSAGE(zuerr::kStateErrNotRegularFile, path.c_str());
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
    if (!nRecordLock::lockWithinBound(descriptor, setCommand(kind), lockType(kind))) {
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
    struct flock request = nRecordLock::wholeFile(F_UNLCK);
    if (fcntl(mDescriptor, setCommand(mKind), &request) != 0) throwSystemError(errno);
    mHeld = false;
}

}  // namespace ZUQOR_NAMESPACE
