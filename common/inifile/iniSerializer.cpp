// The INI engine's serializer: the written form of a document, line by line into a line sink,
// with key lines longer than lineWidth split into numbered line keys.
#include "inifile/iniInternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {
namespace {

// " Line", four digits and " = ": what a split line adds to the name besides the piece.
constexpr std::size_t kLineKeyOverhead = 12;

// One line being assembled; it grows as needed, so no name or value is too long for it.
struct tLine {
    char* bytes;
    std::size_t size;    // allocated bytes
    std::size_t length;  // bytes in use (without the terminating NUL)
};

int append(tLine* line, const char* text, std::size_t length) {
    if (length > SIZE_MAX - line->length - 1) return kIniErrNoMemory;
    const std::size_t needed = line->length + length + 1;
    if (needed > line->size) {
        std::size_t size = line->size < 128 ? 128 : line->size;
        while (size < needed) size = size > SIZE_MAX / 2 ? needed : size * 2;
        void* grown = std::realloc(line->bytes, size);
        if (grown == nullptr) return kIniErrNoMemory;
        line->bytes = static_cast<char*>(grown);
        line->size = size;
    }
    if (length != 0) std::memcpy(line->bytes + line->length, text, length);
    line->length += length;
    line->bytes[line->length] = '\0';
    return 0;
}

int append(tLine* line, const char* text) { return append(line, text, std::strlen(text)); }

// Hands the assembled line to the sink and starts the next one.
int emit(tLine* line, tIniLineSink sink, void* context) {
    if (line->bytes == nullptr && append(line, "", 0) < 0) return kIniErrNoMemory;
    const int result = sink(context, line->bytes);
    line->length = 0;
    line->bytes[0] = '\0';
    return result < 0 ? result : 0;
}

// The key line: name " = " value, the value between double quotes for a quoted key
// ("%s%s%c%s%c" or "%s%s%s").
int writeWhole(const tIniKey* key, tLine* line, tIniLineSink sink, void* context) {
    int result = append(line, key->name);
    if (result == 0) result = append(line, " = ");
    if (result == 0 && key->quoted) result = append(line, "\"");
    if (result == 0) result = append(line, key->value);
    if (result == 0 && key->quoted) result = append(line, "\"");
    return result < 0 ? result : emit(line, sink, context);
}

// The key as numbered line keys name " LineNNNN = " piece, each piece between double quotes for
// a quoted key ("%s%s%04d%s%c%.*s%c" or "%s%s%04d%s%.*s"). Beyond piece 9999 the number simply
// takes as many digits as it needs ("%04zu"): those lines are longer than lineWidth by the extra
// digits, but nothing is cut off and the reader, which accepts any count of digits, joins them.
int writeSplit(const tIniKey* key, std::size_t pieceLength, tLine* line, tIniLineSink sink,
               void* context) {
    const std::size_t valueLength = std::strlen(key->value);
    std::size_t number = 1;
    for (std::size_t offset = 0; offset < valueLength; offset += pieceLength, ++number) {
        const std::size_t length =
            valueLength - offset < pieceLength ? valueLength - offset : pieceLength;
        char digits[32];
        std::snprintf(digits, sizeof digits, " Line%04zu = ", number);
        int result = append(line, key->name);
        if (result == 0) result = append(line, digits);
        if (result == 0 && key->quoted) result = append(line, "\"");
        if (result == 0) result = append(line, key->value + offset, length);
        if (result == 0 && key->quoted) result = append(line, "\"");
        if (result == 0) result = emit(line, sink, context);
        if (result < 0) return result;
    }
    return 0;
}

int writeKey(const tIniDoc* doc, const tIniKey* key, tLine* line, tIniLineSink sink,
             void* context) {
    if (doc->lineWidth == -1) return writeWhole(key, line, sink, context);
    const std::size_t nameLength = std::strlen(key->name);
    const std::size_t quotes = key->quoted ? 2 : 0;
    const std::size_t lineLength = nameLength + 3 + std::strlen(key->value) + quotes;
    // A negative lineWidth other than -1 makes every line too long, and leaves no room to split.
    if (doc->lineWidth >= 0 && lineLength <= static_cast<std::size_t>(doc->lineWidth)) {
        return writeWhole(key, line, sink, context);
    }
    if (doc->lineWidth < 0 ||
        static_cast<std::size_t>(doc->lineWidth) <= nameLength + kLineKeyOverhead + quotes) {
        return kIniErrCannotSplit;  // the piece length would be 0 or less
    }
    const std::size_t pieceLength =
        static_cast<std::size_t>(doc->lineWidth) - nameLength - kLineKeyOverhead - quotes;
    return writeSplit(key, pieceLength, line, sink, context);
}

}  // namespace

int serialize(const tIniDoc* doc, tIniLineSink sink, void* context) {
    tLine line = {nullptr, 0, 0};
    int result = 0;
    for (std::size_t s = 0; s < doc->sectionCount && result == 0; ++s) {
        const tIniSection* section = doc->sections[s];
        result = append(&line, "[");
        if (result == 0) result = append(&line, section->name);
        if (result == 0) result = append(&line, "]");
        if (result == 0) result = emit(&line, sink, context);
        for (std::size_t k = 0; k < section->keyCount && result == 0; ++k) {
            result = writeKey(doc, section->keys[k], &line, sink, context);
        }
        if (result == 0 && s + 1 < doc->sectionCount) result = emit(&line, sink, context);
    }
    std::free(line.bytes);
    return result;
}

}  // namespace nIniEngine
}  // namespace ZUQOR_NAMESPACE
