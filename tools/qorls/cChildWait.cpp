#include "cChildWait.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace qorls {
namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

sigset_t withChildSignal(sigset_t signals) {
    sigaddset(&signals, SIGCHLD);
    return signals;
}

// Straight to the descriptor: a child ends by _exit(), which flushes no stream.
void writeError(const std::string& message) {
    const std::string line = "qorls: " + message + "\n";
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t wrote = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

cChildWait::cChildWait() {
    sigemptyset(&mEnding);
    for (const int signal : kEndingSignals) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&mEnding, signal);
    }
    // The children are reaped by waitpid() here: with SIGCHLD ignored the kernel would reap
    // them unseen.
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    if (sigaction(SIGCHLD, &byDefault, &mPreviousChild) != 0)
        fail("cannot wait for child processes");
    const sigset_t held = withChildSignal(mEnding);
    if (sigprocmask(SIG_BLOCK, &held, &mPrevious) != 0) {
        const int error = errno;
        sigaction(SIGCHLD, &mPreviousChild, nullptr);
        errno = error;
        fail("cannot hold back SIGHUP, SIGINT and SIGTERM");
    }
}

cChildWait::~cChildWait() {
    sigprocmask(SIG_SETMASK, &mPrevious, nullptr);
    sigaction(SIGCHLD, &mPreviousChild, nullptr);
}

pid_t cChildWait::start(const std::function<int()>& body) {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) fail("cannot start a child process");
    if (child > 0) return child;
    // qorls may have ended before the request took effect: then the child is another's already.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
    sigaction(SIGCHLD, &mPreviousChild, nullptr);
    sigprocmask(SIG_SETMASK, &mPrevious, nullptr);
    int status = 1;
    try {
        status = body();
    } catch (const std::exception& error) {
        writeError(error.what());
    } catch (...) {
        writeError("a child process failed");
    }
    // Not exit(): the parent's buffers and destructors are the parent's.
    _exit(status);
}

cChildWait::sEnd cChildWait::wait(pid_t child) {
    const sigset_t waited = withChildSignal(mEnding);
    sEnd end;
    for (;;) {
        // A child that ends after this look leaves SIGCHLD pending, which ends the wait below.
        const pid_t ended = waitpid(child, &end.status, WNOHANG);
        if (ended == child) return end;
        if (ended < 0 && errno != EINTR) fail("cannot wait for a child process");
        const int signal = sigwaitinfo(&waited, nullptr);
        if (signal < 0 && errno != EINTR) fail("cannot wait for signals");
        if (signal <= 0 || signal == SIGCHLD) continue;
        if (end.signal == 0) end.signal = signal;
        // Until it is reaped the child's number stays its own, so this reaches no other process.
        kill(child, signal);
    }
}

int cChildWait::takePending() {
    const timespec none = {0, 0};
    int first = 0;
    for (;;) {
        const int signal = sigtimedwait(&mEnding, nullptr, &none);
        if (signal < 0 && errno == EINTR) continue;
        if (signal < 0) return first;
        if (first == 0) first = signal;
    }
}

void cChildWait::endBy(int signal) {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    raise(signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    // Reached only when the signal's default is to do nothing, which is none of the three.
    _exit(128 + signal);
}

bool cChildWait::isEnding(int signal) {
    for (const int ending : kEndingSignals)
        if (signal == ending) return true;
    return false;
}

}  // namespace qorls
