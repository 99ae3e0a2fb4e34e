// The manager's mutexes in the child of a fork: made anew there, they can be taken whichever
// thread of the parent held them.
#include "cRecursiveMutex.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace ZUQOR_NAMESPACE;

namespace {

enum class eHolder { kNobody, kOtherThread, kForkingThreadTwice };

// Forks while `holder` holds the mutex; the child makes it anew, gives back what the forking
// thread held, then takes and gives it once more. An alarm ends a child that hangs.
void forkWhileHeld(eHolder holder) {
    cRecursiveMutex mutex;
    nZUPEMO000::tStatus status;
    mutex.create(&status);
    ASSERT_TRUE(mutex.valid());

    std::atomic<int> step{0};
    std::thread other;
    if (holder == eHolder::kOtherThread) {
        other = std::thread([&] {
            mutex.lock();
            step.store(1);
            while (step.load() != 2) std::this_thread::yield();
            mutex.unlock();
        });
        while (step.load() != 1) std::this_thread::yield();
    }
    const int ownHolds = holder == eHolder::kForkingThreadTwice ? 2 : 0;
    for (int k = 0; k < ownHolds; ++k) mutex.lock();

    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        nZUPEMO000::tStatus childStatus;
        if (!mutex.reviveInChild(&childStatus) || childStatus.isError()) _exit(1);
        for (int k = 0; k < ownHolds; ++k) mutex.unlock();
        mutex.lock();
        mutex.unlock();
        _exit(0);
    }
    for (int k = 0; k < ownHolds; ++k) mutex.unlock();
    step.store(2);
    if (other.joinable()) other.join();
    ASSERT_GT(child, 0);
    int waitStatus = 0;
    ASSERT_EQ(waitpid(child, &waitStatus, 0), child);
    EXPECT_TRUE(WIFEXITED(waitStatus)) << "killed by signal " << WTERMSIG(waitStatus);
    EXPECT_EQ(WEXITSTATUS(waitStatus), 0);
}

TEST(RecursiveMutex, AChildTakesTheMutexWhoeverHeldItAtTheFork) {
    for (eHolder holder : {eHolder::kNobody, eHolder::kOtherThread, eHolder::kForkingThreadTwice}) {
        SCOPED_TRACE(static_cast<int>(holder));
        forkWhileHeld(holder);
    }
}

}  // namespace
