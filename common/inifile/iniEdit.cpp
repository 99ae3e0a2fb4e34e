// The INI engine's edits: storing values (plain, escaped string, numbers), renaming and removing.
#include "inifile/iniInternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {
namespace {

// Empty, or blank so that trimming would leave it empty (a section or key without a name could
// not be written and read back).
bool isEmptyName(const char* name) {
    if (name == nullptr) return true;
    while (isBlank(*name)) ++name;
    return *name == '\0';
}

// The length of the text with leading and trailing white space removed, and where it starts.
const char* trimmedText(const char* text, std::size_t* length) {
    const char* begin = text;
    const char* end = text + std::strlen(text);
    trimRange(&begin, &end);
    *length = static_cast<std::size_t>(end - begin);
    return begin;
}

// A control byte of the C locale: 01 to 1F and 7F (NUL cannot occur inside a text).
bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The value with TAB, LF, double quote and backslash written as backslash sequences and every
// other control byte as \xNN; null when memory is short.
char* escape(const char* value) {
    std::size_t length = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p != 0; ++p) {
        if (*p == '\t' || *p == '\n' || *p == '"' || *p == '\\') {
            length += 2;
        } else if (isControl(*p)) {
            length += 4;
        } else {
            length += 1;
        }
    }
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    char* out = copy;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p != 0; ++p) {
        switch (*p) {
        case '\t': *out++ = '\\', *out++ = 't'; break;
        case '\n': *out++ = '\\', *out++ = 'n'; break;
        case '"': *out++ = '\\', *out++ = '"'; break;
        case '\\': *out++ = '\\', *out++ = '\\'; break;
        default:
            if (isControl(*p)) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(*p));
                std::memcpy(out, hex, 4);
                out += 4;
            } else {
                *out++ = static_cast<char>(*p);
            }
        }
    }
    *out = '\0';
    return copy;
}

}  // namespace
}  // namespace nIniEngine

using namespace nIniEngine;

int ini_setValue(tIniDoc* doc, const char* section, const char* key, const char* value,
                 bool quoted) {
    // Names that are empty after trimming count as empty (see isEmptyName); an absent value is
    // stored as empty.
    if (isEmptyName(section) || isEmptyName(key)) return kIniErrEmptyName;
    if (value == nullptr) value = "";
    std::size_t valueLength = 0;
    const char* trimmedValue = trimmedText(value, &valueLength);

    tIniSection* target = findSection(doc, section);
    tIniSection* created = nullptr;
    if (target == nullptr) {
        std::size_t nameLength = 0;
        const char* name = trimmedText(section, &nameLength);
        created = newSection(name, nameLength);
        if (created == nullptr) return kIniErrNoMemory;
        target = created;
    }

    int result = 0;
    if (tIniKey* existing = findKey(doc, target, key, nullptr)) {
        result = replaceValue(existing, trimmedValue, valueLength);
        if (result == 0) existing->quoted = quoted;
    } else {
        std::size_t nameLength = 0;
        const char* name = trimmedText(key, &nameLength);
        tIniKey* added = newKey(name, nameLength, trimmedValue, valueLength, quoted);
        result = added == nullptr ? kIniErrNoMemory : appendKey(doc, target, added);
        if (result < 0) freeKey(added);
    }
    if (result == 0 && created != nullptr) {
        result = appendSection(doc, created);
        if (result == 0) doc->lastSection = created;
    }
    if (result < 0) {
        if (created != nullptr) {
            freeSection(created);
            doc->lastSection = nullptr;
        }
        return result;
    }
    return 1;
}

int ini_setString(tIniDoc* doc, const char* section, const char* key, const char* value) {
    char* escaped = escape(value != nullptr ? value : "");
    if (escaped == nullptr) return kIniErrNoMemory;
    const int result = ini_setValue(doc, section, key, escaped, true);
    std::free(escaped);
    return result;
}

int ini_setU32(tIniDoc* doc, const char* section, const char* key, std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    return ini_setValue(doc, section, key, text, false);
}

int ini_setI32(tIniDoc* doc, const char* section, const char* key, std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return ini_setValue(doc, section, key, text, false);
}

int ini_renameSection(tIniDoc* doc, const char* section, const char* newName) {
    tIniSection* target = findSection(doc, section);
    if (target == nullptr) return 0;
    std::size_t length = 0;
    const char* name = trimmedText(newName != nullptr ? newName : "", &length);
    return renameTo(doc, target, name, length) < 0 ? kIniErrNoMemory : 1;
}

int ini_removeKey(tIniDoc* doc, const char* section, const char* key) {
    tIniSection* target = findSection(doc, section);
    std::size_t index = 0;
    if (findKey(doc, target, key, &index) == nullptr) return 0;
    removeKeyAt(target, index);
    return 1;
}

int ini_removeSection(tIniDoc* doc, const char* section) {
    const tIniSection* target = findSection(doc, section);
    if (target == nullptr) return 0;
    for (std::size_t i = 0; i < doc->sectionCount; ++i) {
        if (doc->sections[i] == target) {
            removeSectionAt(doc, i);  // clears lastSection, which the lookup has just set
            return 1;
        }
    }
    return 0;
}

}  // namespace ZUQOR_NAMESPACE
