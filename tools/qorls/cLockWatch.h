// Says once on standard error who holds the PCI plug-in's writers' lock when the session is still
// being opened a second after it began, so that the plug-in's wait for it (up to 5 seconds) is
// no silent pause. The watch starts before the session and is stopped once it is open.
//
// The watch is a one-shot timer signal, not a thread: once a process has started a thread, every
// allocation and system call of it pays for a threaded process until it ends (half a
// millisecond of a listing). The libraries restart what the signal interrupts.
#ifndef ZUQOR_TOOLS_QORLS_CLOCKWATCH_H
#define ZUQOR_TOOLS_QORLS_CLOCKWATCH_H

#include <signal.h>

#include <chrono>
#include <string>

namespace qorls {

class cLockWatch {
public:
    // `directory` is the state directory, ending with "/". One watch at a time: it owns the
    // process's SIGALRM and real-time interval timer until it is stopped.
    explicit cLockWatch(const std::string& directory,
                        std::chrono::milliseconds patience = std::chrono::seconds(1));
    ~cLockWatch();
    cLockWatch(const cLockWatch&) = delete;
    cLockWatch& operator=(const cLockWatch&) = delete;

    // The session is open: nothing more to say. The descriptor stays open until destruction.
    void stop();

private:
    int mDescriptor = -1;
    // "qorls: PATH is locked by ", with room behind it for the rest of the message, which the
    // signal handler writes there without allocating.
    std::string mMessage;
    bool mArmed = false;
    struct sigaction mPrevious = {};
};

}  // namespace qorls

#endif
