// The INI engine's writing side: the line sink over a C library stream, the direct save, the safe
// save through a temporary file and a rename, and change detection.
#include "inifile/iniInternal.h"

#include <fcntl.h>
#include <sys/resource.h>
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

// Takes a result that does not matter where the C library insists that it be used.
void ignoreResult(int) {}

// Each line followed by LF; a short write is kIniErrWrite.
int writeToStream(void* context, const char* line) {
    std::FILE* stream = static_cast<std::FILE*>(context);
    const std::size_t length = std::strlen(line);
    if (std::fwrite(line, 1, length, stream) != length) return kIniErrWrite;
    if (std::fputc('\n', stream) == EOF) return kIniErrWrite;
    return 0;
}

// Serializes the document into the stream and flushes it; a failed flush is kIniErrWrite.
int writeDocument(const tIniDoc* doc, std::FILE* stream) {
    const int result = serialize(doc, writeToStream, stream);
    if (result < 0) return result;
    return std::fflush(stream) != 0 ? kIniErrWrite : 0;
}

// Flushes, fsyncs and closes a stream whose content has been written and flushed already.
void finishStream(std::FILE* stream) {
    std::fflush(stream);
    ::fsync(fileno(stream));
    std::fclose(stream);
}

// Counts the bytes of each line and its LF.
int countLine(void* context, const char* line) {
    *static_cast<std::uint64_t*>(context) += std::strlen(line) + 1;
    return 0;
}

int saveDirectly(const tIniDoc* doc, const char* path) {
    struct stat info;
    if (examineTarget(path, &info) == kTargetOther) return kIniErrOpenForWrite;
    // Opened without following a link or waiting for a FIFO's reader, and cut only once it is
    // known to be a regular file.
    const int descriptor =
        ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) return kIniErrOpenForWrite;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return kIniErrOpenForWrite;
    }
    if (::ftruncate(descriptor, 0) != 0) {
        ::close(descriptor);
        return kIniErrOpenForWrite;
    }
    std::FILE* stream = ::fdopen(descriptor, "wb");
    if (stream == nullptr) {
        ::close(descriptor);
        std::remove(path);
        return kIniErrOpenForWrite;
    }
    std::uint64_t length = 0;
    int result = checkWrittenLength(doc, &length);
    if (result == 0) result = writeDocument(doc, stream);
    if (result < 0) {
        std::fclose(stream);
        std::remove(path);
        return result;
    }
    finishStream(stream);
    return 0;
}

// Step 1 of the safe save: the target, a regular file, can be opened for update, or, when it
// does not exist, be created (and is deleted again).
int checkAccess(const char* path, bool exists) {
    if (exists) {
        const int descriptor = ::open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) return kIniErrNoAccess;
        struct stat info;
        const bool regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
        ::close(descriptor);
        return regular ? 0 : kIniErrNoAccess;
    }
    const int descriptor =
        ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) return kIniErrNoAccess;
    ::close(descriptor);
    ::unlink(path);
    return 0;
}

int saveSafely(const tIniDoc* doc, const char* path) {
    struct stat former;
    const tTargetKind target = examineTarget(path, &former);
    if (target == kTargetOther) return kIniErrNoAccess;
    int result = checkAccess(path, target == kTargetRegular);
    if (result < 0) return result;
    std::uint64_t length = 0;
    result = checkWrittenLength(doc, &length);
    if (result < 0) return result;

    char* temporary = temporaryTemplate(path);
    if (temporary == nullptr) return kIniErrNoMemory;
    // mkstemp's completion of the name; mkostemp only adds close-on-exec to the descriptor.
    const int descriptor = ::mkostemp(temporary, O_CLOEXEC);
    if (descriptor < 0) {
        std::free(temporary);
        return kIniErrTemporary;
    }
    // The target's owner and group where we may give them, then its permission bits only
    // (0777 of its mode: never a set-id or sticky bit).
    if (target == kTargetRegular) ignoreResult(::fchown(descriptor, former.st_uid, former.st_gid));
    ignoreResult(::fchmod(descriptor, target == kTargetRegular ? former.st_mode & 0777 : 0644));
    std::FILE* stream = ::fdopen(descriptor, "wb");
    result = stream == nullptr ? kIniErrOpenForWrite : writeDocument(doc, stream);
    if (result < 0) {
        if (stream != nullptr) {
            std::fclose(stream);
        } else {
            ::close(descriptor);
        }
        ::unlink(temporary);
        std::free(temporary);
        return result;
    }
    finishStream(stream);

    if (std::rename(temporary, path) != 0) {
        ::unlink(temporary);
        std::free(temporary);
        return kIniErrNoAccess;
    }
    std::free(temporary);
    syncDirectory(path);
    return 0;
}

}  // namespace

