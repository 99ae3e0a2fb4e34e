// The INI engine's section index: a hash of the sections by their exact names, so that a
// case-sensitive lookup costs about one comparison instead of one per section. It only speeds
// lookups up and never changes their result: while it cannot answer (a small document, memory
// short, or two sections of one name, where the first in file order must win) the lookup compares
// every name as before. A case-insensitive lookup never uses it, since that match follows the C
// library's character classes at the time of the call.
#include "inifile/iniInternal.h"

#include <cstdlib>
#include <cstring>

namespace ZUQOR_NAMESPACE {

struct tIniSectionIndex {
    struct tSlot {
        std::size_t hash;
        tIniSection* section;  // null: the slot is free
    };
    tSlot* slots;          // open addressing with linear probing; at most half of them in use
    std::size_t capacity;  // a power of two
    std::size_t count;
    // Two sections have the same name: the index holds no slots and cannot answer until the
    // sections are removed, renamed or cleared.
    bool repeatedNames;
};

namespace nIniEngine {
namespace {

// Below this many sections comparing every name is as quick as hashing one.
constexpr std::size_t kIndexedFrom = 8;
constexpr std::size_t kSmallestCapacity = 16;

// FNV-1a over the bytes of the name.
std::size_t hashOf(const char* name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
        hash = (hash ^ *p) * 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

// Places the section in the first free slot of its probe sequence; false when a section of the
// same name is there already.
bool place(tIniSectionIndex::tSlot* slots, std::size_t capacity, tIniSection* section,
           std::size_t hash) {
    std::size_t i = hash & (capacity - 1);
    while (slots[i].section != nullptr) {
        if (slots[i].hash == hash && std::strcmp(slots[i].section->name, section->name) == 0) {
            return false;
        }
        i = (i + 1) & (capacity - 1);
    }
    slots[i].hash = hash;
    slots[i].section = section;
    return true;
}

tIniSectionIndex::tSlot* newSlots(std::size_t capacity) {
    if (capacity > SIZE_MAX / sizeof(tIniSectionIndex::tSlot)) return nullptr;
    return static_cast<tIniSectionIndex::tSlot*>(
        std::calloc(capacity, sizeof(tIniSectionIndex::tSlot)));
}

// Marks the index as unable to answer because of a repeated name, dropping its slots.
void markRepeated(tIniSectionIndex* index) {
    std::free(index->slots);
    index->slots = nullptr;
    index->capacity = 0;
    index->count = 0;
    index->repeatedNames = true;
}

// Doubles the slots when the next section would fill more than half of them; false when memory
// is short (the index is then as it was).
bool makeRoom(tIniSectionIndex* index) {
    if ((index->count + 1) * 2 <= index->capacity) return true;
    if (index->capacity > SIZE_MAX / 2) return false;
    const std::size_t capacity = index->capacity * 2;
    tIniSectionIndex::tSlot* slots = newSlots(capacity);
    if (slots == nullptr) return false;
    for (std::size_t i = 0; i < index->capacity; ++i) {
        if (index->slots[i].section != nullptr) {
            place(slots, capacity, index->slots[i].section, index->slots[i].hash);
        }
    }
    std::free(index->slots);
    index->slots = slots;
    index->capacity = capacity;
    return true;
}

// An index of all sections of the document, or null when memory is short.
tIniSectionIndex* buildIndex(const tIniDoc* doc) {
    tIniSectionIndex* index = static_cast<tIniSectionIndex*>(std::malloc(sizeof *index));
    if (index == nullptr) return nullptr;
    std::size_t capacity = kSmallestCapacity;
    while (capacity / 2 < doc->sectionCount + 1 && capacity <= SIZE_MAX / 4) capacity *= 2;
    index->slots = newSlots(capacity);
    index->capacity = capacity;
    index->count = 0;
    index->repeatedNames = false;
    if (index->slots == nullptr) {
        std::free(index);
        return nullptr;
    }
    for (std::size_t s = 0; s < doc->sectionCount; ++s) {
        tIniSection* section = doc->sections[s];
        if (!place(index->slots, index->capacity, section, hashOf(section->name))) {
            markRepeated(index);
            break;
        }
        ++index->count;
    }
    return index;
}

}  // namespace

tIniSection* indexedSection(tIniDoc* doc, const char* name, bool* answered) {
    *answered = false;
    if (doc->sectionIndex == nullptr) {
        if (doc->sectionCount < kIndexedFrom) return nullptr;
        doc->sectionIndex = buildIndex(doc);
        if (doc->sectionIndex == nullptr) return nullptr;
    }
    const tIniSectionIndex* index = doc->sectionIndex;
    if (index->repeatedNames) return nullptr;
    *answered = true;
    const std::size_t hash = hashOf(name);
    for (std::size_t i = hash & (index->capacity - 1); index->slots[i].section != nullptr;
         i = (i + 1) & (index->capacity - 1)) {
        if (index->slots[i].hash == hash && std::strcmp(index->slots[i].section->name, name) == 0) {
            return index->slots[i].section;
        }
    }
    return nullptr;
}

void indexAppended(tIniDoc* doc, tIniSection* section) {
    tIniSectionIndex* index = doc->sectionIndex;
    if (index == nullptr || index->repeatedNames) return;
    if (!makeRoom(index)) {
        dropSectionIndex(doc);  // built again by a later lookup, when memory allows
        return;
    }
    if (place(index->slots, index->capacity, section, hashOf(section->name))) {
        ++index->count;
    } else {
        markRepeated(index);
    }
}

void dropSectionIndex(tIniDoc* doc) {
    if (doc->sectionIndex == nullptr) return;
    std::free(doc->sectionIndex->slots);
    std::free(doc->sectionIndex);
    doc->sectionIndex = nullptr;
}

}  // namespace nIniEngine
}  // namespace ZUQOR_NAMESPACE
