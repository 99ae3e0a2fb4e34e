// The INI engine's name indexes: the sections of a document and the keys of a section hashed by
// their names, so that a lookup costs about one comparison instead of one per element. They only
// speed lookups up and never change their result: while an index cannot answer (few elements,
// memory short, or two elements of one name, where the first in file order must win) the lookup
// compares every name as before.
//
// Case-sensitive documents hash the exact bytes. Otherwise a name is hashed as namesMatch
// compares it: without outer white space, each byte upper-cased. That follows the C library's
// character classes at the time of the call, so an index remembers the tables it was built with
// and is built again when the locale has changed; where those tables cannot be seen (a C
// library other than glibc), case-insensitive lookups compare every name.
#include "inifile/iniInternal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {

// What an index's hashes follow: the document's rule and, for case-insensitive documents, the
// C library's case and class tables.
struct tNameRule {
    bool caseSensitive;
    const void* upper;
    const void* classes;
};

namespace {

bool sameRule(const tNameRule& a, const tNameRule& b) {
    return a.caseSensitive == b.caseSensitive && a.upper == b.upper && a.classes == b.classes;
}

// The rule in force now; false when names cannot be hashed by it.
bool currentRule(const tIniDoc* doc, tNameRule* rule) {
    rule->caseSensitive = doc->caseSensitive;
    rule->upper = nullptr;
    rule->classes = nullptr;
    if (doc->caseSensitive) return true;
#ifdef __GLIBC__
    rule->upper = *__ctype_toupper_loc();
    rule->classes = *__ctype_b_loc();
    return true;
#else
    return false;
#endif
}

// FNV-1a over the bytes of the name as the rule compares them, folded to 32 bits.
std::uint32_t hashOf(const tNameRule& rule, const char* name) {
    std::uint64_t hash = 14695981039346656037ull;
    if (rule.caseSensitive) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
            hash = (hash ^ *p) * 1099511628211ull;
        }
    } else {
        const char* begin = name;
        const char* end = name + std::strlen(name);
        trimRange(&begin, &end);
        for (const char* p = begin; p < end; ++p) {
            const int upper = std::toupper(static_cast<unsigned char>(*p));
            hash = (hash ^ static_cast<unsigned char>(upper)) * 1099511628211ull;
        }
    }
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// Below this many elements comparing every name is as quick as hashing one.
constexpr std::size_t kIndexedFrom = 8;
constexpr std::size_t kSmallestCapacity = 16;

}  // namespace

// Open addressing with linear probing over pointers to the elements, each of which holds its
// hash; at most half of the slots are in use.
template <typename Element>
struct tNameTable {
    Element** slots;
    std::size_t capacity;  // a power of two
    std::size_t count;
    // Two elements have names that match: the table holds no slots and cannot answer until it
    // is dropped (on the next removal or rename) and built again.
    bool repeatedNames;
    tNameRule rule;
};

}  // namespace nIniEngine

struct tIniSectionIndex : nIniEngine::tNameTable<tIniSection> {};
struct tIniKeyIndex : nIniEngine::tNameTable<tIniKey> {};

