// Running a piece of a test as an ordinary user, for what the state files let such a user do.
#ifndef ZUQOR_TESTS_SUPPORT_ORDINARYUSER_H
#define ZUQOR_TESTS_SUPPORT_ORDINARYUSER_H

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <exception>
#include <functional>

namespace zuqorTest {

// The ordinary user that tests run as when the suite runs as root.
constexpr uid_t kOrdinaryUser = 65534;

// Runs `body` in a forked process, as kOrdinaryUser when this process is root, and gives its exit
// status: body's result, 124 when it threw (its message on standard error), 126 when the user
// cannot be taken, 128 + N when signal N ended it, -1 when the child could not be started or
// waited for. A body that hangs is ended by an alarm after a minute. A working directory that
// the user cannot reach (a build tree below a home directory) is left for "/", so that a body
// may enter another and come back. What the body runs or loads must lie where the user can
// reach it: see reachableCopy.h.
inline int runAsOrdinaryUser(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kOrdinaryUser) != 0 ||
                               setuid(kOrdinaryUser) != 0)) {
            _exit(126);
        }
        char working[PATH_MAX];
        if ((getcwd(working, sizeof working) == nullptr || access(working, X_OK) != 0) &&
            chdir("/") != 0) {
            _exit(126);
        }
        // Nothing may leave the body: the child would go on as a second test program.
        try {
            _exit(body());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        } catch (...) {
        }
        _exit(124);
    }
    int status = 0;
    if (child == -1 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zuqorTest

#endif
