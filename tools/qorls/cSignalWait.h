// SIGINT and SIGTERM as a descriptor to poll. They are blocked for the life of the object, so
// that one that comes during a session waits until the session is done instead of ending the
// process halfway through it.
#ifndef QORLS_CSIGNALWAIT_H
#define QORLS_CSIGNALWAIT_H

#include <signal.h>

namespace qorls {

class cSignalWait {
public:
    cSignalWait();  // throws std::runtime_error
    // Takes any signal still pending before unblocking them, so that none ends the process on
    // its way out.
    ~cSignalWait();
    cSignalWait(const cSignalWait&) = delete;
    cSignalWait& operator=(const cSignalWait&) = delete;

    // Readable once a signal is pending.
    int descriptor() const { return mDescriptor; }

    // The number of a pending signal, which this takes; 0 when none is pending.
    int take();

private:
    int mDescriptor = -1;
    sigset_t mPrevious{};
};

}  // namespace qorls

#endif
