// The one scratch directory of a fuzz process: memory-backed where the machine has /dev/shm, since
// every input writes and removes files in it, and removed with everything in it at exit.
#ifndef ZUQOR_FUZZ_SCRATCHDIRECTORY_H
#define ZUQOR_FUZZ_SCRATCHDIRECTORY_H

#include "../tests/support/temporaryDirectory.h"

#include <string>

// Made on the first call, <parent>/<name>XXXXXX; later calls return the same path whatever their
// `name`. Throws std::runtime_error when no directory can be made, which ends the run.
inline const std::string& scratchDirectory(const char* name) {
    static const zuqorTest::cTemporaryDirectory directory(name, {"/dev/shm", "/tmp"});
    return directory.path();
}

#endif
