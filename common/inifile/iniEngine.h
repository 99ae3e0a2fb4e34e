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

// Names and values are stored trimmed of leading and trailing white space; the document owns
// every section, each section its keys. A key is one piece of memory: the struct, its name and,
// until a longer value replaces it, its value; a section's block holds its name as well. Keys
// read from a file are carved from large blocks of the document, which go only when all
// sections go (a key removed before leaves its piece unused until then); other keys are
// malloc'd one by one.
struct tIniKey {
    char* value;         // stored without its quotes; in the key's block unless ownValue
    std::uint32_t hash;  // of the name, by the rule of the key index that holds the key
    // 1-based line of the file that gave the value (kIniLastLine for any later one); 0 when set
    // by an edit. With the flags it fills the word before the name, so keys grow by one byte.
    std::uint32_t line : 24;
    bool quoted : 1;     // read from, or to be written between, double quotes
    bool ownValue : 1;   // the value is a malloc'd block of its own
    bool carved : 1;     // carved from the document's key blocks instead of malloc'd
    char name[];         // NUL-terminated; the key's first value follows it in the block
};

// The largest line number a key keeps.
constexpr std::uint32_t kIniLastLine = 0xFFFFFF;

struct tIniKeyIndex;

struct tIniSection {
    char* name;      // behind the struct in its block, or malloc'd after a rename to a longer one
    tIniKey** keys;  // in file order: inlineKeys, or malloc'd once more keys are needed
    std::size_t keyCount;
    // The keys hashed by their names, for sections of more than a few keys; built by a lookup
    // when missing and kept in step by every edit of the keys. Null while not built.
    tIniKeyIndex* keyIndex;
    std::uint32_t keyCapacity;  // elements of keys; doubles when full
    std::uint32_t hash;         // of the name, by the rule of the section index
    std::uint32_t line;         // 1-based line of its first header; 0 when added by an edit
    tIniKey* inlineKeys[2];
};

struct tIniSectionIndex;
struct tIniKeyBlock;

struct tIniDoc {
    tIniSection** sections;  // in file order; doubles when full
    std::size_t sectionCount;
    std::size_t sectionCapacity;
    // The section most recently found, added or fetched by position; compared first by the next
    // section lookup; cleared when it is removed and when a file is read.
    tIniSection* lastSection;
    bool caseSensitive;   // off: names match ignoring outer white space and case
    int lineWidth;        // longest key line the writer produces; -1: no limit
    bool safeSave;        // save through a temporary file and a rename
    bool noSymbolicLink;  // load: refuse a path whose last component is a symbolic link
    // The file last loaded or saved, held at whatever length it has (no 255-byte limit); null
    // before the first successful load or save.
    char* path;
    std::int64_t modificationTime;  // of that file in whole seconds, taken then; 0 before
    // The sections hashed by their names; built by a lookup when missing and kept in step by
    // every edit of the sections. Null while not built.
    tIniSectionIndex* sectionIndex;
    tIniKeyBlock* keyBlocks;  // the blocks of the carved keys, the newest first
};

// A new empty document (case-insensitive, lineWidth 80, safe save), or null when memory is short.
tIniDoc* ini_create();
// Frees the document and everything in it; null is allowed.
void ini_destroy(tIniDoc* doc);
void ini_setLayout(tIniDoc* doc, int lineWidth, bool safeSave);
bool ini_setCaseSensitive(tIniDoc* doc, bool caseSensitive);  // returns the previous setting
bool ini_setNoSymbolicLink(tIniDoc* doc, bool refuse);        // returns the previous setting

