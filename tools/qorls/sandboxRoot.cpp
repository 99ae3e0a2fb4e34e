#include "sandboxRoot.h"

#include "cChildWait.h"
#include "replayCapture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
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

// The replayed capture, removed however qorls leaves this scope.
class cReplay {
public:
    cReplay() : mDirectory(qorsim::makeReplayDirectory()) {}
    ~cReplay() { remove(); }
    cReplay(const cReplay&) = delete;
    cReplay& operator=(const cReplay&) = delete;

    const std::string& directory() const { return mDirectory; }
    // True when everything went.
    bool remove() {
        if (mRemoved) return true;
        mRemoved = qorsim::removeReplay(mDirectory);
        return mRemoved;
    }

private:
    std::string mDirectory;
    bool mRemoved = false;
};

bool exitedWithZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// One child process unpacks the archive, another lists it from inside, while this one waits to
// remove it. SIGHUP, SIGINT or SIGTERM that comes during the listing is handed to it, and qorls
// ends as the listing did; one that comes at any other moment ends the unpacking, and qorls ends
// by it. Either way, only after the directory is gone.
int listCapture(const std::string& archive, const std::string& program, char** argv,
                const std::string& startedIn) {
    cChildWait children;
    cReplay replay;
    int ending = children.takePending();
    bool unpacked = false;
    int listing = 0;
    if (ending == 0) {
        const pid_t unpacking = children.start([&] {
            qorsim::unpackCapture(archive, qorsim::sandboxPciPluginOf(program), replay.directory());
            return 0;
        });
        const cChildWait::sEnd end = children.wait(unpacking);
        ending = end.signal != 0 ? end.signal : children.takePending();
        unpacked = exitedWithZero(end.status);
        if (ending == 0 && WIFSIGNALED(end.status))
            std::cerr << "qorls: unpacking " << archive << " ended by signal "
                      << WTERMSIG(end.status) << "\n";
    }
    if (ending == 0 && unpacked) {
        const pid_t lister = children.start([&]() -> int {
            if (chdir(replay.directory().c_str()) == 0 &&
                setenv(kStartedIn, startedIn.c_str(), 1) == 0)
                execv(program.c_str(), argv);
            throw std::runtime_error(failure("cannot list the replayed capture"));
        });
        listing = children.wait(lister).status;
    }
    const bool removed = replay.remove();
    if (ending == 0) ending = children.takePending();
    if (!removed)
        std::cerr << "qorls: cannot remove the replayed capture at " << replay.directory() << "\n";
    if (ending != 0) cChildWait::endBy(ending);
    if (!removed || !unpacked) return 1;
    if (WIFSIGNALED(listing)) {
        if (cChildWait::isEnding(WTERMSIG(listing))) cChildWait::endBy(WTERMSIG(listing));
        return 128 + WTERMSIG(listing);
    }
    return WEXITSTATUS(listing);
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
    if (qorsim::isCaptureArchive(*options.root))
        return listCapture(*options.root, program, argv, here);
    if (chdir(options.root->c_str()) != 0)
        throw std::runtime_error(failure("cannot list the sandbox at " + *options.root));
    setenv(kStartedIn, here.c_str(), 1);
    execv(program.c_str(), argv);
    throw std::runtime_error(failure("cannot start again in the sandbox at " + *options.root));
}

}  // namespace qorls
