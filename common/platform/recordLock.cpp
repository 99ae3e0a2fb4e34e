/*
 * Takes a file lock by polling: the request is repeated until a deadline on the monotonic clock,
 * so that setting the system time neither stretches nor cuts the wait.
 */
#include "platform/recordLock.h"

#include <cerrno>
#include <ctime>

namespace ZUQOR_NAMESPACE {
namespace nRecordLock {
namespace {

long long millisecondsNow() {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleepMilliseconds(long long milliseconds) {
    struct timespec pause = {};
    pause.tv_sec = static_cast<time_t>(milliseconds / 1000);
    pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
    // A signal ends the sleep early; nanosleep has then stored the remaining time in `pause`, and
    // only that is slept.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

}  // namespace

bool lockWithinBound(int descriptor, int command, short type) {
    const long long deadline = millisecondsNow() + kWaitMilliseconds;
    long long pause = 1;
    for (;;) {
        struct flock request = wholeFile(type);
        if (fcntl(descriptor, command, &request) == 0) return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
        const long long left = deadline - millisecondsNow();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        sleepMilliseconds(pause < left ? pause : left);
        // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms, each cut to the time left.
        pause = pause < 25 ? pause * 2 : 50;
    }
}

}  // namespace nRecordLock
}  // namespace ZUQOR_NAMESPACE
