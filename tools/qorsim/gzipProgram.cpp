/*
 * Compresses and decompresses byte strings by running gzip, found through PATH, as a child
 * process. The input is a complete in-memory file, so the parent never has to feed the child while
 * draining its output. Compression collects the output in a second such file and reads it after
 * the child has exited. Decompression reads a pipe while the child runs, so that it can stop an
 * output that grows past the limit.
 */
#include "gzipProgram.h"

#include "cDescriptionError.h"
#include "sandboxWriter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace qorsim {
namespace {

// Owns one descriptor and closes it on every way out, exceptions included. Copying is deleted
// because two owners would close the same number twice.
class cDescriptor {
public:
    explicit cDescriptor(int fd = -1) : mFd(fd) {}
    ~cDescriptor() { reset(); }
    cDescriptor(const cDescriptor&) = delete;
    cDescriptor& operator=(const cDescriptor&) = delete;
    int get() const { return mFd; }
    void reset() {
        if (mFd >= 0) close(mFd);
        mFd = -1;
    }

private:
    int mFd;
};

[[noreturn]] void failToRun(const std::string& what, int error) {
    throw cWriteError("cannot run gzip (" + what + "): " + std::strerror(error));
}

// A file in memory holding `bytes`, at its start, as gzip's standard input.
int memoryFile(const std::string& bytes) {
    const int fd = memfd_create("qorsim-gzip", MFD_CLOEXEC);
    if (fd < 0) failToRun("memfd_create", errno);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // Saved before close(), which may change errno. A write that returns 0 sets no errno,
            // so it is reported as EIO.
            const int error = wrote < 0 ? errno : EIO;
            close(fd);
            failToRun("write", error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    // The child shares this offset, which the writes left at the end; without the rewind gzip
    // would find no input.
    if (lseek(fd, 0, SEEK_SET) != 0) {
        const int error = errno;
        close(fd);
        failToRun("lseek", error);
    }
    return fd;
}

// Starts gzip with `options`, reading `input` and writing `output`; its messages are dropped,
// since the caller says what failed.
pid_t startGzip(const std::vector<const char*>& options, int input, int output) {
    std::vector<char*> argv{const_cast<char*>("gzip")};
    for (const char* option : options) argv.push_back(const_cast<char*>(option));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The descriptors passed in are close-on-exec, but their duplicates on 0 and 1 are not, so
    // those stay open in gzip.
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int error = posix_spawnp(&child, "gzip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) failToRun("posix_spawnp", error);
    return child;
}

// True when the child exited with status 0.
bool succeeded(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A child ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string gzipped(const std::string& bytes) {
    const cDescriptor input(memoryFile(bytes));
    const cDescriptor output(memoryFile(""));
    if (!succeeded(startGzip({"-n", "-c"}, input.get(), output.get())))
        throw cWriteError("gzip could not compress the archive");
    // From the start, wherever gzip left the offset that it shares with `output`.
    std::string compressed;
    char buffer[65536];
    for (;;) {
        // The bytes collected so far give the next offset: after a first read of 65536 bytes, the
        // second starts at 65536.
        const ssize_t got =
            pread(output.get(), buffer, sizeof buffer, static_cast<off_t>(compressed.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failToRun("pread", errno);
        if (got == 0) return compressed;
        compressed.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string gunzip(const std::string& compressed, std::size_t limit) {
    const cDescriptor input(memoryFile(compressed));
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) failToRun("pipe", errno);
    cDescriptor reading(ends[0]);
    cDescriptor writing(ends[1]);
    const pid_t child = startGzip({"-d", "-c"}, input.get(), writing.get());
    // While the parent holds a write end, the pipe never reports end of file, and the loop below
    // would hang once gzip is done.
    writing.reset();
    std::string bytes;
    char buffer[65536];
    bool tooLarge = false;
    for (;;) {
        const ssize_t got = read(reading.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Tested before appending, so `bytes` never exceeds `limit`; an output of exactly `limit`
        // bytes is accepted.
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            tooLarge = true;
            kill(child, SIGKILL);
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    // Closed before the wait: after a failed read, a gzip still writing then gets an error instead
    // of blocking on a full pipe.
    reading.reset();
    const bool ok = succeeded(child);
    // Tested ahead of `ok`, because a killed child also counts as failed and would be reported as
    // damaged data.
    if (tooLarge)
        throw cDescriptionError("", "it unpacks to more than " + std::to_string(limit >> 20) +
                                        " MiB, which no capture holds");
    if (!ok) throw cDescriptionError("", "gzip could not decompress it: no gzip data, or damaged");
    return bytes;
}

}  // namespace qorsim
