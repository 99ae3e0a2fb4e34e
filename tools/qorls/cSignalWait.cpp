/*
 * Keeps SIGINT and SIGTERM blocked and hands them out through a signalfd. They are blocked before
 * the descriptor is made, and the destructor empties it before the old mask returns.
 */
#include "cSignalWait.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qorls {
namespace {

sigset_t endingSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

cSignalWait::cSignalWait() {
    const sigset_t signals = endingSignals();
    // The process has one thread, so its mask is the one that counts.
    if (sigprocmask(SIG_BLOCK, &signals, &mPrevious) != 0)
        throw std::runtime_error(std::string("cannot block SIGINT and SIGTERM: ") +
                                 std::strerror(errno));
    // SFD_NONBLOCK lets take() return 0 at once when nothing is pending; without it the
    // destructor's loop would hang.
    mDescriptor = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (mDescriptor < 0) {
        // Saved first, because restoring the mask may overwrite errno.
        const int error = errno;
        sigprocmask(SIG_SETMASK, &mPrevious, nullptr);
        throw std::runtime_error(std::string("cannot wait for SIGINT and SIGTERM: ") +
                                 std::strerror(error));
    }
}

cSignalWait::~cSignalWait() {
    while (take() != 0) {
    }
    close(mDescriptor);
    sigprocmask(SIG_SETMASK, &mPrevious, nullptr);
}

int cSignalWait::take() {
    signalfd_siginfo info;
    for (;;) {
        const ssize_t got = read(mDescriptor, &info, sizeof info);
        if (got == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
        if (got < 0 && errno == EINTR) continue;
        return 0;
    }
}

}  // namespace qorls
