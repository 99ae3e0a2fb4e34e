// Forks at random moments while other threads open, read and close sessions, and has every child
// use the library on its own: open a session, list and read its devices, close every session it
// inherited, and find the manager gone after the last one. A child reports through its exit
// status; an alarm ends a child that hangs, and a watchdog the whole process when a fork does not
// come back.
#ifndef ZUQOR_TESTS_STRESS_FORKROUNDS_H
#define ZUQOR_TESTS_STRESS_FORKROUNDS_H

#include "../support/managerApi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zuqorFork {

// The devices that every session of the machine holds: handle to device name.
using tDeviceNames = std::map<std::int32_t, std::string>;

// What a child found wrong, as its exit code; 0 when nothing.
enum eChildFault : int {
    kChildFine = 0,
    kInheritedSessionWrong = 10,  // the session open across the fork answers otherwise
    kOpenFailed,                  // qorManager_initialize failed in the child
    kDevicesWrong,                // its own session lists other devices
    kNamesWrong,                  // a device answers another name or bus
    kManagerGoneEarly,            // the manager went while a session was still open
    kManagerLeft,                 // the manager stayed after the last session closed
};

// What a round ended with, for a failure message; empty when the child exited with 0.
std::string describeChild(int waitStatus);

struct sForkSettings {
    long rounds = 20;
    int openers = 2;  // threads that open, list and close sessions
    int readers = 2;  // threads that read the names of sessions they keep open
};

struct sForkOutcome {
    std::vector<std::string> childFaults;  // one per failed round, as describeChild() has it
    long parentFaults = 0;                 // wrong answers on the parent's own threads
    long parentOpens = 0;                  // sessions that the parent's threads opened
};

// With a session open on the calling thread that holds `devices`: `settings.rounds` forks while
// the other threads run.
sForkOutcome forkWhileInUse(const sManagerApi& api, const tDeviceNames& devices,
                            const sForkSettings& settings);

// The devices of an open session and their names.
tDeviceNames devicesOf(const sManagerApi& api, std::int32_t session);

}  // namespace zuqorFork

#endif
