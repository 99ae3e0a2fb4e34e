/*
 * Turns a capture archive into a directory on disk: the compressed bytes are read up to a limit,
 * planned in memory as a whole, and only then written. replayCapture() joins the two steps and
 * removes the directory if the second fails; a caller that uses the steps singly must do so
 * itself. The directory stays until removeReplay() is called.
 */
#include "replayCapture.h"

#include "boundedRead.h"
#include "captureArchive.h"
#include "registrationSetAside.h"
#include "sandboxWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace qorsim {
namespace {

namespace fs = std::filesystem;

// The compressed archive, which is smaller than what it unpacks to (at most kMostArchiveBytes).
std::string readArchive(const std::string& archive) {
    const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + archive + ": " + std::strerror(errno));
    std::string bytes;
    bool whole = false;
    try {
        whole = readUpTo(fd, kMostArchiveBytes, bytes);
    } catch (const std::runtime_error& error) {
        // The descriptor is a plain int that nothing else closes, so it is closed before the error
        // goes on with the archive's name in front.
        close(fd);
        throw std::runtime_error("cannot read " + archive + ": " + error.what());
    }
    close(fd);
    if (!whole)
        throw std::runtime_error(archive + ": more than " + mebibytes(kMostArchiveBytes) +
                                 ", which no capture archive holds");
    return bytes;
}

std::string temporaryParent() {
    const char* directory = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return directory != nullptr && *directory != '\0' ? directory : "/tmp";
}

}  // namespace

bool isCaptureArchive(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char start[2];
    const ssize_t got = read(fd, start, sizeof start);
    close(fd);
    // A file of one byte, an empty one or a failed read (-1) ends here as false, before `start` is
    // looked at.
    return got == 2 && looksGzipped(std::string(start, 2));
}

std::string replayCapture(const std::string& archive, const std::string& pluginPath) {
    const std::string directory = makeReplayDirectory();
    try {
        unpackCapture(archive, pluginPath, directory);
    } catch (...) {
        // The result is ignored, so that the caller gets the error that stopped the unpacking.
        removeReplay(directory);
        throw;
    }
    return directory;
}

std::string makeReplayDirectory() {
    std::string directory = temporaryParent() + "/zuqorCaptureXXXXXX";
    // mkdtemp() replaces the six X in place, hence the pointer to the string's own characters.
    if (mkdtemp(&directory[0]) == nullptr)
        throw std::runtime_error("cannot make a directory in " + temporaryParent() + ": " +
                                 std::strerror(errno));
    std::error_code error;
    const fs::path absolute = fs::absolute(directory, error);
    // With TMPDIR "t" and the working directory /w the result lies below /w/t. If that lookup
    // fails, the path stays as it was made.
    if (!error) directory = absolute.lexically_normal().string();
    return directory;
}

void unpackCapture(const std::string& archive, const std::string& pluginPath,
                   const std::string& directory) {
    const std::string compressed = readArchive(archive);
    sSandboxPlan plan;
    try {
        plan = planOfCaptureArchive(compressed, pluginPath);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(archive + ": " + error.what());
    }
    // Nothing here checks that the directory is new or empty; makeReplayDirectory() provides one
    // that is. The messages follow the writing, so a failed write prints none.
    writeSandbox(directory, plan);
    for (const sSetAside& entry : plan.setAside) {
        if (isOwnRegistrationPlace(entry)) continue;
        std::cerr << program_invocation_short_name << ": " << archive << ": "
                  << setAsideMessage(entry) << "\n";
    }
}

bool removeReplay(const std::string& directory) {
    std::error_code error;
    // The error_code form reports through the result instead of a filesystem_error; a directory
    // that is already gone counts as removed.
    fs::remove_all(directory, error);
    return !error;
}

std::string sandboxPciPluginOf(const std::string& executablePath) {
    // Works on the text alone: /b/sandbox/bin/x gives /b/sandbox/bin/../lib/libzuqorpci.so, then
    // /b/sandbox/lib/libzuqorpci.so. The result is absolute only if the argument is.
    return (fs::path(executablePath).parent_path() / ".." / "lib" / "libzuqorpci.so")
        .lexically_normal()
        .string();
}

}  // namespace qorsim
