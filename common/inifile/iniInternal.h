// What the files of the INI engine share: the text and array helpers of the document, the lookup
// rule, the parser over a line source and the serializer over a line sink. Internal to the engine
// (and to its unit test); nothing here throws, every allocation is malloc/realloc/free.
#ifndef ZUQOR_COMMON_INIFILE_ININTERNAL_H
#define ZUQOR_COMMON_INIFILE_ININTERNAL_H

#include "inifile/iniEngine.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

namespace ZUQOR_NAMESPACE {
namespace nIniEngine {

// White space as the C library's isspace classifies it, for any byte value.
bool isBlank(char byte);

// A malloc'd NUL-terminated copy of length bytes of text; null when memory is short.
char* copyText(const char* text, std::size_t length);
// Moves *begin forward and *end backward over white space.
void trimRange(const char** begin, const char** end);

// A key or section in one malloc'd block with copies of the given texts (taken as they are, not
// trimmed); null when memory is short.
tIniKey* newKey(const char* name, std::size_t nameLength, const char* value,
                std::size_t valueLength, bool quoted);
// The same key carved from the document's key blocks (for the keys of a file being read).
tIniKey* newCarvedKey(tIniDoc* doc, const char* name, std::size_t nameLength, const char* value,
                      std::size_t valueLength, bool quoted);
tIniSection* newSection(const char* name, std::size_t nameLength);
void freeKey(tIniKey* key);
void freeSection(tIniSection* section);

// Append to the arrays, which double when full, and to a built index; kIniErrNoMemory or 0. On
// failure the element is not taken over (the caller still owns it).
int appendKey(const tIniDoc* doc, tIniSection* section, tIniKey* key);
int appendSection(tIniDoc* doc, tIniSection* section);
// Removes and frees the element at the index; the elements behind it move up.
void removeKeyAt(tIniSection* section, std::size_t index);
void removeSectionAt(tIniDoc* doc, std::size_t index);
// Removes and frees all sections and the key blocks, and clears lastSection.
void clearSections(tIniDoc* doc);

// Stores length bytes of text as the key's value: over the old one when it is no shorter (text
// may lie inside it), else in a block of its own; kIniErrNoMemory (value unchanged) or 0.
int replaceValue(tIniKey* key, const char* text, std::size_t length);
// Gives the section the name (text may lie inside the old one), kept in step with the section
// index; kIniErrNoMemory (name unchanged) or 0.
int renameTo(tIniDoc* doc, tIniSection* section, const char* text, std::size_t length);

// Remembers the file after a successful load or save: takes over the malloc'd path copy and the
// modification time.
void rememberFile(tIniDoc* doc, char* pathCopy, std::int64_t modificationTime);
// The modification time in whole seconds of the file at path; 0 when its status cannot be read.
std::int64_t modificationTimeOf(const char* path);

// Shared by the two saves that go through a temporary file beside the target (iniWriter.cpp):
// the length of the path's directory part including its last "/" (0 when it has none); the
// mkostemp template "ini$$.TMPXXXXXX" in that directory, malloc'd, or null when memory is
// short; and an fsync of that directory, which makes a rename durable (its result is ignored).
std::size_t directoryLength(const char* path);
char* temporaryTemplate(const char* path);
void syncDirectory(const char* path);
// What the saves find at the target, never following a symbolic link: kTargetRegular with its
// status, kTargetMissing, kTargetOther (a link, FIFO, directory, device or socket, which no save
// writes) or kTargetUnknown (its status cannot be read).
enum tTargetKind { kTargetRegular, kTargetMissing, kTargetOther, kTargetUnknown };
tTargetKind examineTarget(const char* path, struct stat* info);
// The length of the written form of the document, found by a serialization that writes
// nothing; 0, kIniErrCannotSplit or kIniErrNoMemory.
int writtenLength(const tIniDoc* doc, std::uint64_t* length);
// The largest file that the process may write (its soft file size limit); kNoFileSizeLimit when
// it has none. Writing past it would raise SIGXFSZ, whose default action ends the process.
constexpr std::uint64_t kNoFileSizeLimit = UINT64_MAX;
std::uint64_t fileSizeLimit();
// Checks the written form against the file size limit before a save writes any byte of it: 0
// with *length its length, or kUnknownLength where there is no limit (and counting would cost a
// serialization); kIniErrWrite when it is longer than the limit, or the serializer's error.
constexpr std::uint64_t kUnknownLength = UINT64_MAX;
int checkWrittenLength(const tIniDoc* doc, std::uint64_t* length);

// The indexes of the sections of a document and of the keys of a section (iniSectionIndex.cpp),
// which lookups ask first. They hash exact bytes in case-sensitive documents, the upper-cased
// name without outer white space otherwise. Each lookup returns the element of that name,
// building the index when it is missing; *answered is false when the index cannot tell (few
// elements, memory short, a name held twice, where the first in file order must win) and the
// caller must compare every name. Null when answered and there is none.
tIniSection* indexedSection(tIniDoc* doc, const char* name, bool* answered);
tIniKey* indexedKey(const tIniDoc* doc, tIniSection* section, const char* name, bool* answered);
// Takes an element appended to the document or section into a built index.
void indexAppended(tIniDoc* doc, tIniSection* section);
void keyIndexAppended(const tIniDoc* doc, tIniSection* section, tIniKey* key);
// Takes an element out of a built index before it is removed or its name changes.
void indexRemoving(tIniDoc* doc, tIniSection* section);
void keyIndexRemoving(tIniSection* section, tIniKey* key);
// Frees an index; the next lookup builds it again.
void dropSectionIndex(tIniDoc* doc);
void dropKeyIndex(tIniSection* section);

// The lookup rule of the document (exact bytes, or outer white space and case ignored).
bool namesMatch(const tIniDoc* doc, const char* a, const char* b);
// The section of that name, lastSection first; a found section becomes lastSection. Null when
// there is none (also for a null name).
tIniSection* findSection(tIniDoc* doc, const char* name);
// The first key of that name in the section, and its index; null when there is none.
tIniKey* findKey(const tIniDoc* doc, tIniSection* section, const char* name, std::size_t* index);

// Whether the name is a line key: the first " Line" of the name (exact case) is followed by one or
// more decimal digits that run to the end. Then *baseLength is the length of the text before
// " Line" and *numberIsOne whether the digits have the value 1 (any count of digits and leading
// zeros). Either out-pointer may be null.
bool splitLineKeyName(const char* name, std::size_t* baseLength, bool* numberIsOne);

// The line source that the parser pulls lines from. It stores the next bytes of the current line
// into buffer, at most freeLength - 1 of them, NUL-terminates them and returns their count, or a
// negative result for a read error. *lineComplete is set when the line ended (at its line end, or
// at the end of the stream after bytes of the line), *endOfFile when the stream has no bytes left,
// *lineNumber to the 1-based number of the current line. When neither flag is set the buffer was
// filled and the line goes on in the next call. A line never holds an end-of-line byte or a NUL.
typedef int (*tIniLineSource)(void* context, char* buffer, std::size_t freeLength, bool* endOfFile,
                              bool* lineComplete, long* lineNumber);
// Parses all lines of the source into the document (which the caller has emptied) and joins the
// line keys at the end; 0, kIniErrNoMemory or the source's negative result.
int parseLines(tIniDoc* doc, tIniLineSource source, void* context);
// Joins every run of line keys of every section into its first key; 0 or kIniErrNoMemory. A
// joined value that a bare key line would not carry back is marked quoted, and a joined key
// that takes the name of another key of its section merges with it (the first position keeps
// the last value), so that a document read from a file writes back the same.
int joinLineKeys(tIniDoc* doc);

// The line sink that the serializer pushes lines to, one line without its line end at a time; a
// negative result stops the serializer and becomes its result.
typedef int (*tIniLineSink)(void* context, const char* line);
// Hands the whole document to the sink in the written form, splitting long key lines when
// lineWidth is not -1; 0, kIniErrCannotSplit, kIniErrNoMemory or the sink's negative result.
int serialize(const tIniDoc* doc, tIniLineSink sink, void* context);

}  // namespace nIniEngine
}  // namespace ZUQOR_NAMESPACE

#endif
