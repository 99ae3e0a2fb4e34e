#include "watch.h"

#include "cSession.h"
#include "cSignalWait.h"
#include "cSnapshot.h"
#include "changeText.h"
#include "deviceChanges.h"
#include "humanText.h"
#include "outputFile.h"

#ifdef ZUQOR_QORLS_UDEV
#include "cUdevMonitor.h"
#endif

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qorls {
namespace {

using tClock = std::chrono::steady_clock;

#ifdef ZUQOR_QORLS_UDEV
using tMonitor = cUdevMonitor;
#else
// The sandbox has no kernel to announce anything.
struct tMonitor {
    int descriptor() const { return -1; }
    bool takeEvents() { return false; }
};
#endif

// The hot-plug monitor, or nothing when it cannot be had: the interval still finds every change.
std::unique_ptr<tMonitor> openMonitor() {
#ifdef ZUQOR_QORLS_UDEV
    try {
        return std::make_unique<tMonitor>();
    } catch (const std::runtime_error& error) {
        std::cerr << "qorls: warning: no PCI hot-plug events, only the interval: "
                  << humanText(error.what()) << '\n';
    }
#endif
    return nullptr;
}

std::string secondsText(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

std::string watchingLine(std::size_t watched, std::size_t all, bool selecting, double seconds,
                         bool hotPlug) {
    std::string line = "qorls: watching " + std::to_string(watched);
    if (selecting) line += " of " + std::to_string(all);
    line += (selecting ? all : watched) == 1 ? " device" : " devices";
    line += "; a new session every " + secondsText(seconds) + " s";
    if (hotPlug) line += ", and at once on PCI hot-plug events";
    return line + '\n';
}

// The warnings of a session that the one before did not have, so that a lasting problem is
// said once.
void writeNewWarnings(const std::vector<std::string>& warnings,
                      const std::vector<std::string>& before) {
    for (const std::string& warning : warnings)
        if (std::find(before.begin(), before.end(), warning) == before.end())
            std::cerr << "qorls: warning: " << humanText(warning) << '\n';
}

enum class eWake { session, signal, outputClosed };

// Waits until `deadline`, a signal, a hot-plug event or the reader of standard output going
// away. A pipe's writing end reports the last with POLLERR even when nothing is to be written;
// a file or terminal reports nothing until it fails.
eWake waitFor(tClock::time_point deadline, cSignalWait& signals, tMonitor* monitor) {
    for (;;) {
        const auto left = deadline - tClock::now();
        if (left <= tClock::duration::zero()) return eWake::session;
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd descriptors[3] = {{signals.descriptor(), POLLIN, 0},
                                 {STDOUT_FILENO, 0, 0},
                                 {monitor != nullptr ? monitor->descriptor() : -1, POLLIN, 0}};
        const int ready = poll(descriptors, 3, static_cast<int>(milliseconds));
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("waiting failed: ") + std::strerror(errno));
        if (ready <= 0) continue;
        if ((descriptors[0].revents & POLLIN) != 0 && signals.take() != 0) return eWake::signal;
        if ((descriptors[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return eWake::outputClosed;
        if (descriptors[2].revents != 0) {
            // POLLERR: the socket overflowed and lost events, so a session finds out what they
            // said; reading the socket clears the error.
            const bool lost = (descriptors[2].revents & POLLERR) != 0;
            if (monitor->takeEvents() || lost) return eWake::session;
        }
    }
}

class cWatch {
public:
    cWatch(const sOptions& options, const cSelection& selection)
        : mSelection(selection),
          mJson(options.output == eOutput::json),
          mSeconds(*options.watchSeconds),
          mInterval(std::chrono::duration_cast<tClock::duration>(
              std::chrono::duration<double>(mSeconds))) {}

    int run() {
        // Before the first session, so that no signal slips in between.
        cSignalWait signals;
        // A reader that went away is a write that fails with EPIPE, ending watch with status 1
        // and the reason, as any other failed write does.
        signal(SIGPIPE, SIG_IGN);
        const std::unique_ptr<tMonitor> monitor = openMonitor();
        // The first session must work: a machine that cannot open one is no machine to watch.
        mCurrent = takeSnapshot();
        writeNewWarnings(mCurrent.warnings, {});
        mWatched = mSelection.select(mCurrent.forest).devices;
        std::cerr << watchingLine(mWatched.size(), mCurrent.forest.devices().size(),
                                  mSelection.any(), mSeconds, monitor != nullptr)
                  << std::flush;
        for (;;) {
            switch (waitFor(tClock::now() + mInterval, signals, monitor.get())) {
            case eWake::signal: return 0;
            case eWake::outputClosed:
                std::cerr << "qorls: writing the output failed: its reader closed it\n";
                return 1;
            case eWake::session: break;
            }
            nextSession();
        }
    }

private:
    void nextSession() {
        std::optional<sSnapshot> next;
        try {
            next = takeSnapshot();
        } catch (const cManagerError& error) {
            // A device going away can break one session; the next one sees what stayed.
            if (error.what() != mLastFailure)
                std::cerr << "qorls: " << humanText(error.what()) << "; trying again every "
                          << secondsText(mSeconds) << " s\n";
            mLastFailure = error.what();
            return;
        }
        mLastFailure.clear();
        const std::string time = utcTimeText(std::chrono::system_clock::now());
        writeNewWarnings(next->warnings, mCurrent.warnings);
        const cDeviceForest& forest = next->forest;
        std::vector<std::size_t> watched = mSelection.select(forest).devices;
        for (const sDeviceChange& change :
             deviceChanges(mCurrent.forest, mWatched, forest, watched)) {
            const std::string line =
                mJson ? changeJson(change, mCurrent.forest, forest, time)
                            .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                      : time + " " + changeLine(change, mCurrent.forest, forest);
            writeAll(STDOUT_FILENO, line + '\n');
        }
        mCurrent = std::move(*next);
        mWatched = std::move(watched);
    }

    const cSelection& mSelection;
    const bool mJson;
    const double mSeconds;
    const tClock::duration mInterval;
    sSnapshot mCurrent{cDeviceForest(std::vector<sDevice>()), {}};
    std::vector<std::size_t> mWatched;
    std::string mLastFailure;
};

}  // namespace

int runWatch(const sOptions& options, const cSelection& selection) {
    return cWatch(options, selection).run();
}

}  // namespace qorls
