/*
 * Runs a child process with its output in two files and follows it until it is reaped. Both the
 * polling in running() and the timed loop in wait() pass the child's status to collect(), which
 * sets mEnded and loads the output. Once mEnded is set, the pid is neither signalled nor waited
 * for again. The lock probe is separate and only queries a file.
 */
#include "stressProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace zuqorStress {

cChildProcess::cChildProcess(const std::vector<std::string>& argv, const std::string& scratch,
                             const std::string& tag)
    : mOutPath(scratch + "/" + tag + ".out"), mErrPath(scratch + "/" + tag + ".err") {
    const int spawned = zuqorTest::spawnProgram(argv, "/dev/null", mOutPath, mErrPath, &mPid);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(spawned));
}

cChildProcess::~cChildProcess() {
    if (!mEnded) {
        ::kill(mPid, SIGKILL);
        int status = 0;
        while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::remove(mOutPath.c_str());
    std::remove(mErrPath.c_str());
}

void cChildProcess::collect(int status) {
    mEnded = true;
    // An exit code of 3 stays 3, while a child ended by SIGKILL (9) gives 128 + 9 = 137.
    mResult.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    mResult.out = zuqorTest::readFile(mOutPath);
    mResult.err = zuqorTest::readFile(mErrPath);
}

bool cChildProcess::running() {
    if (mEnded) return false;
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child still runs, so status is filled only when the
    // pid itself comes back.
    if (waitpid(mPid, &status, WNOHANG) == mPid) collect(status);
    return !mEnded;
}

void cChildProcess::kill(int signal) {
    if (!mEnded) ::kill(mPid, signal);
}

zuqorTest::sProgramResult cChildProcess::wait(int guardSeconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    while (running()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(mPid, SIGKILL);
            int status = 0;
            while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
            }
            collect(status);
            // Set after collect(), which has just stored the status of the SIGKILL.
            mResult.exitStatus = -1;
            mResult.err +=
                "\n(still running after " + std::to_string(guardSeconds) + " s: killed as hung)";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return mResult;
}

cLockProbe::cLockProbe(const std::string& path) {
    // Only probed, never locked: closing this descriptor drops no lock of anybody's.
    mDescriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (mDescriptor < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
}

cLockProbe::~cLockProbe() { ::close(mDescriptor); }

pid_t cLockProbe::holder() const {
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // A write lock conflicts with read and write locks alike, so either kind is reported. The zero
    // l_len extends the question to the end of the file. A failed query also gives 0.
    if (fcntl(mDescriptor, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
    return probe.l_pid;
}

}  // namespace zuqorStress
