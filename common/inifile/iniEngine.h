// The INI engine: one INI file as an ordered document of sections and keys, read from and written
// to disk. A C-style module: every operation returns an integer, negative on failure, and nothing
// throws. Only cIniFile uses it.
#ifndef ZUQOR_COMMON_INIFILE_INIENGINE_H
#define ZUQOR_COMMON_INIFILE_INIENGINE_H

#include "zuqorDeliverable.h"

#include <cstddef>
#include <cstdint>

namespace ZUQOR_NAMESPACE {

// Results of the engine besides 0 (success) and the positive lookup and edit results.
enum : int {
    kIniErrCannotSplit = -2,      // a key line cannot be split within lineWidth
    kIniErrWideEncoding = -3,     // the file starts with a UTF-16 or UTF-32 byte order mark
    kIniErrNoPath = -4,           // change detection without a remembered path
    kIniErrEmptyName = -6,        // a value stored under an empty section or key name
    kIniErrNoMemory = -12,        // memory shortage
    kIniErrNoAccess = -13,        // save: no access to the target, or the rename failed
    kIniErrNoFile = -22,          // load: no such file; save: empty path; status unreadable
    kIniErrWrite = -28,           // save: a write or the final flush failed
    kIniErrOpenForRead = -5001,   // load: the file exists but cannot be opened
    kIniErrRead = -5002,          // load: read error on the stream
    kIniErrTemporary = -5003,     // save: the temporary file cannot be created
    kIniErrOpenForWrite = -5004,  // save: the file cannot be opened for writing
    kIniErrNotI32 = -5021,        // the value is not a signed 32-bit number
    kIniErrNotU32 = -5022,        // the value is not an unsigned 32-bit number
};

struct tIniKey {
    char* name;
    char* value;  // stored without its quotes
    bool quoted;
};

struct tIniSection {
    char* name;
    tIniKey** keys;
    std::size_t keyCount;
};

struct tIniDoc {
    tIniSection** sections;  // in file order
    std::size_t sectionCount;
    tIniSection* lastSection;  // compared first by the next section lookup
    bool caseSensitive;
    int lineWidth;  // -1: no limit
    bool safeSave;
    char* path;  // the file last loaded or saved; null before
    std::int64_t modificationTime;
};

tIniDoc* ini_create();
void ini_destroy(tIniDoc* doc);
void ini_setLayout(tIniDoc* doc, int lineWidth, bool safeSave);
bool ini_setCaseSensitive(tIniDoc* doc, bool caseSensitive);  // returns the previous setting

int ini_load(tIniDoc* doc, const char* path);
int ini_save(tIniDoc* doc, const char* path);
int ini_isModified(const tIniDoc* doc);

int ini_sectionCount(const tIniDoc* doc);
// 1 and the name (owned by the document) for a position from 1 to the count, else 0.
int ini_sectionName(tIniDoc* doc, int position, const char** name);
int ini_sectionExists(tIniDoc* doc, const char* section);
int ini_keyExists(tIniDoc* doc, const char* section, const char* key);
// 1 and the stored value (owned by the document, valid until the next edit), or 0.
int ini_getValue(tIniDoc* doc, const char* section, const char* key, const char** value);
int ini_getU32(tIniDoc* doc, const char* section, const char* key, std::uint32_t* value);
int ini_getI32(tIniDoc* doc, const char* section, const char* key, std::int32_t* value);

int ini_setValue(tIniDoc* doc, const char* section, const char* key, const char* value,
                 bool quoted);
int ini_setString(tIniDoc* doc, const char* section, const char* key, const char* value);
int ini_setU32(tIniDoc* doc, const char* section, const char* key, std::uint32_t value);
int ini_setI32(tIniDoc* doc, const char* section, const char* key, std::int32_t value);
int ini_renameSection(tIniDoc* doc, const char* section, const char* newName);
int ini_removeKey(tIniDoc* doc, const char* section, const char* key);
int ini_removeSection(tIniDoc* doc, const char* section);

}  // namespace ZUQOR_NAMESPACE

#endif
