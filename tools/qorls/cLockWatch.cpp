#include "cLockWatch.h"

#include "humanText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace qorls {
namespace {

// What the handler needs, set before the timer is armed and cleared after it is disarmed.
std::atomic<int> gDescriptor{-1};
std::atomic<char*> gMessage{nullptr};
std::atomic<std::size_t> gPrefixLength{0};

constexpr char kProcess[] = "process ";
constexpr char kAnother[] = "another process";
constexpr char kWaiting[] = "; waiting for it, at most 5 seconds\n";
// The longest tail: "process " with the digits of a pid, or "another process", then kWaiting.
constexpr std::size_t kTailRoom = sizeof kProcess + 20 + sizeof kWaiting;

char* append(char* at, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(at, text, length);
    return at + length;
}

char* appendNumber(char* at, long number) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0) *at++ = digits[--count];
    return at;
}

// 0 when the lock is free or cannot be probed, -1 for a holder that the kernel does not name.
pid_t holder(int descriptor) {
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(descriptor, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
    return probe.l_pid > 0 ? probe.l_pid : -1;
}

// Only calls that are safe in a signal handler.
void onAlarm(int) {
    const int savedErrno = errno;
    const int descriptor = gDescriptor.load();
    char* const message = gMessage.load();
    const pid_t pid = descriptor >= 0 && message != nullptr ? holder(descriptor) : 0;
    if (pid != 0) {
        char* at = message + gPrefixLength.load();
        at = pid > 0 ? appendNumber(append(at, kProcess), pid) : append(at, kAnother);
        at = append(at, kWaiting);
        for (const char* from = message; from < at;) {
            const ssize_t written = write(STDERR_FILENO, from, static_cast<std::size_t>(at - from));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            from += written;
        }
    }
    errno = savedErrno;
}

}  // namespace

cLockWatch::cLockWatch(const std::string& directory, std::chrono::milliseconds patience) {
    const std::string path = directory + "zuqorpci.loc";
    // Only a process that may open the lock file for writing takes part in it, as the plug-in
    // does; a reader never waits for it. Opened without following a link or waiting for a FIFO.
    mDescriptor = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info = {};
    if (mDescriptor >= 0 && (fstat(mDescriptor, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(mDescriptor);
        mDescriptor = -1;
    }
    if (mDescriptor < 0) return;

    mMessage = "qorls: " + humanText(path) + " is locked by ";
    const std::size_t prefixLength = mMessage.size();
    mMessage.resize(prefixLength + kTailRoom);
    gDescriptor.store(mDescriptor);
    gMessage.store(&mMessage[0]);
    gPrefixLength.store(prefixLength);

    struct sigaction action = {};
    action.sa_handler = onAlarm;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGALRM, &action, &mPrevious) != 0) return;
    const long long milliseconds = patience.count() > 0 ? patience.count() : 1;
    struct itimerval once = {};
    once.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    once.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
    mArmed = true;
    if (setitimer(ITIMER_REAL, &once, nullptr) != 0) stop();
}

// Closing any descriptor of the file drops every process lock of it, the plug-in's too: so the
// descriptor is opened before the session and closed after it, never while the plug-in may hold
// the lock.
cLockWatch::~cLockWatch() {
    stop();
    if (mDescriptor >= 0) close(mDescriptor);
}

void cLockWatch::stop() {
    if (!mArmed) return;
    mArmed = false;
    const struct itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    // A signal still pending (were SIGALRM blocked) is dropped by ignoring it, before the
    // previous action, perhaps the default that ends the process, comes back.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGALRM, &ignore, nullptr);
    sigaction(SIGALRM, &mPrevious, nullptr);
    gDescriptor.store(-1);
    gMessage.store(nullptr);
}

}  // namespace qorls