// The length of the directory part of the path, including its last "/" (0 when it has none).
std::size_t directoryLength(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

// The mkstemp template "%s%sini$$.%sXXXXXX" of "", the directory part and "TMP", built at the
// size it needs; null when memory is short.
char* temporaryTemplate(const char* path) {
    static const char kName[] = "ini$$.TMPXXXXXX";
    const std::size_t directory = directoryLength(path);
    char* name = static_cast<char*>(std::malloc(directory + sizeof kName));
    if (name == nullptr) return nullptr;
    std::memcpy(name, path, directory);
    std::memcpy(name + directory, kName, sizeof kName);
    return name;
}

int writtenLength(const tIniDoc* doc, std::uint64_t* length) {
    *length = 0;
    return serialize(doc, countLine, length);
}

tTargetKind examineTarget(const char* path, struct stat* info) {
    if (::lstat(path, info) != 0) return errno == ENOENT ? kTargetMissing : kTargetUnknown;
    return S_ISREG(info->st_mode) ? kTargetRegular : kTargetOther;
}

std::uint64_t fileSizeLimit() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kNoFileSizeLimit;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

int checkWrittenLength(const tIniDoc* doc, std::uint64_t* length) {
    *length = kUnknownLength;
    const std::uint64_t limit = fileSizeLimit();
    if (limit == kNoFileSizeLimit) return 0;
    const int result = writtenLength(doc, length);
    if (result < 0) return result;
    return *length > limit ? kIniErrWrite : 0;
}

// Makes the rename durable: fsync of the target's directory. Beyond the save's own
// steps; its result does not matter for the save.
void syncDirectory(const char* path) {
    const std::size_t length = directoryLength(path);
    char* directory = length == 0 ? copyText(".", 1) : copyText(path, length);
    if (directory == nullptr) return;
    const int descriptor = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::free(directory);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace nIniEngine

using namespace nIniEngine;

int ini_save(tIniDoc* doc, const char* path) {
    if (path == nullptr || path[0] == '\0') return kIniErrNoFile;
    // Taken before anything is written, so that remembering the path cannot fail afterwards (and
    // the path may be the document's own).
    char* pathCopy = copyText(path, std::strlen(path));
    if (pathCopy == nullptr) return kIniErrNoMemory;
    const int result = doc->safeSave ? saveSafely(doc, path) : saveDirectly(doc, path);
    if (result < 0) {
        std::free(pathCopy);
        return result;
    }
    const std::int64_t modificationTime = modificationTimeOf(pathCopy);
    rememberFile(doc, pathCopy, modificationTime);
    return 0;
}

int ini_isModified(const tIniDoc* doc) {
    if (doc->path == nullptr || doc->path[0] == '\0') return kIniErrNoPath;
    struct stat info;
    if (::stat(doc->path, &info) != 0) return kIniErrNoFile;
    return static_cast<std::int64_t>(info.st_mtime) != doc->modificationTime ? 1 : 0;
}

}  // namespace ZUQOR_NAMESPACE
