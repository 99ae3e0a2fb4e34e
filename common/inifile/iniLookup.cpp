// The INI engine's lookups: the name matching rule, finding sections (lastSection first) and keys,
// recognising line key names, and the read-only operations built on them.
#include "inifile/iniInternal.h"

#include <cctype>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {

bool namesMatch(const tIniDoc* doc, const char* a, const char* b) {
    if (doc->caseSensitive) return std::strcmp(a, b) == 0;
    // Outer white space of both texts is ignored, the rest compared after toupper byte by byte.
    // In one pass: after the leading white space, walk both while the bytes agree; the texts
    // match when what is left of each is white space only (their trailing white space).
    while (isBlank(*a)) ++a;
    while (isBlank(*b)) ++b;
    while (*a != '\0' && (*a == *b || std::toupper(static_cast<unsigned char>(*a)) ==
                                          std::toupper(static_cast<unsigned char>(*b)))) {
        ++a;
        ++b;
    }
    while (isBlank(*a)) ++a;
    while (isBlank(*b)) ++b;
    return *a == '\0' && *b == '\0';
}

tIniSection* findSection(tIniDoc* doc, const char* name) {
    if (name == nullptr) return nullptr;
    if (doc->lastSection != nullptr && namesMatch(doc, doc->lastSection->name, name)) {
        return doc->lastSection;
    }
    // With no name held twice, the one section of that name is the first in file order.
    bool answered = false;
    tIniSection* found = indexedSection(doc, name, &answered);
    if (answered) {
        if (found != nullptr) doc->lastSection = found;
        return found;
    }
    for (std::size_t i = 0; i < doc->sectionCount; ++i) {
        if (namesMatch(doc, doc->sections[i]->name, name)) {
            doc->lastSection = doc->sections[i];
            return doc->lastSection;
        }
    }
    return nullptr;
}

tIniKey* findKey(const tIniDoc* doc, tIniSection* section, const char* name, std::size_t* index) {
    if (section == nullptr || name == nullptr) return nullptr;
    bool answered = false;
    tIniKey* found = indexedKey(doc, section, name, &answered);
    if (answered) {
        if (found != nullptr && index != nullptr) {
            std::size_t i = 0;
            while (section->keys[i] != found) ++i;
            *index = i;
        }
        return found;
    }
    for (std::size_t i = 0; i < section->keyCount; ++i) {
        if (namesMatch(doc, section->keys[i]->name, name)) {
            if (index != nullptr) *index = i;
            return section->keys[i];
        }
    }
    return nullptr;
}

bool splitLineKeyName(const char* name, std::size_t* baseLength, bool* numberIsOne) {
    static const char kMarker[] = " Line";
    const char* marker = std::strstr(name, kMarker);
    if (marker == nullptr) return false;
    const char* digits = marker + sizeof(kMarker) - 1;
    if (*digits == '\0') return false;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    // The value is 1 when only zeros come before a last digit 1; no digit count can overflow.
    const char* significant = digits;
    while (*significant == '0') ++significant;
    if (baseLength != nullptr) *baseLength = static_cast<std::size_t>(marker - name);
    if (numberIsOne != nullptr) *numberIsOne = std::strcmp(significant, "1") == 0;
    return true;
}

}  // namespace nIniEngine

using namespace nIniEngine;

int ini_sectionName(tIniDoc* doc, int position, const char** name) {
    if (position < 1 || static_cast<std::size_t>(position) > doc->sectionCount) return 0;
    doc->lastSection = doc->sections[position - 1];
    if (name != nullptr) *name = doc->lastSection->name;
    return 1;
}

int ini_sectionExists(tIniDoc* doc, const char* section) {
    return findSection(doc, section) != nullptr ? 1 : 0;
}

int ini_keyExists(tIniDoc* doc, const char* section, const char* key) {
    return findKey(doc, findSection(doc, section), key, nullptr) != nullptr ? 1 : 0;
}

int ini_getValue(tIniDoc* doc, const char* section, const char* key, const char** value) {
    const tIniKey* found = findKey(doc, findSection(doc, section), key, nullptr);
    if (found == nullptr) return 0;
    if (value != nullptr) *value = found->value;
    return 1;
}

int ini_keyCount(tIniDoc* doc, const char* section) {
    const tIniSection* found = findSection(doc, section);
    return found != nullptr ? static_cast<int>(found->keyCount) : 0;
}

int ini_keyName(tIniDoc* doc, const char* section, int position, const char** name) {
    const tIniSection* found = findSection(doc, section);
    if (found == nullptr || position < 1 || static_cast<std::size_t>(position) > found->keyCount) {
        return 0;
    }
    if (name != nullptr) *name = found->keys[position - 1]->name;
    return 1;
}

long ini_line(tIniDoc* doc, const char* section, const char* key) {
    tIniSection* found = findSection(doc, section);
    if (found == nullptr) return 0;
    if (key == nullptr) return static_cast<long>(found->line);
    const tIniKey* foundKey = findKey(doc, found, key, nullptr);
    return foundKey != nullptr ? static_cast<long>(foundKey->line) : 0;
}

}  // namespace ZUQOR_NAMESPACE