// Replaces the content by that of the file; 0, or -3, -12, -22, -5001, -5002. Only a regular
// file is read: the path is opened without blocking (a FIFO never waits for a writer), and
// anything else (FIFO, directory, device) is -5002 with nothing read; with noSymbolicLink a
// symbolic link is -5001. A failure leaves the content read so far, and the remembered path and
// time as they were.
int ini_load(tIniDoc* doc, const char* path);
// Writes the document to the file (directly, or safely through a temporary file beside it and a
// rename that keeps the target's owner and group and its permission bits, 0777 of the mode:
// never a set-id or sticky bit); 0, or -2, -12, -13, -22, -28, -5003, -5004. A target that exists
// but is no regular file (a symbolic link, FIFO, directory, device) is refused with -13 (safe)
// or -5004 (direct) and nothing is written. A written form longer than the process's file size
// limit is -28 before any byte of it is written, so that no SIGXFSZ is raised. A failed direct
// save deletes the target; a failed safe save leaves it as it was and removes its temporary file.
int ini_save(tIniDoc* doc, const char* path);
// Writes the same bytes as ini_save, whatever safeSave says, so that the file holds either its
// old or its whole new content: through a synced temporary file beside it and a rename (keeping
// its permission bits as ini_save does, and its owner and group where allowed; a new file gets
// 0666), or in place after reserving the new length when no file can be created in its directory
// or the directory refuses the rename (as a sticky directory does for another user's file). A
// target that is no regular file is refused with -13, and a save that would write past the file
// size limit (the new length, and in place also the old one) with -28, before anything is
// written. Never deletes the target; 0, or -2, -12, -13, -22, -28, -5004 with the target as it
// was (only a write failing after the reservation can leave an in-place rewrite incomplete).
int ini_saveDurably(tIniDoc* doc, const char* path);
// ini_saveDurably, unless the path is a regular file that holds exactly the bytes it would
// write: then nothing is written (no temporary file, sync or rename) and the file is remembered
// as a save remembers it. 1 when it wrote, 0 when the file held those bytes already, or the
// results of ini_saveDurably.
int ini_saveDurablyWhenChanged(tIniDoc* doc, const char* path);
// Removes the temporary files that saves of the file leave beside it when the process dies
// before their rename ("ini$$.TMP" and six letters or digits, in the file's directory); the
// count removed, or -12, -22. Only for the one writer of that directory: it would take the
// temporary file away from a save running at the same time.
int ini_removeTemporaries(const char* path);
// 1 when the remembered file's modification time differs from the remembered one, 0 when equal,
// -4 without a remembered path, -22 when the file's status cannot be read.
int ini_isModified(const tIniDoc* doc);

int ini_sectionCount(const tIniDoc* doc);
// 1 and the name (owned by the document) for a position from 1 to the count, else 0; that
// section becomes lastSection.
int ini_sectionName(tIniDoc* doc, int position, const char** name);
// Lookups: 1 when found, 0 when not (also for a null name).
int ini_sectionExists(tIniDoc* doc, const char* section);
int ini_keyExists(tIniDoc* doc, const char* section, const char* key);
// 1 and the stored value (owned by the document, valid until the next edit), or 0.
int ini_getValue(tIniDoc* doc, const char* section, const char* key, const char** value);
// The number of keys of the section (0 when there is none), and by position from 1 to that count
// 1 and the key's name (owned by the document), else 0.
int ini_keyCount(tIniDoc* doc, const char* section);
int ini_keyName(tIniDoc* doc, const char* section, int position, const char** name);
// The 1-based line of the file that gave the key its value (of a joined line key its first line;
// of a key held twice the line of the value kept), or with a null key that of the section's
// first header; 0 when there is no such key or section, or it was set by an edit.
long ini_line(tIniDoc* doc, const char* section, const char* key);
// 1 and the number; 0 for a missing key or an empty or blank value; -5022 (-5021) for a value
// that is not: optional white space, at most one sign, decimal digits, optional white space.
// Hexadecimal and octal forms ("0x10", "010") are refused; U32 refuses any "-", also "-0".
// *value is written only for the result 1.
int ini_getU32(tIniDoc* doc, const char* section, const char* key, std::uint32_t* value);
int ini_getI32(tIniDoc* doc, const char* section, const char* key, std::int32_t* value);

// Stores the trimmed value (null counts as empty) under the key, replacing its value in place or
// appending it, and appending the section when it is new; 1, or -6 for a section or key name
// that is null, empty or blank, -12 when memory is short.
int ini_setValue(tIniDoc* doc, const char* section, const char* key, const char* value,
                 bool quoted);
// ini_setValue, quoted, of the value with TAB, LF, double quote and backslash written as \t, \n,
// \" and \\ and every other control byte as \xNN. Reading decodes none of them.
int ini_setString(tIniDoc* doc, const char* section, const char* key, const char* value);
// ini_setValue, bare, of the decimal text ("%u", "%d").
int ini_setU32(tIniDoc* doc, const char* section, const char* key, std::uint32_t value);
int ini_setI32(tIniDoc* doc, const char* section, const char* key, std::int32_t value);
// 1 when renamed (to the trimmed new name, not checked against the other sections), 0 when there
// is no such section, -12 when memory is short.
int ini_renameSection(tIniDoc* doc, const char* section, const char* newName);
// 1 when removed (with all its keys, for a section), else 0.
int ini_removeKey(tIniDoc* doc, const char* section, const char* key);
int ini_removeSection(tIniDoc* doc, const char* section);

}  // namespace ZUQOR_NAMESPACE

#endif
