// The INI engine's parser: pulls lines from a line source, classifies each by the file format
// (comment, section header, key line, ignored) into the document, and joins the line keys at the
// end of the file.
#include "inifile/iniInternal.h"

#include <cstdlib>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {
namespace {

constexpr std::size_t kInitialBufferSize = 256;

// Lines beyond the last that a key keeps are numbered with it.
std::uint32_t lineOf(long number) {
    if (number < 0) return 0;
    return number > static_cast<long>(kIniLastLine) ? kIniLastLine
                                                    : static_cast<std::uint32_t>(number);
}

// The parser's three buffers, always of the same size: the line and NUL-terminated copies of a
// section name and a key name taken from it (each part fits in the size of the line).
struct tParserBuffers {
    char* line;
    char* section;
    char* key;
    std::size_t size;
};

int allocateBuffers(tParserBuffers* buffers) {
    buffers->size = kInitialBufferSize;
    buffers->line = static_cast<char*>(std::malloc(kInitialBufferSize));
    buffers->section = static_cast<char*>(std::malloc(kInitialBufferSize));
    buffers->key = static_cast<char*>(std::malloc(kInitialBufferSize));
    if (buffers->line == nullptr || buffers->section == nullptr || buffers->key == nullptr) {
        return kIniErrNoMemory;
    }
    return 0;
}

void releaseBuffers(tParserBuffers* buffers) {
    std::free(buffers->line);
    std::free(buffers->section);
    std::free(buffers->key);
}

bool growBuffer(char** buffer, std::size_t size) {
    void* grown = std::realloc(*buffer, size);
    if (grown == nullptr) return false;
    *buffer = static_cast<char*>(grown);
    return true;
}

// Doubles the buffers together; the line keeps its bytes. The size changes only when all of
// them have grown (a buffer that grew before a failure is merely larger than needed).
int doubleBuffers(tParserBuffers* buffers) {
    if (buffers->size > SIZE_MAX / 2) return kIniErrNoMemory;
    const std::size_t size = buffers->size * 2;
    if (!growBuffer(&buffers->line, size) || !growBuffer(&buffers->section, size) ||
        !growBuffer(&buffers->key, size)) {
        return kIniErrNoMemory;
    }
    buffers->size = size;
    return 0;
}

// Copies the range into the buffer, which is at least as large as the line, and terminates it.
void copyPart(char* buffer, const char* begin, const char* end) {
    const std::size_t length = static_cast<std::size_t>(end - begin);
    std::memcpy(buffer, begin, length);
    buffer[length] = '\0';
}

// "[" name "]" ...: makes the named section current, appending it when it is new. A header
// without "]" or with an empty name is ignored (the current section stays).
int readHeader(tIniDoc* doc, tParserBuffers* buffers, const char* p, const char* end,
               std::uint32_t line, tIniSection** current) {
    ++p;  // the "["
    while (p < end && isBlank(*p)) ++p;
    const char* close =
        static_cast<const char*>(std::memchr(p, ']', static_cast<std::size_t>(end - p)));
    if (close == nullptr) return 0;
    const char* nameEnd = close;
    trimRange(&p, &nameEnd);
    if (p == nameEnd) return 0;
    copyPart(buffers->section, p, nameEnd);
    tIniSection* section = findSection(doc, buffers->section);
    if (section == nullptr) {
        section = newSection(p, static_cast<std::size_t>(nameEnd - p));
        if (section == nullptr) return kIniErrNoMemory;
        section->line = line;
        if (appendSection(doc, section) < 0) {
            freeSection(section);
            return kIniErrNoMemory;
        }
        doc->lastSection = section;
    }
    *current = section;
    return 0;
}

// name "=" value: replaces the value of the key of that name in the current section or appends
// a new key. Lines without "=", without a name, with an empty value or before the first section
// are ignored.
int readKeyLine(tIniDoc* doc, tParserBuffers* buffers, const char* p, const char* end,
                std::uint32_t line, tIniSection* current) {
    const char* equals =
        static_cast<const char*>(std::memchr(p, '=', static_cast<std::size_t>(end - p)));
    if (equals == nullptr) return 0;
    const char* nameBegin = p;
    const char* nameEnd = equals;
    trimRange(&nameBegin, &nameEnd);
    const char* valueBegin = equals + 1;
    const char* valueEnd = end;
    trimRange(&valueBegin, &valueEnd);
    if (nameBegin == nameEnd || valueBegin == valueEnd || current == nullptr) return 0;

    // The outer pair of double quotes is removed after trimming; white space inside stays.
    bool quoted = false;
    if (valueEnd - valueBegin >= 2 && *valueBegin == '"' && valueEnd[-1] == '"') {
        ++valueBegin;
        --valueEnd;
        quoted = true;
    }
    copyPart(buffers->key, nameBegin, nameEnd);
    const std::size_t valueLength = static_cast<std::size_t>(valueEnd - valueBegin);
    if (tIniKey* existing = findKey(doc, current, buffers->key, nullptr)) {
        if (replaceValue(existing, valueBegin, valueLength) < 0) return kIniErrNoMemory;
        existing->quoted = quoted;
        existing->line = line;
        return 0;
    }
    tIniKey* key = newCarvedKey(doc, buffers->key, static_cast<std::size_t>(nameEnd - nameBegin),
                                valueBegin, valueLength, quoted);
    if (key == nullptr) return kIniErrNoMemory;
    key->line = line;
    if (appendKey(doc, current, key) < 0) {
        freeKey(key);
        return kIniErrNoMemory;
    }
    return 0;
}

// Classifies one complete line (no line end, no NUL inside) by the file format.
int readLine(tIniDoc* doc, tParserBuffers* buffers, std::size_t length, long lineNumber,
             tIniSection** current) {
    const std::uint32_t line = lineOf(lineNumber);
    const char* p = buffers->line;
    const char* end = p + length;
    while (p < end && isBlank(*p)) ++p;
    if (p == end || *p == ';') return 0;
    if (*p == '[') return readHeader(doc, buffers, p, end, line, current);
    return readKeyLine(doc, buffers, p, end, line, *current);
}

// Whether a bare key line would not carry the value back: the reader drops an empty value, trims
// outer white space and takes an outer pair of double quotes off. Only a joined value can be
// such a bare one; between quotes it comes back exactly.
bool needsQuotes(const char* value) {
    const std::size_t length = std::strlen(value);
    if (length == 0 || isBlank(value[0]) || isBlank(value[length - 1])) return true;
    return length >= 2 && value[0] == '"' && value[length - 1] == '"';
}

// Moves the value, quote flag and line of the key into the earlier one of its name; kIniErrNoMemory
// (both unchanged) or 0.
int takeValue(tIniKey* earlier, tIniKey* key) {
    if (key->ownValue) {
        if (earlier->ownValue) std::free(earlier->value);
        earlier->value = key->value;
        earlier->ownValue = true;
        key->ownValue = false;
    } else if (replaceValue(earlier, key->value, std::strlen(key->value)) < 0) {
        return kIniErrNoMemory;
    }
    earlier->quoted = key->quoted;
    earlier->line = key->line;
    return 0;
}

// A joined key may take the name of another key of its section. As for a repeated key line, the
// first position keeps the value and quote flag of the last one, so that the section holds each
// name once and a saved file reads back as it was read. The keys kept so far are looked up as
// the parser looks up key lines (through the key index once there are enough of them). On a
// memory shortage the keys not yet looked at stay behind the kept ones and kIniErrNoMemory is
// returned.
int mergeRepeatedNames(const tIniDoc* doc, tIniSection* section) {
    tIniKey** keys = section->keys;
    const std::size_t count = section->keyCount;
    dropKeyIndex(section);
    section->keyCount = 0;
    for (std::size_t read = 0; read < count; ++read) {
        tIniKey* key = keys[read];
        tIniKey* earlier = findKey(doc, section, key->name, nullptr);
        if (earlier == nullptr) {
            keys[section->keyCount++] = key;
            keyIndexAppended(doc, section, key);
            continue;
        }
        if (takeValue(earlier, key) < 0) {
            std::memmove(keys + section->keyCount, keys + read, (count - read) * sizeof *keys);
            section->keyCount += count - read;
            dropKeyIndex(section);
            return kIniErrNoMemory;
        }
        freeKey(key);
    }
    return 0;
}

}  // namespace

