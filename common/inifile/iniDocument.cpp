// The INI engine's document: creation, destruction and settings, and the text, key, section and
// array helpers that the other parts of the engine share.
#include "inifile/iniInternal.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {

// The cast is needed because isspace is undefined for negative values, which bytes above 0x7F are
// where char is signed.
bool isBlank(char byte) { return std::isspace(static_cast<unsigned char>(byte)) != 0; }

// The caller owns the copy and releases it with free. The text needs no NUL of its own; a length
// of SIZE_MAX is refused because length + 1 would wrap to 0.
char* copyText(const char* text, std::size_t length) {
    if (length == SIZE_MAX) return nullptr;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    if (length != 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Moves only the two pointers, never the text. A range of nothing but blanks ends up empty, with
// both pointers at the old end.
void trimRange(const char** begin, const char** end) {
    while (*begin < *end && isBlank(**begin)) ++*begin;
    while (*end > *begin && isBlank((*end)[-1])) --*end;
}

}  // namespace nIniEngine

// A block that carved keys are cut from, front to back.
struct tIniKeyBlock {
    tIniKeyBlock* next;  // the block filled before
    std::size_t used;
    std::size_t size;  // of bytes
    alignas(tIniKey) unsigned char bytes[];
};

namespace nIniEngine {
namespace {

// Blocks of 64 KiB in all; a key of more than a quarter of that is malloc'd on its own, so that
// the end of a block left unused stays small against what the block holds.
constexpr std::size_t kKeyBlockSize = 65536 - 64;
// That is 16368 bytes, far less than a fresh block offers, so carve needs no check that a new
// block is large enough.
constexpr std::size_t kLargestCarvedKey = kKeyBlockSize / 4;

// The size of a key of these texts, 0 when it would not fit the address space.
std::size_t keySize(std::size_t nameLength, std::size_t valueLength) {
    // Both texts lie in the key's own memory: a name of 3 bytes and a value of 5 take 10 bytes
    // from name on.
    const std::size_t fixed = offsetof(tIniKey, name) + 2;  // and the two NULs
    // The second subtraction cannot wrap, because it is reached only once the name is known to
    // fit.
    if (nameLength > SIZE_MAX - fixed || valueLength > SIZE_MAX - fixed - nameLength) return 0;
    return fixed + nameLength + valueLength;
}

tIniKey* fillKey(void* memory, const char* name, std::size_t nameLength, const char* value,
                 std::size_t valueLength, bool quoted, bool carved) {
    tIniKey* key = static_cast<tIniKey*>(memory);
    if (nameLength != 0) std::memcpy(key->name, name, nameLength);
    key->name[nameLength] = '\0';
    key->value = key->name + nameLength + 1;
    if (valueLength != 0) std::memcpy(key->value, value, valueLength);
    key->value[valueLength] = '\0';
    key->hash = 0;
    key->line = 0;
    key->quoted = quoted;
    key->ownValue = false;
    key->carved = carved;
    return key;
}

// size bytes at the alignment of a key from the newest block, or from a new one; null when
// memory is short.
void* carve(tIniDoc* doc, std::size_t size) {
    constexpr std::size_t kAlignment = alignof(tIniKey);
    // Rounded up so that the next key cut from the block is aligned too: with an alignment of 8, a
    // size of 41 takes 48 bytes.
    size = (size + kAlignment - 1) / kAlignment * kAlignment;
    tIniKeyBlock* block = doc->keyBlocks;
    // Only the newest block is tried. What is left at its end is given up when the key does not
    // fit.
    if (block == nullptr || block->size - block->used < size) {
        block = static_cast<tIniKeyBlock*>(std::malloc(kKeyBlockSize));
        if (block == nullptr) return nullptr;
        block->next = doc->keyBlocks;
        block->used = 0;
        block->size = kKeyBlockSize - offsetof(tIniKeyBlock, bytes);
        doc->keyBlocks = block;
    }
    void* memory = block->bytes + block->used;
    block->used += size;
    return memory;
}

}  // namespace

// Makes a key with its own allocation, which freeKey returns to the heap. Null means that the size
// overflowed or that malloc failed.
tIniKey* newKey(const char* name, std::size_t nameLength, const char* value,
                std::size_t valueLength, bool quoted) {
    const std::size_t size = keySize(nameLength, valueLength);
    void* memory = size != 0 ? std::malloc(size) : nullptr;
    if (memory == nullptr) return nullptr;
    return fillKey(memory, name, nameLength, value, valueLength, quoted, false);
}

// A carved key's memory goes back only when clearSections frees the blocks, so the key must not
// outlive the document's content. Keys too large to carve come from newKey and are marked as not
// carved, which lets freeKey treat both kinds correctly.
tIniKey* newCarvedKey(tIniDoc* doc, const char* name, std::size_t nameLength, const char* value,
                      std::size_t valueLength, bool quoted) {
    const std::size_t size = keySize(nameLength, valueLength);
    if (size == 0 || size > kLargestCarvedKey) {
        return newKey(name, nameLength, value, valueLength, quoted);
    }
    void* memory = carve(doc, size);
    if (memory == nullptr) return nullptr;
    return fillKey(memory, name, nameLength, value, valueLength, quoted, true);
}

namespace {

// Where a section's block keeps its first name.
char* nameInBlock(tIniSection* section) { return reinterpret_cast<char*>(section + 1); }

}  // namespace

tIniSection* newSection(const char* name, std::size_t nameLength) {
    if (nameLength > SIZE_MAX - sizeof(tIniSection) - 1) return nullptr;
    tIniSection* section =
        static_cast<tIniSection*>(std::malloc(sizeof(tIniSection) + nameLength + 1));
    if (section == nullptr) return nullptr;
    section->name = nameInBlock(section);
    if (nameLength != 0) std::memcpy(section->name, name, nameLength);
    section->name[nameLength] = '\0';
    section->keys = section->inlineKeys;
    section->keyCount = 0;
    section->keyIndex = nullptr;
    section->keyCapacity = sizeof section->inlineKeys / sizeof section->inlineKeys[0];
    section->hash = 0;
    section->line = 0;
    return section;
}

// For a carved key only a separately allocated value is freed; the key itself stays in its block.
void freeKey(tIniKey* key) {
    if (key == nullptr) return;
    if (key->ownValue) std::free(key->value);
    if (!key->carved) std::free(key);
}

// The key array and the name are freed only if they have left the section's own block, which the
// address comparisons tell. The section must already be out of the document's array and index.
void freeSection(tIniSection* section) {
    if (section == nullptr) return;
    for (std::size_t i = 0; i < section->keyCount; ++i) freeKey(section->keys[i]);
    dropKeyIndex(section);
    if (section->keys != section->inlineKeys) std::free(section->keys);
    if (section->name != nameInBlock(section)) std::free(section->name);
    std::free(section);
}

namespace {

// The capacity that an array of count elements grows to: twice as large (at least 4), capped at
// the largest that fits limit and the address space; 0 when no element can be added.
std::size_t grownCapacity(std::size_t count, std::size_t limit) {
    if (limit > SIZE_MAX / sizeof(void*)) limit = SIZE_MAX / sizeof(void*);
    if (count >= limit) return 0;
    // Counts of 0 and 1 give 4, and 4 gives 8. Comparing with half the limit keeps the doubling
    // from overflowing.
    const std::size_t doubled = count < 2 ? 4 : (count > limit / 2 ? limit : count * 2);
    return doubled;
}

// Takes the element at the index out of the array; the ones behind it move up. The array keeps
// its allocation.
template <typename Element>
void takeOut(Element** array, std::size_t* count, std::size_t index) {
    // The index must be below the count, or the length wraps. With 5 elements and index 1, three
    // pointers move; for the last element none do.
    std::memmove(array + index, array + index + 1, (*count - index - 1) * sizeof(Element*));
    --*count;
}

}  // namespace

// On success the section owns the key. On kIniErrNoMemory the section is unchanged and the key
// still belongs to the caller.
int appendKey(const tIniDoc* doc, tIniSection* section, tIniKey* key) {
    if (section->keyCount == section->keyCapacity) {
        // The limit is UINT32_MAX because keyCapacity is stored in 32 bits.
        const std::size_t capacity = grownCapacity(section->keyCount, UINT32_MAX);
        if (capacity == 0) return kIniErrNoMemory;
        tIniKey** grown = nullptr;
        // The inline array is not an allocation of its own and cannot go to realloc, so the first
        // growth copies it out.
        if (section->keys == section->inlineKeys) {
            grown = static_cast<tIniKey**>(std::malloc(capacity * sizeof(tIniKey*)));
            if (grown != nullptr) {
                std::memcpy(grown, section->keys, section->keyCount * sizeof(tIniKey*));
            }
        } else {
            grown =
                static_cast<tIniKey**>(std::realloc(section->keys, capacity * sizeof(tIniKey*)));
        }
        if (grown == nullptr) return kIniErrNoMemory;
        section->keys = grown;
        section->keyCapacity = static_cast<std::uint32_t>(capacity);
    }
    section->keys[section->keyCount++] = key;
    keyIndexAppended(doc, section, key);
    return 0;
}

// Ownership passes as in appendKey: the document takes the section only on success. The first
// growth starts from a null array, for which realloc acts as malloc.
int appendSection(tIniDoc* doc, tIniSection* section) {
    if (doc->sectionCount == doc->sectionCapacity) {
        const std::size_t capacity = grownCapacity(doc->sectionCount, SIZE_MAX);
        if (capacity == 0) return kIniErrNoMemory;
        void* grown = std::realloc(doc->sections, capacity * sizeof(tIniSection*));
        if (grown == nullptr) return kIniErrNoMemory;
        doc->sections = static_cast<tIniSection**>(grown);
        doc->sectionCapacity = capacity;
    }
    doc->sections[doc->sectionCount++] = section;
    indexAppended(doc, section);
    return 0;
}

// The index is told while the key is still intact, and the key is freed last. The position must be
// below keyCount.
void removeKeyAt(tIniSection* section, std::size_t index) {
    tIniKey* key = section->keys[index];
    keyIndexRemoving(section, key);
    takeOut(section->keys, &section->keyCount, index);
    freeKey(key);
}

void removeSectionAt(tIniDoc* doc, std::size_t index) {
    tIniSection* section = doc->sections[index];
    // Otherwise lastSection would point to freed memory.
    if (doc->lastSection == section) doc->lastSection = nullptr;
    indexRemoving(doc, section);
    takeOut(doc->sections, &doc->sectionCount, index);
    freeSection(section);
}

// Sections go before the key blocks, because freeKey still reads the flags of carved keys lying in
// those blocks. The document stays usable afterwards: it is empty but keeps its settings and path.
void clearSections(tIniDoc* doc) {
    dropSectionIndex(doc);
    for (std::size_t i = 0; i < doc->sectionCount; ++i) freeSection(doc->sections[i]);
    std::free(doc->sections);
    doc->sections = nullptr;
    doc->sectionCount = 0;
    doc->sectionCapacity = 0;
    doc->lastSection = nullptr;
    while (tIniKeyBlock* block = doc->keyBlocks) {
        doc->keyBlocks = block->next;
        std::free(block);
    }
}

// A text no longer than the present value overwrites it in place, with memmove because the two may
// overlap. The present length decides, not the room once available: after "abcdef" became "ab",
// setting "abc" allocates.
int replaceValue(tIniKey* key, const char* text, std::size_t length) {
    if (length <= std::strlen(key->value)) {
        std::memmove(key->value, text, length);
        key->value[length] = '\0';
        return 0;
    }
    // Copied before the old value is freed, so the text may be part of that value and a failure
    // leaves the key as it was.
    char* copy = copyText(text, length);
    if (copy == nullptr) return kIniErrNoMemory;
    if (key->ownValue) std::free(key->value);
    key->value = copy;
    key->ownValue = true;
    return 0;
}

// The only step that can fail, the copy of a longer name, comes before any change, so on
// kIniErrNoMemory the section keeps its old name and its place in the index.
int renameTo(tIniDoc* doc, tIniSection* section, const char* text, std::size_t length) {
    char* copy = nullptr;
    if (length > std::strlen(section->name)) {
        copy = copyText(text, length);
        if (copy == nullptr) return kIniErrNoMemory;
    }
    indexRemoving(doc, section);  // hashed under its old name
    if (copy == nullptr) {
        std::memmove(section->name, text, length);
        section->name[length] = '\0';
    } else {
        // The first name is part of the section's block and is simply left there; only a later,
        // separate name is freed.
        if (section->name != nameInBlock(section)) std::free(section->name);
        section->name = copy;
    }
    // Only the index is updated; the section keeps its position in the document's array.
    indexAppended(doc, section);
    return 0;
}

// Takes ownership of pathCopy, which must be a malloc'd string other than doc->path, since the old
// path is freed first.
void rememberFile(tIniDoc* doc, char* pathCopy, std::int64_t modificationTime) {
    std::free(doc->path);
    doc->path = pathCopy;
    doc->modificationTime = modificationTime;
}

// Counts whole seconds, so two changes within one second look the same. A failed stat gives 0, and
// a symbolic link gives the time of its target.
std::int64_t modificationTimeOf(const char* path) {
    struct stat info;
    if (::stat(path, &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_mtime);
}

}  // namespace nIniEngine

using namespace nIniEngine;

// malloc runs no constructor, so a field added to tIniDoc needs its starting value here.
tIniDoc* ini_create() {
    tIniDoc* doc = static_cast<tIniDoc*>(std::malloc(sizeof(tIniDoc)));
    if (doc == nullptr) return nullptr;
    doc->sections = nullptr;
    doc->sectionCount = 0;
    doc->sectionCapacity = 0;
    doc->lastSection = nullptr;
    doc->caseSensitive = false;
    doc->lineWidth = 80;
    doc->safeSave = true;
    doc->noSymbolicLink = false;
    doc->path = nullptr;
    doc->modificationTime = 0;
    doc->sectionIndex = nullptr;
    doc->keyBlocks = nullptr;
    return doc;
}

// The sections and key blocks are reached through the document, so its own memory is freed last.
// Null is accepted.
void ini_destroy(tIniDoc* doc) {
    if (doc == nullptr) return;
    clearSections(doc);
    std::free(doc->path);
    std::free(doc);
}

void ini_setLayout(tIniDoc* doc, int lineWidth, bool safeSave) {
    doc->lineWidth = lineWidth;
    doc->safeSave = safeSave;
}

// Returns the former setting, so that a caller can change it for a while and put it back.
bool ini_setCaseSensitive(tIniDoc* doc, bool caseSensitive) {
    const bool previous = doc->caseSensitive;
    doc->caseSensitive = caseSensitive;
    return previous;
}

bool ini_setNoSymbolicLink(tIniDoc* doc, bool refuse) {
    const bool previous = doc->noSymbolicLink;
    doc->noSymbolicLink = refuse;
    return previous;
}

// A count beyond INT_MAX is reported as INT_MAX instead of turning negative.
int ini_sectionCount(const tIniDoc* doc) {
    return doc->sectionCount > INT_MAX ? INT_MAX : static_cast<int>(doc->sectionCount);
}

}  // namespace ZUQOR_NAMESPACE
