/*
 * Reads an input in two steps on one descriptor. Its first two bytes go to the caller's bound
 * function, which answers with the kind of input and its size limit, and the rest is then read up
 * to that limit. Standard input may be a pipe that cannot be rewound, so the bytes already taken
 * stay in the buffer as the front of the result. Model files take the same path with a fixed
 * bound.
 */
#include "inputFiles.h"

#include "boundedRead.h"
#include "cDescriptionError.h"
#include "cUsageError.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace qorsim {
namespace {

constexpr std::size_t kStartBytes = 2;

class cInputFile {
public:
    explicit cInputFile(const std::string& source)
        : mFd(source == "-" ? STDIN_FILENO : open(source.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (mFd < 0) throw cUsageError("cannot read " + source + ": " + std::strerror(errno));
    }
    ~cInputFile() {
        // Standard input belongs to the process and stays open.
        if (mFd != STDIN_FILENO) close(mFd);
    }
    // A copy would close the same descriptor a second time.
    cInputFile(const cInputFile&) = delete;
    cInputFile& operator=(const cInputFile&) = delete;
    int fd() const { return mFd; }

private:
    int mFd;
};

// The first bytes of the input, fewer only when it ends before.
void readStart(int fd, std::string& bytes) {
    char start[kStartBytes];
    std::size_t got = 0;
    // A pipe may hand over a single byte at a time, so one read() is not enough to fill both.
    while (got < kStartBytes) {
        const ssize_t done = read(fd, start + got, kStartBytes - got);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) throw std::runtime_error(std::strerror(errno));
        if (done == 0) break;
        got += static_cast<std::size_t>(done);
    }
    bytes.assign(start, got);
}

sInputBound modelFileBound(const std::string&) { return {kMostInputBytes, "model file"}; }

}  // namespace

std::string readInput(const std::string& source, tInputBound bound) {
    const std::string name = source == "-" ? "standard input" : source;
    const cInputFile input(source);
    std::string bytes;
    // Declared outside the try block because the message about an oversized input needs it
    // afterwards.
    sInputBound limit{};
    bool whole = false;
    try {
        readStart(input.fd(), bytes);
        limit = bound(bytes);
        whole = readUpTo(input.fd(), limit.bytes, bytes);
    } catch (const std::runtime_error& error) {
        throw cUsageError("cannot read " + name + ": " + error.what());
    }
    if (!whole)
        throw cDescriptionError(
            name, "more than " + mebibytes(limit.bytes) + ", which no " + limit.kind + " holds");
    return bytes;
}

std::vector<sNamedFile> readModelFiles(const std::string& directory) {
    std::error_code error;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        // A file named just ".ini" has no extension in std::filesystem terms and is passed over.
        if (entry.path().extension() == ".ini" && entry.is_regular_file())
            paths.push_back(entry.path());
    }
    if (error) throw cUsageError("cannot list " + directory + ": " + error.message());
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(paths.begin(), paths.end());
    std::vector<sNamedFile> files;
    for (const auto& path : paths)
        files.push_back({path.filename().string(), readInput(path.string(), modelFileBound)});
    return files;
}

}  // namespace qorsim
