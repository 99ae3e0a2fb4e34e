// The durable save: the file holds either its old or its complete new content, whatever fails.
// Through a synced temporary file and a rename where the directory lets us create files; else in
// place, after the new length has been reserved, so that a full disk is found before any byte of
// the old content is overwritten.
#include "inifile/iniInternal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {
namespace {

void ignoreResult(int) {}

// The written form of the whole document, in one malloc'd block.
struct tBytes {
    char* data = nullptr;
    std::size_t length = 0;
    std::size_t capacity = 0;
};

int reserveBytes(tBytes* bytes, std::size_t more) {
    if (bytes->capacity - bytes->length >= more) return 0;
    std::size_t capacity = bytes->capacity == 0 ? 4096 : bytes->capacity;
    while (capacity - bytes->length < more) {
        if (capacity > static_cast<std::size_t>(-1) / 2) return kIniErrNoMemory;
        capacity *= 2;
    }
    char* grown = static_cast<char*>(std::realloc(bytes->data, capacity));
    if (grown == nullptr) return kIniErrNoMemory;
    bytes->data = grown;
    bytes->capacity = capacity;
    return 0;
}

// Each line followed by LF, as the stream sink of ini_save writes it.
int appendLine(void* context, const char* line) {
    tBytes* bytes = static_cast<tBytes*>(context);
    const std::size_t length = std::strlen(line);
    if (reserveBytes(bytes, length + 1) < 0) return kIniErrNoMemory;
    std::memcpy(bytes->data + bytes->length, line, length);
    bytes->length += length;
    bytes->data[bytes->length++] = '\n';
    return 0;
}

// Writes all bytes at the descriptor's position (offset < 0) or from the offset on, over partial
// writes and interruptions; kIniErrWrite when a write fails.
int writeAll(int descriptor, const char* data, std::size_t length, off_t offset) {
    while (length > 0) {
        const ssize_t written = offset < 0 ? ::write(descriptor, data, length)
                                           : ::pwrite(descriptor, data, length, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return kIniErrWrite;
        }
        if (written == 0) return kIniErrWrite;
        data += written;
        length -= static_cast<std::size_t>(written);
        if (offset >= 0) offset += written;
    }
    return 0;
}

// Closing reports the errors of delayed writes on some file systems, so its result counts.
int closeDescriptor(int descriptor) {
    return ::close(descriptor) != 0 && errno != EINTR ? kIniErrWrite : 0;
}

// Fills the temporary file, gives it the target's permissions and puts it in the target's place.
// The target is not touched before the rename; on failure the temporary file is removed.
int replaceThroughTemporary(const char* path, const tBytes& bytes, char* temporary,
                            int descriptor) {
    struct stat former;
    mode_t mode = 0666;
    int result = 0;
    if (::stat(path, &former) == 0) {
        mode = former.st_mode & 07777;
        // Owner and group first: a change of owner may clear the set-id bits, which the mode
        // below restores. Only a privileged process may give the file away; otherwise it stays
        // ours, which is fine.
        ignoreResult(::fchown(descriptor, former.st_uid, former.st_gid));
    } else if (errno != ENOENT) {
        result = kIniErrNoAccess;
    }
    if (result == 0 && ::fchmod(descriptor, mode) != 0) result = kIniErrNoAccess;
    if (result == 0) result = writeAll(descriptor, bytes.data, bytes.length, -1);
    if (result == 0 && ::fsync(descriptor) != 0) result = kIniErrWrite;
    const int closed = closeDescriptor(descriptor);
    if (result == 0) result = closed;
    if (result == 0 && std::rename(temporary, path) != 0) result = kIniErrNoAccess;
    if (result < 0) {
        ::unlink(temporary);
        return result;
    }
    // The new content is in place now; a directory that cannot be synced does not undo that.
    syncDirectory(path);
    return 0;
}

// Room for a file that grows to `length`, taken before any byte is overwritten, so that a full
// disk or a size limit fails the save while the old content is whole. The room is reserved
// behind the end without moving it: a process killed before the write leaves the old file, not
// the old file followed by zero bytes. That reservation does not meet the size limit, which is
// therefore checked here.
int reserveGrowth(int descriptor, off_t length) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(length) > limit.rlim_cur) {
        return kIniErrWrite;
    }
    if (::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return kIniErrWrite;
    // A file system without such reservations: reserve by growing the file.
    return ::posix_fallocate(descriptor, 0, length) == 0 ? 0 : kIniErrWrite;
}

