// Says once on standard error who holds the PCI plug-in's writers' lock when the session is still
// being opened a second after it began, so that the plug-in's wait for it (up to 5 seconds) is
// no silent pause. The watch starts before the session and is stopped once it is open.
#ifndef ZUQOR_TOOLS_QORLS_CLOCKWATCH_H
#define ZUQOR_TOOLS_QORLS_CLOCKWATCH_H

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace qorls {

class cLockWatch {
public:
    // `directory` is the state directory, ending with "/".
    cLockWatch(const std::string& directory, std::ostream& out,
               std::chrono::milliseconds patience = std::chrono::seconds(1));
    ~cLockWatch();
    cLockWatch(const cLockWatch&) = delete;
    cLockWatch& operator=(const cLockWatch&) = delete;

    // The session is open: nothing more to say. The descriptor stays open until destruction.
    void stop();

private:
    void watch(std::chrono::milliseconds patience);
    pid_t holder() const;  // -1 for a holder that the kernel does not name

    std::string mPath;
    std::ostream& mOut;
    int mDescriptor = -1;
    std::mutex mMutex;
    std::condition_variable mStopped;
    bool mStop = false;
    std::thread mThread;
};

}  // namespace qorls

#endif
