/*
 * Repeatedly forks a process whose other threads are busy in the library, and judges each child by
 * its wait status. The parent holds one session open for the whole run, which every child inherits
 * and checks before it opens its own. Opener and reader threads count their results in shared
 * atomics, while the calling thread forks, waits for that child and only then starts the next
 * round. The helpers compare a session's answers with the device map the caller took beforehand,
 * so parent and children are held to the same expectation.
 */
#include "forkRounds.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

namespace zuqorFork {
namespace {

// Generous bounds that only a hang reaches: a child that does not end is killed by its alarm,
// a parent whose fork does not come back is ended by the watchdog.
constexpr unsigned kChildAlarmSeconds = 120;
constexpr auto kRunBound = std::chrono::minutes(15);
// Readers take a new session on passes 0, 5, 10 and so on, and reuse it for the passes between.
constexpr int kReopenEvery = 5;
constexpr long kMaxPauseMicroseconds = 2000;

// Ends the process with a message unless it is destroyed within `bound`.
class cWatchdog {
public:
    cWatchdog(std::chrono::seconds bound, const char* what)
        : mThread([this, bound, what] {
              std::unique_lock<std::mutex> lock(mMutex);
              // The predicate ignores spurious wakeups and sees a dismissal made before the wait
              // began; false means the bound passed with the flag still unset.
              if (!mDismissed.wait_for(lock, bound, [this] { return mDone; })) {
                  std::fprintf(stderr, "%s did not end within %lld s\n", what,
                               static_cast<long long>(bound.count()));
                  std::abort();
              }
          }) {}
    ~cWatchdog() {
        {
            // The flag changes under the mutex, so the change cannot fall between the thread's
            // check and its wait, where the notification would be lost.
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mDismissed.notify_all();
        mThread.join();
    }
    cWatchdog(const cWatchdog&) = delete;
    cWatchdog& operator=(const cWatchdog&) = delete;

private:
    std::mutex mMutex;
    std::condition_variable mDismissed;
    bool mDone = false;
    // Declared last because members are initialised in order of declaration: the thread uses the
    // mutex, the condition and the flag as soon as it starts.
    std::thread mThread;
};

// Asks for the size only, with no buffer; an open session answers that the buffer is too small,
// and any other status counts as not open.
bool isOpen(const sManagerApi& api, std::int32_t session) {
    std::size_t count = 0;
    return api.getDeviceHandles(session, nullptr, &count) == kQorManErrInsufficientBufferSize;
}

// The handles of an open session; false when they cannot be read.
bool handlesOf(const sManagerApi& api, std::int32_t session, std::vector<std::int32_t>& handles) {
    std::size_t count = 0;
    if (api.getDeviceHandles(session, nullptr, &count) != kQorManErrInsufficientBufferSize)
        return false;
    handles.assign(count, 0);
    // With no devices the size query has already answered; a second call would pass the data
    // pointer of an empty vector.
    return count == 0 || api.getDeviceHandles(session, handles.data(), &count) == kQorManSuccess;
}

// The map iterates in ascending key order, so the session must list its handles in that order too.
// The sizes are compared first, which keeps the iterator from running past the end.
bool sameHandles(const sManagerApi& api, std::int32_t session, const tDeviceNames& devices) {
    std::vector<std::int32_t> handles;
    if (!handlesOf(api, session, handles) || handles.size() != devices.size()) return false;
    auto expected = devices.begin();
    for (std::int32_t handle : handles) {
        if (handle != (expected++)->first) return false;
    }
    return true;
}

// Bits 16 to 23 of a handle must equal the reported bus: handle 0x00030100 belongs to bus 3. The
// bus starts at -1, which no handle yields, so a value left unwritten counts as wrong.
bool sameNames(const sManagerApi& api, std::int32_t session, const tDeviceNames& devices) {
    for (const auto& device : devices) {
        char name[kQorManTextBufferSize] = {};
        std::int32_t bus = -1;
        if (api.getDeviceAttributeUTF8(session, device.first, kQorManAttrDeviceName, name) !=
                kQorManSuccess ||
            device.second != name ||
            api.getDeviceAttributeI32(session, device.first, kQorManAttrPciBusNumber, &bus) !=
                kQorManSuccess ||
            bus != (device.first >> 16 & 0xFF))
            return false;
    }
    return true;
}

// In the child. Every session that the parent had open has a key below the child's first one.
int useInChild(const sManagerApi& api, std::int32_t inherited, const tDeviceNames& devices) {
    // Checked before the child opens anything, so the answers come from the state it got through
    // the fork.
    if (!sameHandles(api, inherited, devices) || !sameNames(api, inherited, devices))
        return kInheritedSessionWrong;
    std::int32_t own = 0;
    if (api.initialize(kQorManInitDefault, &own) != kQorManSuccess) return kOpenFailed;
    if (!sameHandles(api, own, devices)) return kDevicesWrong;
    if (!sameNames(api, own, devices)) return kNamesWrong;
    // Relies on session keys counting up from 1: with an own key of 7, keys 1 to 6 are tried and
    // those still open are closed. The threads that used them do not exist in the child, so nobody
    // else would close them.
    for (std::int32_t key = 1; key < own; ++key) {
        if (isOpen(api, key)) api.finalize(key);
    }
    if (!isOpen(api, own)) return kManagerGoneEarly;
    api.finalize(own);
    std::size_t count = 0;
    // After the last close even a size query must be refused with this status; any other answer
    // means that the manager is still there.
    if (api.getDeviceHandles(own, nullptr, &count) != kQorManErrSoftwareFault) return kManagerLeft;
    return kChildFine;
}

}  // namespace

std::string describeChild(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        return std::string("killed by signal ") + std::to_string(signal) + " (" +
               strsignal(signal) + (signal == SIGALRM ? ": it hung" : "") + ")";
    }
    if (!WIFEXITED(waitStatus)) return "ended in status " + std::to_string(waitStatus);
    const struct {
        int code;
        const char* what;
    } faults[] = {
        {kChildFine, ""},
        {kInheritedSessionWrong, "the session open across the fork answered otherwise"},
        {kOpenFailed, "opening a session failed"},
        {kDevicesWrong, "its own session listed other devices"},
        {kNamesWrong, "a device answered another name or bus"},
        {kManagerGoneEarly, "the manager went while a session was open"},
        {kManagerLeft, "the manager stayed after the last session closed"},
    };
    const int code = WEXITSTATUS(waitStatus);
    for (const auto& fault : faults) {
        if (fault.code == code) return fault.what;
    }
    return "exited with " + std::to_string(code);
}

tDeviceNames devicesOf(const sManagerApi& api, std::int32_t session) {
    tDeviceNames devices;
    std::vector<std::int32_t> handles;
    if (!handlesOf(api, session, handles)) return devices;
    for (std::int32_t handle : handles) {
        char name[kQorManTextBufferSize] = {};
        // The status is not checked: the buffer starts zeroed, so a query that writes nothing
        // yields an empty name.
        api.getDeviceAttributeUTF8(session, handle, kQorManAttrDeviceName, name);
        devices[handle] = name;
    }
    return devices;
}

sForkOutcome forkWhileInUse(const sManagerApi& api, const tDeviceNames& devices,
                            const sForkSettings& settings) {
    // Declared first and so destroyed last: the bound also covers joining the threads.
    const cWatchdog watchdog(kRunBound, "forking while the library is in use");
    sForkOutcome outcome;
    std::int32_t anchor = 0;
    if (api.initialize(kQorManInitDefault, &anchor) != kQorManSuccess) {
        ++outcome.parentFaults;
        return outcome;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> faults{0}, opens{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < settings.openers; ++k) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                std::int32_t session = 0;
                if (api.initialize(kQorManInitDefault, &session) != kQorManSuccess) {
                    ++faults;
                    continue;
                }
                ++opens;
                if (!sameHandles(api, session, devices)) ++faults;
                api.finalize(session);
            }
        });
    }
    for (int k = 0; k < settings.readers; ++k) {
        threads.emplace_back([&] {
            std::int32_t session = 0;
            for (long pass = 0; !stop.load(); ++pass) {
                if (pass % kReopenEvery == 0) {
                    if (session != 0) api.finalize(session);
                    // Cleared before reopening, so that a failed open does not leave the closed
                    // key to be finalized again.
                    session = 0;
                    if (api.initialize(kQorManInitDefault, &session) != kQorManSuccess) {
                        ++faults;
                        continue;
                    }
                    ++opens;
                }
                if (!sameNames(api, session, devices)) ++faults;
            }
            if (session != 0) api.finalize(session);
        });
    }

    // The fixed seed repeats the same series of pauses in every run; the threads' interleaving
    // still varies.
    std::mt19937 random(20240611);
    for (long round = 0; round < settings.rounds; ++round) {
        // Varied moments in the other threads' work.
        std::this_thread::sleep_for(
            std::chrono::microseconds(random() % (kMaxPauseMicroseconds + 1)));
        const pid_t child = fork();
        if (child == 0) {
            // Set in the child because a pending alarm is not inherited through fork.
            alarm(kChildAlarmSeconds);
            // Leaves without running destructors or exit handlers and without flushing copied
            // stdio buffers; the watchdog's thread, for one, does not exist here to be joined.
            _exit(useInChild(api, anchor, devices));
        }
        if (child < 0) {
            outcome.childFaults.push_back("round " + std::to_string(round) +
                                          ": fork failed: " + std::strerror(errno));
            continue;
        }
        int status = 0;
        // A signal may interrupt the wait; repeating it keeps the child's status from being lost.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        const std::string fault = describeChild(status);
        if (!fault.empty())
            outcome.childFaults.push_back("round " + std::to_string(round) + ": " + fault);
    }
    stop.store(true);
    for (auto& thread : threads) thread.join();
    // The children closed their copies of this session; the parent's must still list the same
    // devices.
    if (!sameHandles(api, anchor, devices)) ++faults;
    api.finalize(anchor);
    outcome.parentFaults = faults.load();
    outcome.parentOpens = opens.load();
    return outcome;
}

}  // namespace zuqorFork
