// The INI engine's reading side: the line source over a C library stream (a read buffer of 2084
// bytes, the line end rules), the byte order mark rule and ini_load.
#include "inifile/iniInternal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {
namespace {

constexpr std::size_t kReadBufferSize = 2084;

struct tStreamSource {
    std::FILE* stream;
    unsigned char buffer[kReadBufferSize];
    std::size_t position;  // next byte of buffer to hand out
    std::size_t filled;    // bytes in buffer
    bool exhausted;        // the stream has reported its end
    // The byte that ended the previous line while the next line has not yet begun, else -1. A
    // line that starts with a different end-of-line byte starts with the second half of a pair.
    int pairEnd;
    bool inLine;  // bytes of the current line were handed out in an earlier call
    long lineNumber;
};

bool isLineEnd(unsigned char byte) { return byte == '\n' || byte == '\r' || byte == '\0'; }

// Refills the read buffer; 1 when bytes are there, 0 at the end of the stream, kIniErrRead on
// a stream error.
int refill(tStreamSource* source) {
    if (source->exhausted) return 0;
    source->position = 0;
    source->filled = std::fread(source->buffer, 1, kReadBufferSize, source->stream);
    if (source->filled < kReadBufferSize) {
        if (std::ferror(source->stream)) return kIniErrRead;
        source->exhausted = true;
    }
    return source->filled != 0 ? 1 : 0;
}

int readFromStream(void* context, char* buffer, std::size_t freeLength, bool* endOfFile,
                   bool* lineComplete, long* lineNumber) {
    tStreamSource* source = static_cast<tStreamSource*>(context);
    *endOfFile = false;
    *lineComplete = false;
    std::size_t stored = 0;
    // At most INT_MAX bytes per call, so that the count fits the result; the parser then simply
    // calls again for the rest of the line.
    while (stored + 1 < freeLength && stored < static_cast<std::size_t>(INT_MAX)) {
        if (source->position == source->filled) {
            const int refilled = refill(source);
            if (refilled < 0) return refilled;
            if (refilled == 0) {
                *endOfFile = true;
                if (stored != 0 || source->inLine) {
                    *lineComplete = true;  // a last line without a line end
                    ++source->lineNumber;
                }
                break;
            }
        }
        const unsigned char byte = source->buffer[source->position++];
        if (source->pairEnd >= 0) {
            const int previous = source->pairEnd;
            source->pairEnd = -1;
            if (isLineEnd(byte) && byte != previous) continue;  // CR LF or LF CR (or with NUL)
        }
        if (isLineEnd(byte)) {
            source->pairEnd = byte;
            source->inLine = false;
            *lineComplete = true;
            ++source->lineNumber;
            break;
        }
        buffer[stored++] = static_cast<char>(byte);
    }
    buffer[stored] = '\0';
    if (!*lineComplete && stored != 0) source->inLine = true;
    *lineNumber = source->lineNumber + (*lineComplete ? 0 : 1);
    return static_cast<int>(stored);
}

// Reads up to four bytes and applies the byte order mark rule: *start is where the content
// begins (0, or 3 behind a UTF-8 mark); kIniErrWideEncoding for a UTF-16 or UTF-32 mark,
// kIniErrRead on a stream error. The bytes stay in head, *count of them.
int readByteOrderMark(std::FILE* stream, unsigned char head[4], std::size_t* count,
                      std::size_t* start) {
    *count = std::fread(head, 1, 4, stream);
    if (*count < 4 && std::ferror(stream)) return kIniErrRead;
    // FF FE 00 00 and 00 00 FE FF are UTF-32, FF FE and FE FF UTF-16 (FF FE covers both).
    if (*count >= 2 &&
        ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
        return kIniErrWideEncoding;
    }
    if (*count == 4 && head[0] == 0x00 && head[1] == 0x00 && head[2] == 0xFE && head[3] == 0xFF) {
        return kIniErrWideEncoding;
    }
    *start = *count >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF ? 3 : 0;
    return 0;
}

// The size of the buffer that the C library gives a stream of such a file by itself.
std::size_t streamBufferSize(const struct stat* info) {
    if (info->st_blksize > 0 && info->st_blksize < BUFSIZ) {
        return static_cast<std::size_t>(info->st_blksize);
    }
    return BUFSIZ;
}

}  // namespace
}  // namespace nIniEngine

using namespace nIniEngine;

int ini_load(tIniDoc* doc, const char* path) {
    if (path == nullptr || path[0] == '\0') return kIniErrNoFile;
    // Taken before anything changes, so that remembering the path cannot fail afterwards (and
    // the path may be the document's own).
    char* pathCopy = copyText(path, std::strlen(path));
    if (pathCopy == nullptr) return kIniErrNoMemory;

    // Without blocking, so that a FIFO is refused at once instead of waiting for a writer; the
    // flag does not change how a regular file reads.
    const int descriptor =
        ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (doc->noSymbolicLink ? O_NOFOLLOW : 0));
    if (descriptor < 0) {
        const int error = errno;
        struct stat info;
        std::free(pathCopy);
        if (error == ELOOP && doc->noSymbolicLink) return kIniErrOpenForRead;
        return ::stat(path, &info) == 0 ? kIniErrOpenForRead : kIniErrNoFile;
    }
    // One status read tells a regular file from the rest and gives the modification time and the
    // size of the stream's buffer, which the source then provides, so that the stream does not
    // read the status again for a buffer of its own.
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        std::free(pathCopy);
        return kIniErrRead;
    }
    std::FILE* stream = ::fdopen(descriptor, "rb");
    if (stream == nullptr) {
        ::close(descriptor);
        std::free(pathCopy);
        return kIniErrOpenForRead;
    }
    const std::int64_t modificationTime = static_cast<std::int64_t>(info.st_mtime);
    const std::size_t bufferSize = streamBufferSize(&info);
    // The source is large (its read buffer); it lives on the heap like every engine buffer. A
    // shortage is reported only where the content would be read, as before.
    tStreamSource* source =
        bufferSize <= SIZE_MAX - sizeof(tStreamSource)
            ? static_cast<tStreamSource*>(std::malloc(sizeof(tStreamSource) + bufferSize))
            : nullptr;
    if (source != nullptr) {
        std::setvbuf(stream, reinterpret_cast<char*>(source + 1), _IOFBF, bufferSize);
    }

    // The bytes after the mark are handed to the parser from head instead of being read again.
    unsigned char head[4];
    std::size_t count = 0;
    std::size_t start = 0;
    int result = readByteOrderMark(stream, head, &count, &start);
    if (result == 0) {
        clearSections(doc);
        if (source == nullptr) {
            result = kIniErrNoMemory;
        } else {
            source->stream = stream;
            source->position = 0;
            source->filled = count - start;
            std::memcpy(source->buffer, head + start, source->filled);
            // Fewer than four bytes: the stream has reported its end already.
            source->exhausted = count < sizeof head;
            source->pairEnd = -1;
            source->inLine = false;
            source->lineNumber = 0;
            result = parseLines(doc, readFromStream, source);
        }
    }
    std::fclose(stream);
    std::free(source);  // after the stream, whose buffer it holds
    if (result < 0) {
        std::free(pathCopy);
        return result;
    }
    rememberFile(doc, pathCopy, modificationTime);
    return 0;
}

}  // namespace ZUQOR_NAMESPACE
