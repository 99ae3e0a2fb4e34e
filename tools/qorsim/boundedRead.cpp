/*
 * Reads a descriptor into a string under a limit: readUpTo() turns away a regular file by its size
 * alone, and leaves everything else to the counting loop of readPastLimit().
 */
#include "boundedRead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qorsim {
namespace {

// Room left below the limit.
std::size_t room(std::size_t limit, const std::string& bytes) {
    // The min() keeps the unsigned subtraction from wrapping when `bytes` is already longer than
    // the limit.
    return limit - std::min(limit, bytes.size());
}

}  // namespace

bool readPastLimit(int fd, std::size_t limit, std::string& bytes) {
    char buffer[65536];
    while (bytes.size() <= limit) {
        // At least 1, since the loop runs only while size <= limit; a read of 0 therefore means
        // the end.
        const std::size_t wanted = std::min(sizeof buffer, limit + 1 - bytes.size());
        const ssize_t got = read(fd, buffer, wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error(std::strerror(errno));
        if (got == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return false;
}

bool readUpTo(int fd, std::size_t limit, std::string& bytes) {
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        // Only what lies after the current offset counts.
        if (at >= 0 && info.st_size > at &&
            static_cast<std::size_t>(info.st_size - at) > room(limit, bytes))
            return false;
    }
    return readPastLimit(fd, limit, bytes);
}

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace qorsim
