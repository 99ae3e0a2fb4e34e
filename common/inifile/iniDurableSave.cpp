// The durable save: the file holds either its old or its complete new content, whatever fails.
// Through a synced temporary file and a rename where the directory lets us create files and
// replace the file; else in place, after the new length has been reserved, so that a full disk
// is found before any byte of the old content is overwritten.
#include "inifile/iniInternal.h"
#include "platform/recordLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {
namespace {

void ignoreResult(int) {}

// Writes all bytes from the offset on, over partial writes and interruptions; kIniErrWrite when
// a write fails.
int writeAll(int descriptor, const char* data, std::size_t length, off_t offset) {
    while (length > 0) {
        const ssize_t written = ::pwrite(descriptor, data, length, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return kIniErrWrite;
        }
        if (written == 0) return kIniErrWrite;
        data += written;
        length -= static_cast<std::size_t>(written);
        offset += written;
    }
    return 0;
}

// The file's bytes from offset 0 on, gathered in a buffer of 64 KiB, so that a save holds no copy
// of the whole written form. It refuses to pass `limit` bytes: the saves check that limit
// against the file size limit first.
struct tFileSink {
    static constexpr std::size_t kBufferSize = 65536;
    int descriptor;
    char* buffer;
    std::size_t filled;
    std::uint64_t offset;  // of the buffer's first byte
    std::uint64_t limit;
};

int flush(tFileSink* sink) {
    const int result =
        writeAll(sink->descriptor, sink->buffer, sink->filled, static_cast<off_t>(sink->offset));
    sink->offset += sink->filled;
    sink->filled = 0;
    return result;
}

int put(tFileSink* sink, const char* bytes, std::size_t length) {
    if (length > sink->limit - sink->offset - sink->filled) return kIniErrWrite;
    while (length > 0) {
        if (sink->filled == tFileSink::kBufferSize) {
            const int result = flush(sink);
            if (result < 0) return result;
        }
        std::size_t part = tFileSink::kBufferSize - sink->filled;
        if (part > length) part = length;
        std::memcpy(sink->buffer + sink->filled, bytes, part);
        sink->filled += part;
        bytes += part;
        length -= part;
    }
    return 0;
}

// Each line followed by LF, as the stream sink of ini_save writes it.
int putLine(void* context, const char* line) {
    tFileSink* sink = static_cast<tFileSink*>(context);
    const int result = put(sink, line, std::strlen(line));
    return result < 0 ? result : put(sink, "\n", 1);
}

// Writes the written form of the document from offset 0 on, through the sink; `length` is the
// length counted before, or kUnknownLength.
int writeDocument(const tIniDoc* doc, int descriptor, std::uint64_t length) {
    tFileSink sink = {descriptor, static_cast<char*>(std::malloc(tFileSink::kBufferSize)), 0, 0,
                      length};
    if (sink.buffer == nullptr) return kIniErrNoMemory;
    int result = serialize(doc, putLine, &sink);
    if (result == 0) result = flush(&sink);
    if (result == 0 && length != kUnknownLength && sink.offset != length) result = kIniErrWrite;
    std::free(sink.buffer);
    return result;
}

// The whole written form in one malloc'd block, for the in-place rewrite: the old content is
// overwritten only once nothing but a write can fail any more.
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

int appendLine(void* context, const char* line) {
    tBytes* bytes = static_cast<tBytes*>(context);
    const std::size_t length = std::strlen(line);
    if (reserveBytes(bytes, length + 1) < 0) return kIniErrNoMemory;
    std::memcpy(bytes->data + bytes->length, line, length);
    bytes->length += length;
    bytes->data[bytes->length++] = '\n';
    return 0;
}

// Closing reports the errors of delayed writes on some file systems, so its result counts.
int closeDescriptor(int descriptor) {
    return ::close(descriptor) != 0 && errno != EINTR ? kIniErrWrite : 0;
}

// For a file we may write but whose directory we may not create files in, or that the
// directory does not let us replace. A file that grows has its room reserved first. One that
// shrinks is written with LF bytes up to its old length, so that until the cut it holds the new
// content followed by empty lines, which reading skips, and never a piece of its old end. Only a
// regular file is written, never through a link, and only when every byte offset written stays
// within the file size limit (a write beyond it would raise SIGXFSZ, even inside the old length).
int rewriteInPlace(const tIniDoc* doc, const char* path);

// Fills the temporary file, gives it the permission bits of the target (never set-id or sticky
// bits) and puts it in the target's place. The target is not touched before the rename; on
// failure the temporary file is removed. A rename that the directory refuses falls back to the
// in-place rewrite.
int replaceThroughTemporary(const tIniDoc* doc, const char* path, std::uint64_t length,
                            char* temporary, int descriptor, const struct stat* former) {
    mode_t mode = 0666;
    if (former != nullptr) {
        mode = former->st_mode & 0777;
        // Owner and group first: a change of owner may clear mode bits, which the mode below
        // sets. Only a privileged process may give the file away; otherwise it stays ours,
        // which is fine.
        ignoreResult(::fchown(descriptor, former->st_uid, former->st_gid));
    }
    int result = ::fchmod(descriptor, mode) == 0 ? 0 : kIniErrNoAccess;
    if (result == 0) result = writeDocument(doc, descriptor, length);
    if (result == 0 && ::fsync(descriptor) != 0) result = kIniErrWrite;
    const int closed = closeDescriptor(descriptor);
    if (result == 0) result = closed;
    if (result < 0) {
        ::unlink(temporary);
        return result;
    }
    if (std::rename(temporary, path) != 0) {
        const int error = errno;
        ::unlink(temporary);
        // A sticky directory refuses to replace another user's file (EPERM, or EACCES on some
        // file systems), and a file mounted over (EBUSY) cannot be replaced; it may still be
        // writable.
        if (former != nullptr && (error == EPERM || error == EACCES || error == EBUSY)) {
            return rewriteInPlace(doc, path);
        }
        return kIniErrNoAccess;
    }
    // The new content is in place now; a directory that cannot be synced does not undo that.
    syncDirectory(path);
    return 0;
}

// Room for a file that grows to `length`, taken before any byte is overwritten, so that a full
// disk fails the save while the old content is whole. The room is reserved behind the end
// without moving it: a process killed before the write leaves the old file, not the old file
// followed by zero bytes.
int reserveGrowth(int descriptor, off_t length) {
    if (::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return kIniErrWrite;
    // A file system without such reservations: reserve by growing the file.
    return ::posix_fallocate(descriptor, 0, length) == 0 ? 0 : kIniErrWrite;
}

int rewriteInPlace(const tIniDoc* doc, const char* path) {
    tBytes bytes;
    int result = serialize(doc, appendLine, &bytes);
    if (result < 0) {
        std::free(bytes.data);
        return result;
    }
    const int descriptor = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        std::free(bytes.data);
        return kIniErrOpenForWrite;
    }
    struct stat old;
    result = ::fstat(descriptor, &old) == 0 ? 0 : kIniErrWrite;
    if (result == 0 && !S_ISREG(old.st_mode)) result = kIniErrNoAccess;
    // Readers of a shared file may hold a shared lock of their open file while they read it; a
    // rewrite in place takes the exclusive one, so that no reader sees half of it. A replacement
    // by rename needs none: a reader keeps the file it opened.
    if (result == 0 && !nRecordLock::lockWithinBound(descriptor, F_OFD_SETLK, F_WRLCK)) {
        result = kIniErrWrite;
    }
    const off_t length = static_cast<off_t>(bytes.length);
    const std::size_t written =
        result == 0 && length < old.st_size ? static_cast<std::size_t>(old.st_size) : bytes.length;
    if (result == 0 && written > fileSizeLimit()) result = kIniErrWrite;
    if (result == 0 && length > old.st_size) result = reserveGrowth(descriptor, length);
    if (result == 0 && length < old.st_size) {
        const std::size_t padding = static_cast<std::size_t>(old.st_size - length);
        result = reserveBytes(&bytes, padding);
        if (result == 0) std::memset(bytes.data + bytes.length, '\n', padding);
    }
    if (result == 0) result = writeAll(descriptor, bytes.data, written, 0);
    if (result == 0 && ::ftruncate(descriptor, length) != 0) result = kIniErrWrite;
    if (result == 0 && ::fsync(descriptor) != 0) result = kIniErrWrite;
    const int closed = closeDescriptor(descriptor);
    std::free(bytes.data);
    return result < 0 ? result : closed;
}

int saveDurably(const tIniDoc* doc, const char* path) {
    // Only a regular file, or none, is replaced: nothing is written for a link (neither it nor
    // what it points to), FIFO, directory or device.
    struct stat former;
    const tTargetKind target = examineTarget(path, &former);
    if (target == kTargetOther || target == kTargetUnknown) return kIniErrNoAccess;
    // Neither way of saving writes fewer bytes than the new content.
    std::uint64_t length = 0;
    int result = checkWrittenLength(doc, &length);
    if (result < 0) return result;
    char* temporary = temporaryTemplate(path);
    if (temporary == nullptr) return kIniErrNoMemory;
    const int descriptor = ::mkostemp(temporary, O_CLOEXEC);
    result = descriptor >= 0 ? replaceThroughTemporary(doc, path, length, temporary, descriptor,
                                                       target == kTargetRegular ? &former : nullptr)
                             : rewriteInPlace(doc, path);
    std::free(temporary);
    return result;
}

// The file's bytes read through a buffer of 64 KiB and compared with the written form line by
// line, so that the comparison holds no copy of either.
struct tFileComparison {
    static constexpr std::size_t kBufferSize = 65536;
    int descriptor;
    char* buffer;
    std::size_t filled;
    std::size_t position;  // of the next byte to compare in the buffer
    bool endOfFile;
};

// A sink's result that stops the serializer at the first byte that differs.
constexpr int kContentDiffers = -1;

// Compares the bytes with the file's next ones; false when they differ, the file ends before
// them or cannot be read.
bool compareNext(tFileComparison* comparison, const char* bytes, std::size_t length) {
    while (length > 0) {
        if (comparison->position == comparison->filled) {
            if (comparison->endOfFile) return false;
            ssize_t got = 0;
            do {
                got = ::read(comparison->descriptor, comparison->buffer,
                             tFileComparison::kBufferSize);
            } while (got < 0 && errno == EINTR);
            if (got < 0) return false;
            comparison->filled = static_cast<std::size_t>(got);
            comparison->position = 0;
            comparison->endOfFile = got == 0;
            if (got == 0) return false;
        }
        std::size_t part = comparison->filled - comparison->position;
        if (part > length) part = length;
        if (std::memcmp(comparison->buffer + comparison->position, bytes, part) != 0) return false;
        comparison->position += part;
        bytes += part;
        length -= part;
    }
    return true;
}

int compareLine(void* context, const char* line) {
    tFileComparison* comparison = static_cast<tFileComparison*>(context);
    if (!compareNext(comparison, line, std::strlen(line))) return kContentDiffers;
    return compareNext(comparison, "\n", 1) ? 0 : kContentDiffers;
}

// Whether the path names a regular file that holds exactly the written form of the document.
// Anything that keeps it from telling (no such file, no access, memory short, a read error)
// counts as a difference, so that the save runs and says what is wrong.
bool holdsWrittenForm(const tIniDoc* doc, const char* path) {
    const int descriptor = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info;
    tFileComparison comparison = {descriptor, nullptr, 0, 0, false};
    bool same = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    if (same) {
        comparison.buffer = static_cast<char*>(std::malloc(tFileComparison::kBufferSize));
        same = comparison.buffer != nullptr && serialize(doc, compareLine, &comparison) == 0;
    }
    // Nothing of the file may be left over behind the written form.
    if (same && comparison.position == comparison.filled) {
        char extra = 0;
        ssize_t got = 0;
        do {
            got = ::read(descriptor, &extra, 1);
        } while (got < 0 && errno == EINTR);
        same = got == 0;
    } else {
        same = false;
    }
    std::free(comparison.buffer);
    ::close(descriptor);
    return same;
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

int ini_saveDurablyWhenChanged(tIniDoc* doc, const char* path) {
    if (path == nullptr || path[0] == '\0') return kIniErrNoFile;
    if (!holdsWrittenForm(doc, path)) {
        const int result = ini_saveDurably(doc, path);
        return result < 0 ? result : 1;
    }
    // Remembered as a save would remember it, without a write.
    char* pathCopy = copyText(path, std::strlen(path));
    if (pathCopy == nullptr) return kIniErrNoMemory;
    rememberFile(doc, pathCopy, modificationTimeOf(pathCopy));
    return 0;
}

}  // namespace ZUQOR_NAMESPACE
