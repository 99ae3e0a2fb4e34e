// A kill at an exact moment: a program runs under ptrace and is killed with SIGKILL when it
// enters a chosen system call, before the kernel carries it out.
#ifndef ZUQOR_TESTS_STRESS_STRESSTRACE_H
#define ZUQOR_TESTS_STRESS_STRESSTRACE_H

#include "../support/qorsimSandbox.h"

#include <string>
#include <vector>

namespace zuqorStress {

struct sTracedRun {
    bool killed = false;  // the call was reached and the program killed on entering it
    zuqorTest::sProgramResult result;
};

// Runs `argv` (its output in files of `scratch`) and kills it on entering the `occurrence`-th
// call (counted from 1) of any of the system call numbers `calls` whose second argument is
// `secondArgument` (any, when it is -1). A program that never gets there runs to its end.
// Throws std::runtime_error when tracing is not possible.
sTracedRun runUntilSystemCall(const std::vector<std::string>& argv, const std::string& scratch,
                              const std::vector<long>& calls, int occurrence,
                              long secondArgument = -1);

}  // namespace zuqorStress

#endif
