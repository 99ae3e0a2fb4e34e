#include "outputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qorls {
namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw cOutputError(what + ": " + std::strerror(error));
}

}  // namespace

void writeAll(int descriptor, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) fail("writing the output failed", errno);
        written += static_cast<std::size_t>(count);
    }
}

void writeOutput(const std::string& text, const std::optional<std::string>& path) {
    if (!path) {
        writeAll(STDOUT_FILENO, text);
        return;
    }
    std::vector<char> temporary(path->begin(), path->end());
    const std::string suffix = ".XXXXXX";
    temporary.insert(temporary.end(), suffix.begin(), suffix.end());
    temporary.push_back('\0');
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) fail("cannot write beside " + *path, errno);
    try {
        if (fchmod(descriptor, 0644) != 0) fail("cannot set the mode of " + *path, errno);
        writeAll(descriptor, text);
        if (fsync(descriptor) != 0) fail("writing " + *path + " failed", errno);
    } catch (const cOutputError& error) {
        close(descriptor);
        unlink(temporary.data());
        throw cOutputError(std::string(error.what()) + " (" + *path + " is left as it was)");
    }
    if (close(descriptor) != 0) {
        const int error = errno;
        unlink(temporary.data());
        fail("writing " + *path + " failed", error);
    }
    if (rename(temporary.data(), path->c_str()) != 0) {
        const int error = errno;
        unlink(temporary.data());
        fail("cannot replace " + *path, error);
    }
}

}  // namespace qorls