namespace nIniEngine {
namespace {

template <typename Element>
Element** newSlots(std::size_t capacity) {
    if (capacity > SIZE_MAX / sizeof(Element*)) return nullptr;
    return static_cast<Element**>(std::calloc(capacity, sizeof(Element*)));
}

// Places the element, whose hash is set, in the first free slot of its probe sequence; false
// when an element whose name matches is there already.
template <typename Table, typename Element>
bool place(Table* table, const tIniDoc* doc, Element* element) {
    const std::size_t mask = table->capacity - 1;
    for (std::size_t i = element->hash & mask;; i = (i + 1) & mask) {
        Element* held = table->slots[i];
        if (held == nullptr) {
            table->slots[i] = element;
            ++table->count;
            return true;
        }
        if (held->hash == element->hash && namesMatch(doc, held->name, element->name)) {
            return false;
        }
    }
}

// Marks the table as unable to answer because of a repeated name, dropping its slots.
template <typename Table>
void markRepeated(Table* table) {
    std::free(table->slots);
    table->slots = nullptr;
    table->capacity = 0;
    table->count = 0;
    table->repeatedNames = true;
}

// Doubles the slots when one more element would fill more than half of them; false when memory
// is short (the table is then as it was).
template <typename Table, typename Element>
bool makeRoom(Table* table) {
    if ((table->count + 1) * 2 <= table->capacity) return true;
    if (table->capacity > SIZE_MAX / 4) return false;
    const std::size_t capacity = table->capacity * 2;
    Element** slots = newSlots<Element>(capacity);
    if (slots == nullptr) return false;
    for (std::size_t i = 0; i < table->capacity; ++i) {
        Element* element = table->slots[i];
        if (element == nullptr) continue;
        std::size_t j = element->hash & (capacity - 1);
        while (slots[j] != nullptr) j = (j + 1) & (capacity - 1);
        slots[j] = element;
    }
    std::free(table->slots);
    table->slots = slots;
    table->capacity = capacity;
    return true;
}

template <typename Table>
void freeTable(Table** table) {
    if (*table == nullptr) return;
    std::free((*table)->slots);
    std::free(*table);
    *table = nullptr;
}

// A table of the elements hashed by the rule, or null when memory is short.
template <typename Table, typename Element>
Table* buildTable(const tIniDoc* doc, const tNameRule& rule, Element* const* elements,
                  std::size_t count) {
    Table* table = static_cast<Table*>(std::malloc(sizeof(Table)));
    if (table == nullptr) return nullptr;
    std::size_t capacity = kSmallestCapacity;
    while (capacity / 2 < count + 1 && capacity <= SIZE_MAX / 4) capacity *= 2;
    table->slots = newSlots<Element>(capacity);
    table->capacity = capacity;
    table->count = 0;
    table->repeatedNames = false;
    table->rule = rule;
    if (table->slots == nullptr) {
        std::free(table);
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        elements[i]->hash = hashOf(rule, elements[i]->name);
        if (!place(table, doc, elements[i])) {
            markRepeated(table);
            break;
        }
    }
    return table;
}

// The lookup through the table in *slot, built first when missing or made by another rule.
template <typename Table, typename Element>
Element* lookUp(Table** slot, const tIniDoc* doc, Element* const* elements, std::size_t count,
                const char* name, bool* answered) {
    *answered = false;
    tNameRule rule;
    if (!currentRule(doc, &rule)) {
        freeTable(slot);
        return nullptr;
    }
    if (*slot != nullptr && !sameRule((*slot)->rule, rule)) freeTable(slot);
    if (*slot == nullptr) {
        if (count < kIndexedFrom) return nullptr;
        *slot = buildTable<Table>(doc, rule, elements, count);
        if (*slot == nullptr) return nullptr;
    }
    const Table* table = *slot;
    if (table->repeatedNames) return nullptr;
    *answered = true;
    const std::uint32_t hash = hashOf(rule, name);
    const std::size_t mask = table->capacity - 1;
    for (std::size_t i = hash & mask; table->slots[i] != nullptr; i = (i + 1) & mask) {
        Element* held = table->slots[i];
        if (held->hash == hash && namesMatch(doc, held->name, name)) return held;
    }
    return nullptr;
}

template <typename Table, typename Element>
void appended(Table** slot, const tIniDoc* doc, Element* element) {
    Table* table = *slot;
    if (table == nullptr || table->repeatedNames) return;
    tNameRule rule;
    if (!currentRule(doc, &rule) || !sameRule(table->rule, rule) ||
        !makeRoom<Table, Element>(table)) {
        freeTable(slot);  // built again by a later lookup
        return;
    }
    element->hash = hashOf(rule, element->name);
    if (!place(table, doc, element)) markRepeated(table);
}

// Deletes the element's slot and moves later elements of the probe run back into the gap, so
// that every element stays reachable from its home slot.
template <typename Table, typename Element>
void removing(Table** slot, Element* element) {
    Table* table = *slot;
    if (table == nullptr) return;
    if (table->repeatedNames) {
        freeTable(slot);  // the removal may end the repetition
        return;
    }
    const std::size_t mask = table->capacity - 1;
    std::size_t gap = element->hash & mask;
    while (table->slots[gap] != element) {
        if (table->slots[gap] == nullptr) return;  // not held
        gap = (gap + 1) & mask;
    }
    for (std::size_t i = (gap + 1) & mask; table->slots[i] != nullptr; i = (i + 1) & mask) {
        const std::size_t home = table->slots[i]->hash & mask;
        // The element at i stays when its home lies cyclically in (gap, i].
        const bool stays = gap < i ? gap < home && home <= i : gap < home || home <= i;
        if (stays) continue;
        table->slots[gap] = table->slots[i];
        gap = i;
    }
    table->slots[gap] = nullptr;
    --table->count;
}

}  // namespace

tIniSection* indexedSection(tIniDoc* doc, const char* name, bool* answered) {
    return lookUp(&doc->sectionIndex, doc, doc->sections, doc->sectionCount, name, answered);
}

tIniKey* indexedKey(const tIniDoc* doc, tIniSection* section, const char* name, bool* answered) {
    return lookUp(&section->keyIndex, doc, section->keys, section->keyCount, name, answered);
}

void indexAppended(tIniDoc* doc, tIniSection* section) {
    appended(&doc->sectionIndex, doc, section);
}

void keyIndexAppended(const tIniDoc* doc, tIniSection* section, tIniKey* key) {
    appended(&section->keyIndex, doc, key);
}

void indexRemoving(tIniDoc* doc, tIniSection* section) { removing(&doc->sectionIndex, section); }

void keyIndexRemoving(tIniSection* section, tIniKey* key) { removing(&section->keyIndex, key); }

void dropSectionIndex(tIniDoc* doc) { freeTable(&doc->sectionIndex); }

void dropKeyIndex(tIniSection* section) { freeTable(&section->keyIndex); }

}  // namespace nIniEngine
}  // namespace ZUQOR_NAMESPACE
