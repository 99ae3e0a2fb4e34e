/*
 * Delivers one finished text to standard output, through an open descriptor or as a new file put
 * in place of an old one. writeOutput() chooses: without a path it uses standard output, otherwise
 * outputPlaceOf() gives either a descriptor, which writeThrough() writes to and closes, or a path
 * for replace(). The ways share writeEverything(), which returns the error number instead of
 * throwing, so that its callers can close and remove what they hold before fail() turns the number
 * into a cOutputError.
 */
#include "outputFile.h"

#include "outputPlace.h"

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

// 0, or the error that stopped the writing.
int writeEverything(int descriptor, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        // A write may take only part of the text: if 4096 of 10000 bytes went out, the next call
        // starts at byte 4096 with 5904 left.
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// Into the open device, FIFO or file; a device that takes no more (/dev/full) says so at the
// write or at the close.
void writeThrough(const std::string& text, int descriptor, const std::string& shown) {
    const int error = writeEverything(descriptor, text);
    // The descriptor is closed even after a failed write, and the write's error is the one
    // reported. EINTR from close() is no failure, since Linux has released the descriptor by then.
    const int closed = close(descriptor) == 0 ? 0 : errno;
    if (error != 0 || (closed != 0 && closed != EINTR))
        fail("writing " + shown + " failed", error != 0 ? error : closed);
}

// A new file beside `path`, renamed over it once it is whole and durable.
void replace(const std::string& text, const std::string& path, const std::string& shown) {
    // mkostemp() overwrites the X characters in place, so it needs a writable buffer with its own
    // terminator. Keeping the directory of `path` keeps rename() within one file system.
    std::vector<char> temporary(path.begin(), path.end());
    const std::string suffix = ".XXXXXX";
    temporary.insert(temporary.end(), suffix.begin(), suffix.end());
    temporary.push_back('\0');
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) fail("cannot write beside " + shown, errno);
    try {
        // mkostemp() creates the file with mode 0600, which other users could not read; fchmod()
        // is not subject to the umask.
        if (fchmod(descriptor, 0644) != 0) fail("cannot set the mode of " + shown, errno);
        if (const int error = writeEverything(descriptor, text))
            fail("writing " + shown + " failed", error);
        // The data must be on disk before the rename, or a crash could leave the final name on an
        // incomplete file.
        if (fsync(descriptor) != 0) fail("writing " + shown + " failed", errno);
    } catch (const cOutputError& error) {
        close(descriptor);
        unlink(temporary.data());
        throw cOutputError(std::string(error.what()) + " (" + path + " is left as it was)");
    }
    if (close(descriptor) != 0) {
        // errno is saved first because unlink() may change it.
        const int error = errno;
        unlink(temporary.data());
        fail("writing " + shown + " failed", error);
    }
    if (rename(temporary.data(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.data());
        fail("cannot replace " + shown, error);
    }
}

}  // namespace

void writeAll(int descriptor, const std::string& text) {
    if (const int error = writeEverything(descriptor, text))
        fail("writing the output failed", error);
}

std::optional<std::string> outputFileOf(const std::string& argument) {
    // A file that is really called "-" can still be named as "./-".
    if (argument == "-") return std::nullopt;
    return argument;
}

void writeOutput(const std::string& text, const std::optional<std::string>& path) {
    if (!path) {
        writeAll(STDOUT_FILENO, text);
        return;
    }
    const sOutputPlace place = outputPlaceOf(*path);
    // Zero is a valid descriptor, so only a negative value means that a file is to be replaced.
    if (place.descriptor >= 0)
        writeThrough(text, place.descriptor, place.shown);
    else
        replace(text, place.replaced, place.shown);
}

}  // namespace qorls