// For a file we may write but whose directory we may not create files in. A file that grows has
// its room reserved first. One that shrinks is written with LF bytes up to its old length, so
// that until the cut it holds the new content followed by empty lines, which reading skips, and
// never a piece of its old end.
int rewriteInPlace(const char* path, tBytes* bytes) {
    const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return kIniErrOpenForWrite;
    struct stat old;
    int result = ::fstat(descriptor, &old) == 0 ? 0 : kIniErrWrite;
    const off_t length = static_cast<off_t>(bytes->length);
    if (result == 0 && length > old.st_size) result = reserveGrowth(descriptor, length);
    if (result == 0 && length < old.st_size) {
        const std::size_t padding = static_cast<std::size_t>(old.st_size - length);
        result = reserveBytes(bytes, padding);
        if (result == 0) std::memset(bytes->data + bytes->length, '\n', padding);
    }
    const std::size_t written =
        length < old.st_size ? static_cast<std::size_t>(old.st_size) : bytes->length;
    if (result == 0) result = writeAll(descriptor, bytes->data, written, 0);
    if (result == 0 && ::ftruncate(descriptor, length) != 0) result = kIniErrWrite;
    if (result == 0 && ::fsync(descriptor) != 0) result = kIniErrWrite;
    const int closed = closeDescriptor(descriptor);
    return result < 0 ? result : closed;
}

int saveDurably(const tIniDoc* doc, const char* path) {
    tBytes bytes;
    int result = serialize(doc, appendLine, &bytes);
    if (result == 0) {
        char* temporary = temporaryTemplate(path);
        if (temporary == nullptr) {
            result = kIniErrNoMemory;
        } else {
            const int descriptor = ::mkostemp(temporary, O_CLOEXEC);
            result = descriptor >= 0 ? replaceThroughTemporary(path, bytes, temporary, descriptor)
                                     : rewriteInPlace(path, &bytes);
            std::free(temporary);
        }
    }
    std::free(bytes.data);
    return result;
}

// A name that mkostemp made from the template of temporaryTemplate: its fixed part and six
// letters or digits.
bool isTemporaryName(const char* name) {
    static const char kFixed[] = "ini$$.TMP";
    constexpr std::size_t kFixedLength = sizeof kFixed - 1;
    if (std::strncmp(name, kFixed, kFixedLength) != 0 || std::strlen(name) != kFixedLength + 6) {
        return false;
    }
    for (const char* p = name + kFixedLength; *p != '\0'; ++p) {
        const bool letterOrDigit =
            (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9');
        if (!letterOrDigit) return false;
    }
    return true;
}

}  // namespace
}  // namespace nIniEngine

using namespace nIniEngine;

int ini_removeTemporaries(const char* path) {
    if (path == nullptr || path[0] == '\0') return kIniErrNoFile;
    const std::size_t length = directoryLength(path);
    char* directory = length == 0 ? copyText(".", 1) : copyText(path, length);
    if (directory == nullptr) return kIniErrNoMemory;
    DIR* listing = ::opendir(directory);
    std::free(directory);
    if (listing == nullptr) return kIniErrNoFile;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (isTemporaryName(entry->d_name) && ::unlinkat(::dirfd(listing), entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(listing);
    return removed;
}

int ini_saveDurably(tIniDoc* doc, const char* path) {
    if (path == nullptr || path[0] == '\0') return kIniErrNoFile;
    // Taken first, since the path may be the document's own.
    char* pathCopy = copyText(path, std::strlen(path));
    if (pathCopy == nullptr) return kIniErrNoMemory;
    const int result = saveDurably(doc, path);
    if (result < 0) {
        std::free(pathCopy);
        return result;
    }
    rememberFile(doc, pathCopy, modificationTimeOf(pathCopy));
    return 0;
}

}  // namespace ZUQOR_NAMESPACE
