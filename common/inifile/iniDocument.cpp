// The INI engine's document: creation, destruction and settings, and the text, key, section and
// array helpers that the other parts of the engine share.
#include "inifile/iniInternal.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {

bool isBlank(char byte) { return std::isspace(static_cast<unsigned char>(byte)) != 0; }

char* copyText(const char* text, std::size_t length) {
    if (length == SIZE_MAX) return nullptr;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    if (length != 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void trimRange(const char** begin, const char** end) {
    while (*begin < *end && isBlank(**begin)) ++*begin;
    while (*end > *begin && isBlank((*end)[-1])) --*end;
}

char* copyTrimmed(const char* text, std::size_t length) {
    const char* begin = text;
    const char* end = text + length;
    trimRange(&begin, &end);
    return copyText(begin, static_cast<std::size_t>(end - begin));
}

tIniKey* newKey(const char* name, std::size_t nameLength, const char* value,
                std::size_t valueLength, bool quoted) {
    tIniKey* key = static_cast<tIniKey*>(std::malloc(sizeof(tIniKey)));
    if (key == nullptr) return nullptr;
    key->name = copyText(name, nameLength);
    key->value = copyText(value, valueLength);
    key->quoted = quoted;
    if (key->name == nullptr || key->value == nullptr) {
        freeKey(key);
        return nullptr;
    }
    return key;
}

tIniSection* newSection(const char* name, std::size_t nameLength) {
    tIniSection* section = static_cast<tIniSection*>(std::malloc(sizeof(tIniSection)));
    if (section == nullptr) return nullptr;
    section->name = copyText(name, nameLength);
    section->keys = nullptr;
    section->keyCount = 0;
    if (section->name == nullptr) {
        std::free(section);
        return nullptr;
    }
    return section;
}

void freeKey(tIniKey* key) {
    if (key == nullptr) return;
    std::free(key->name);
    std::free(key->value);
    std::free(key);
}

void freeSection(tIniSection* section) {
    if (section == nullptr) return;
    for (std::size_t i = 0; i < section->keyCount; ++i) freeKey(section->keys[i]);
    std::free(section->keys);
    std::free(section->name);
    std::free(section);
}

namespace {

// Grows the pointer array by exactly one element and stores the element last.
template <typename Element>
int appendElement(Element*** array, std::size_t* count, Element* element) {
    if (*count >= SIZE_MAX / sizeof(Element*) - 1) return kIniErrNoMemory;
    void* grown = std::realloc(*array, (*count + 1) * sizeof(Element*));
    if (grown == nullptr) return kIniErrNoMemory;
    *array = static_cast<Element**>(grown);
    (*array)[(*count)++] = element;
    return 0;
}

// Takes the element at the index out of the array; the ones behind it move up. The array keeps
// its allocation (the next append reallocates it to the exact size again).
template <typename Element>
void takeOut(Element** array, std::size_t* count, std::size_t index) {
    std::memmove(array + index, array + index + 1, (*count - index - 1) * sizeof(Element*));
    --*count;
}

}  // namespace

int appendKey(tIniSection* section, tIniKey* key) {
    return appendElement(&section->keys, &section->keyCount, key);
}

int appendSection(tIniDoc* doc, tIniSection* section) {
    const int result = appendElement(&doc->sections, &doc->sectionCount, section);
    if (result == 0) indexAppended(doc, section);
    return result;
}

void removeKeyAt(tIniSection* section, std::size_t index) {
    tIniKey* key = section->keys[index];
    takeOut(section->keys, &section->keyCount, index);
    freeKey(key);
}

void removeSectionAt(tIniDoc* doc, std::size_t index) {
    tIniSection* section = doc->sections[index];
    if (doc->lastSection == section) doc->lastSection = nullptr;
    dropSectionIndex(doc);
    takeOut(doc->sections, &doc->sectionCount, index);
    freeSection(section);
}

void clearSections(tIniDoc* doc) {
    dropSectionIndex(doc);
    for (std::size_t i = 0; i < doc->sectionCount; ++i) freeSection(doc->sections[i]);
    std::free(doc->sections);
    doc->sections = nullptr;
    doc->sectionCount = 0;
    doc->lastSection = nullptr;
}

int replaceText(char** slot, const char* text, std::size_t length) {
    char* copy = copyText(text, length);
    if (copy == nullptr) return kIniErrNoMemory;
    std::free(*slot);
    *slot = copy;
    return 0;
}

void rememberFile(tIniDoc* doc, char* pathCopy, std::int64_t modificationTime) {
    std::free(doc->path);
    doc->path = pathCopy;
    doc->modificationTime = modificationTime;
}

std::int64_t modificationTimeOf(const char* path) {
    struct stat info;
    if (::stat(path, &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_mtime);
}

}  // namespace nIniEngine

using namespace nIniEngine;

tIniDoc* ini_create() {
    tIniDoc* doc = static_cast<tIniDoc*>(std::malloc(sizeof(tIniDoc)));
    if (doc == nullptr) return nullptr;
    doc->sections = nullptr;
    doc->sectionCount = 0;
    doc->lastSection = nullptr;
    doc->caseSensitive = false;
    doc->lineWidth = 80;
    doc->safeSave = true;
    doc->path = nullptr;
    doc->modificationTime = 0;
    doc->sectionIndex = nullptr;
    return doc;
}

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

bool ini_setCaseSensitive(tIniDoc* doc, bool caseSensitive) {
    const bool previous = doc->caseSensitive;
    doc->caseSensitive = caseSensitive;
    return previous;
}

int ini_sectionCount(const tIniDoc* doc) {
    return doc->sectionCount > INT_MAX ? INT_MAX : static_cast<int>(doc->sectionCount);
}

}  // namespace ZUQOR_NAMESPACE
