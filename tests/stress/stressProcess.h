// Child processes that a test starts, watches and may kill, and a look at who holds the lock of
// the names file.
#ifndef ZUQOR_TESTS_STRESS_STRESSPROCESS_H
#define ZUQOR_TESTS_STRESS_STRESSPROCESS_H

#include "../support/qorsimSandbox.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace zuqorStress {

// Started at construction with its output in two files of `scratch` named after `tag`; a child
// that has not been waited for is killed and reaped at destruction.
class cChildProcess {
public:
    cChildProcess(const std::vector<std::string>& argv, const std::string& scratch,
                  const std::string& tag);  // throws std::runtime_error
    ~cChildProcess();
    cChildProcess(const cChildProcess&) = delete;
    cChildProcess& operator=(const cChildProcess&) = delete;

    pid_t pid() const { return mPid; }
    // True until the child has ended (it is reaped then, and its result kept).
    bool running();
    void kill(int signal);
    // Waits for the end. A child that is still running after `guardSeconds` is taken for hung:
    // it is killed and its result says so in `err`, with exit status -1.
    zuqorTest::sProgramResult wait(int guardSeconds = 120);

private:
    void collect(int status);

    pid_t mPid = -1;
    bool mEnded = false;
    zuqorTest::sProgramResult mResult;
    std::string mOutPath, mErrPath;
};

// Probes the write lock of a file, as another process would see it, without ever taking it.
class cLockProbe {
public:
    explicit cLockProbe(const std::string& path);  // throws std::runtime_error
    ~cLockProbe();
    cLockProbe(const cLockProbe&) = delete;
    cLockProbe& operator=(const cLockProbe&) = delete;

    // The process that holds a lock on the file, or 0.
    pid_t holder() const;

private:
    int mDescriptor = -1;
};

}  // namespace zuqorStress

#endif
