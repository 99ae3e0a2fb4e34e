// The files that a program names to the kernel, as strace writes them down: every opening,
// creating, changing, removing and executing system call of the program and its children.
#ifndef ZUQOR_TESTS_SANDBOX_FILETRACE_H
#define ZUQOR_TESTS_SANDBOX_FILETRACE_H

#include <string>
#include <vector>

namespace sandboxTest {

struct sTracedFile {
    std::string call;  // "openat", "rename", ...
    std::string path;  // as the program passed it
    bool relative = false;  // to the working directory or to a directory already opened
};

// The command that runs `argv` under `strace`, writing the trace of those calls into
// `traceFile`.
std::vector<std::string> tracedCommand(const std::string& strace, const std::string& traceFile,
                                       const std::vector<std::string>& argv);

// Every path of the trace's calls, in order; of execve only the program, not its arguments.
std::vector<sTracedFile> tracedFiles(const std::string& trace);

}  // namespace sandboxTest

#endif