int parseLines(tIniDoc* doc, tIniLineSource source, void* context) {
    tParserBuffers buffers;
    int result = allocateBuffers(&buffers);
    tIniSection* current = nullptr;
    std::size_t used = 0;  // bytes of the current line in the line buffer
    while (result == 0) {
        bool endOfFile = false;
        bool lineComplete = false;
        long lineNumber = 0;
        const int stored = source(context, buffers.line + used, buffers.size - used, &endOfFile,
                                  &lineComplete, &lineNumber);
        if (stored < 0) {
            result = stored;
            break;
        }
        used += static_cast<std::size_t>(stored);
        if (lineComplete || endOfFile) {
            result = readLine(doc, &buffers, used, lineNumber, &current);
            used = 0;
            if (endOfFile) break;
        } else if (used + 1 >= buffers.size) {
            result = doubleBuffers(&buffers);  // the line did not fit; it goes on in the next call
        }
    }
    releaseBuffers(&buffers);
    if (result == 0) result = joinLineKeys(doc);
    return result;
}

int joinLineKeys(tIniDoc* doc) {
    for (std::size_t s = 0; s < doc->sectionCount; ++s) {
        tIniSection* section = doc->sections[s];
        tIniKey** keys = section->keys;
        // The keys are compacted in one pass: read walks the old order, kept counts the keys that
        // stay, so that a section with many runs costs linear time.
        std::size_t kept = 0;
        std::size_t read = 0;
        bool joined = false;
        while (read < section->keyCount) {
            tIniKey* first = keys[read];
            std::size_t baseLength = 0;
            bool numberIsOne = false;
            if (!splitLineKeyName(first->name, &baseLength, &numberIsOne) || !numberIsOne) {
                keys[kept++] = keys[read++];
                continue;
            }
            // The run: the key numbered 1 and every directly following line key numbered
            // otherwise; neither the order of the numbers nor the base names are checked.
            std::size_t total = std::strlen(first->value);
            std::size_t behind = read + 1;
            for (; behind < section->keyCount; ++behind) {
                bool nextIsOne = false;
                if (!splitLineKeyName(keys[behind]->name, nullptr, &nextIsOne) || nextIsOne) {
                    break;
                }
                total += std::strlen(keys[behind]->value);
            }
            char* value = static_cast<char*>(std::malloc(total + 1));
            if (value == nullptr) {
                // Close the gap so that the section stays whole, then give up.
                std::memmove(keys + kept, keys + read, (section->keyCount - read) * sizeof *keys);
                section->keyCount = kept + (section->keyCount - read);
                return kIniErrNoMemory;
            }
            if (!joined) dropKeyIndex(section);  // its keys change names and go
            std::size_t offset = 0;
            for (std::size_t k = read; k < behind; ++k) {
                const std::size_t length = std::strlen(keys[k]->value);
                std::memcpy(value + offset, keys[k]->value, length);
                offset += length;
                if (k != read) freeKey(keys[k]);
            }
            value[offset] = '\0';
            // The base name is stored trimmed like every name, in place of the longer one; it
            // keeps at least its first byte, which is not blank, because stored names are
            // trimmed and " Line" begins with one.
            const char* nameBegin = first->name;
            const char* nameEnd = first->name + baseLength;
            trimRange(&nameBegin, &nameEnd);
            const std::size_t nameLength = static_cast<std::size_t>(nameEnd - nameBegin);
            std::memmove(first->name, nameBegin, nameLength);
            first->name[nameLength] = '\0';
            if (first->ownValue) std::free(first->value);
            first->value = value;
            first->ownValue = true;
            // The quote flag stays the first key's, unless only quotes carry the value back.
            if (needsQuotes(value)) first->quoted = true;
            keys[kept++] = first;
            read = behind;
            joined = true;
        }
        section->keyCount = kept;
        if (joined) {
            const int merged = mergeRepeatedNames(doc, section);
            if (merged < 0) return merged;
        }
    }
    return 0;
}

}  // namespace nIniEngine
}  // namespace ZUQOR_NAMESPACE
