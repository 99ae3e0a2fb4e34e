/*
 * Forks a child that stops itself before exec, then drives it with ptrace from one system call
 * stop to the next. Each stop is sorted into a system call, a trap or stop of the tracing itself,
 * or a signal meant for the program. The loop ends when the chosen call is entered or the program
 * is gone, and the last wait status then becomes the result. Output travels through fixed file
 * names in the scratch directory, so runs sharing one must follow each other.
 */
#include "stressTrace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace zuqorStress {
namespace {

pid_t waitForChange(pid_t pid, int& status) {
    pid_t changed;
    while ((changed = waitpid(pid, &status, __WALL)) < 0 && errno == EINTR) {
    }
    return changed;
}

// In the child: output into the files, then stop for the tracer and become the program.
[[noreturn]] void becomeTraced(std::vector<char*>& arguments, const std::string& out,
                               const std::string& err) {
    const int input = open("/dev/null", O_RDONLY);
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failure here exits before the stop below, so the parent's first wait sees an exit instead
    // of a stop and throws.
    if (input < 0 || output < 0 || errors < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
        dup2(errors, 2) < 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
        _exit(126);
    // Holds the child until the parent has set its trace options; the exec and all that follows
    // then run under them.
    raise(SIGSTOP);
    execv(arguments[0], arguments.data());
    _exit(127);
}

}  // namespace

sTracedRun runUntilSystemCall(const std::vector<std::string>& argv, const std::string& scratch,
                              const std::vector<long>& calls, int occurrence, long secondArgument) {
    const std::string out = scratch + "/traced.out", err = scratch + "/traced.err";
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) becomeTraced(arguments, out, err);

    sTracedRun run;
    int status = 0;
    // TRACESYSGOOD marks system call stops with the bit 0x80, which tells them from a real
    // SIGTRAP. EXITKILL ends the child if the tracer dies, and TRACEEXEC turns the trap after exec
    // into an event stop.
    if (waitForChange(child, status) != child || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, child, nullptr,
               PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC) != 0) {
        kill(child, SIGKILL);
        waitForChange(child, status);
        throw std::runtime_error("cannot trace the program");
    }
    int seen = 0;
    int pending = 0;  // a signal for the program, handed on when it goes on
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(long{pending})) != 0)
            break;
        pending = 0;
        if (waitForChange(child, status) != child || WIFEXITED(status) || WIFSIGNALED(status))
            break;
        if (!WIFSTOPPED(status)) continue;
        const int signal = WSTOPSIG(status);
        if (signal == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info = {};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info),
                       &info) <= 0)
                continue;
            const long number = static_cast<long>(info.entry.nr);
            const long second = static_cast<long>(info.entry.args[1]);
            // A call stops the child on entry and again on exit, and only the entry counts. The
            // increment stands last so that only matching calls advance it: with occurrence 2 the
            // first match leaves seen at 1 and the program goes on, the second makes it 2 and
            // kills.
            if (info.op == PTRACE_SYSCALL_INFO_ENTRY &&
                std::find(calls.begin(), calls.end(), number) != calls.end() &&
                (secondArgument == -1 || second == secondArgument) && ++seen == occurrence) {
                // Stopped on entry: the call has not happened, and never will.
                kill(child, SIGKILL);
                run.killed = true;
                // Other stops may still be reported before the death, so waiting goes on until the
                // status is a final one.
                while (waitForChange(child, status) == child && !WIFEXITED(status) &&
                       !WIFSIGNALED(status)) {
                }
                break;
            }
        } else if (signal != SIGTRAP && signal != SIGSTOP) {
            pending = signal;
        }
    }
    run.result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.result.out = zuqorTest::readFile(out);
    run.result.err = zuqorTest::readFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

}  // namespace zuqorStress
