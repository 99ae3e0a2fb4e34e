// Child processes of a qorls that has something to remove when it ends (a replayed capture):
// SIGHUP, SIGINT and SIGTERM are held back for the life of the object and taken only when asked,
// so that none ends qorls before its clean-up, and no child outlives qorls.
#ifndef QORLS_CCHILDWAIT_H
#define QORLS_CCHILDWAIT_H

#include <signal.h>
#include <sys/types.h>

#include <functional>

namespace qorls {

class cChildWait {
public:
    // Blocks the three signals (those that qorls was started ignoring stay ignored) and SIGCHLD.
    // Throws std::runtime_error.
    cChildWait();
    // Restores the signals as they were; one still pending then acts as it would have.
    ~cChildWait();
    cChildWait(const cChildWait&) = delete;
    cChildWait& operator=(const cChildWait&) = delete;

    // Runs `body` in a child process with the signals as they were before this object, and
    // _exits with its result. The child is killed when qorls ends first, however it ends.
    // Throws std::runtime_error when no child can be made.
    pid_t start(const std::function<int()>& body);

    struct sEnd {
        int status = 0;  // as waitpid() gives it
        int signal = 0;  // the first of the three that came meanwhile, handed on to the child
    };
    // Waits until `child` has ended, handing it each of the three signals that comes.
    sEnd wait(pid_t child);

    // The first of the three signals that came while no child was waited for, taken without
    // waiting; 0 when none came.
    int takePending();

    // Ends this process by `signal` as its default action does, so that its parent sees which
    // signal ended it.
    [[noreturn]] static void endBy(int signal);

    // Whether `signal` is one of the three.
    static bool isEnding(int signal);

private:
    sigset_t mEnding{};    // the three, less those ignored
    sigset_t mPrevious{};  // the mask before this object
    struct sigaction mPreviousChild = {};
};

}  // namespace qorls

#endif
