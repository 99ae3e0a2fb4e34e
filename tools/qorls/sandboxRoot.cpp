#include "sandboxRoot.h"

#include "replayCapture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qorls {
namespace {

// The sandbox libraries take their working directory as the machine's root when they are
// loaded, which is before main: so qorls starts once more inside the root, telling that start
// where the first one began.
constexpr char kStartedIn[] = "ZUQOR_QORLS_STARTED_IN";

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string currentDirectory() {
    char path[PATH_MAX];
    if (getcwd(path, sizeof path) == nullptr) throw std::runtime_error(failure("getcwd"));
    return path;
}

std::string thisProgram() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0) throw std::runtime_error(failure("cannot find this program"));
    return std::string(path, static_cast<std::size_t>(length));
}

volatile sig_atomic_t gChild = 0;

// The replay waits for the listing to end so that it can remove the sandbox: a signal meant
// for qorls goes on to the listing instead of ending the wait.
void forwardSignal(int signal) {
    if (gChild > 0) kill(gChild, signal);
}

int listReplay(const std::string& replay, const std::string& program, char** argv,
               const std::string& startedIn) {
    struct sigaction forward = {};
    forward.sa_handler = forwardSignal;
    sigemptyset(&forward.sa_mask);
    struct sigaction previousInterrupt = {}, previousTerminate = {};
    sigaction(SIGINT, &forward, &previousInterrupt);
    sigaction(SIGTERM, &forward, &previousTerminate);
    sigset_t signals, previousMask;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, &previousMask);

    const pid_t child = fork();
    if (child == 0) {
        // exec sets caught signals back to their defaults; the mask it keeps.
        sigprocmask(SIG_SETMASK, &previousMask, nullptr);
        if (chdir(replay.c_str()) == 0 && setenv(kStartedIn, startedIn.c_str(), 1) == 0)
            execv(program.c_str(), argv);
        const std::string message = "qorls: " + failure("cannot list the replayed capture") + "\n";
        ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
        (void)ignored;
        _exit(1);
    }
    const int forkError = errno;
    gChild = child;
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    gChild = 0;
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    const bool removed = qorsim::removeReplay(replay);
    if (child < 0) {
        errno = forkError;
        throw std::runtime_error(failure("cannot start qorls for the replayed capture"));
    }
    if (!removed) throw std::runtime_error("cannot remove the replayed capture at " + replay);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace

std::optional<int> enterSandboxRoot(sOptions& options, char** argv) {
    if (!options.root) return std::nullopt;
    if (const char* startedIn = std::getenv(kStartedIn)) {
        if (options.outputFile && options.outputFile->front() != '/')
            options.outputFile = std::string(startedIn) + "/" + *options.outputFile;
        unsetenv(kStartedIn);
        return std::nullopt;
    }
    const std::string here = currentDirectory();
    const std::string program = thisProgram();
    if (qorsim::isCaptureArchive(*options.root)) {
        const std::string replay =
            qorsim::replayCapture(*options.root, qorsim::sandboxPciPluginOf(program));
        return listReplay(replay, program, argv, here);
    }
    if (chdir(options.root->c_str()) != 0)
        throw std::runtime_error(failure("cannot list the sandbox at " + *options.root));
    setenv(kStartedIn, here.c_str(), 1);
    execv(program.c_str(), argv);
    throw std::runtime_error(failure("cannot start again in the sandbox at " + *options.root));
}

}  // namespace qorls
