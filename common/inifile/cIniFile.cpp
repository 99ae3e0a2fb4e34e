#include "inifile/cIniFile.h"

#include "error/zuerrCodes.h"

#include <climits>
#include <cstdio>
#include <new>

namespace ZUQOR_NAMESPACE {
namespace {

using nZUPEMO000::holdsError;
using nZUPEMO000::tStatus;

constexpr const char kSource[] = "cIniFile";

// The line comes from the caller, so the entry points at the check that failed and not at this
// helper. A null status drops the record.
void record(tStatus* status, std::int32_t code, int line) {
    if (status != nullptr) status->record(code, ZUQOR_COMPONENT, kSource, line);
}

// Whether a number getter's result holds a number; missing or blank (0) and refused values
// (negative) are recorded.
bool acceptNumber(int result, tStatus* status, int line) {
    if (result == 1) return true;
    record(status, result == 0 ? zuerr::kIniFileErrNoKey : zuerr::kIniFileErrNotANumber, line);
    return false;
}

// Calls visit(begin, length) for each comma-separated piece of value until it returns false. An
// empty value has no pieces, and a comma at the very end opens no empty last piece.
template <typename Visit>
void forEachPiece(const std::string& value, Visit visit) {
    if (value.empty()) return;
    std::size_t begin = 0;
    for (;;) {
        // The value 1,,2, gives the pieces 1, an empty one and 2: the second search starts at 2
        // and finds its comma there, so the length is 0, and the last comma ends the walk.
        const std::size_t comma = value.find(',', begin);
        const std::size_t end = comma == std::string::npos ? value.size() : comma;
        if (!visit(begin, end - begin)) return;
        if (comma == std::string::npos || comma + 1 == value.size()) return;
        begin = comma + 1;
    }
}

// Saves with the engine function, again and again (at most five times) while a new modification
// time is required and the file still has the one from before; whether that succeeded.
bool saveRepeatedly(tIniDoc* document, const char* path, bool requireNewTimestamp,
                    int (*saveFile)(tIniDoc*, const char*)) {
    // Each attempt is compared with the time from before the first one. Without
    // requireNewTimestamp a single successful save is enough.
    const std::int64_t before = document->modificationTime;
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (saveFile(document, path) < 0) return false;
        if (!requireNewTimestamp || document->modificationTime != before) return true;
    }
    // Reached when five saves went through but the time never moved; the callers then record
    // kIniFileErrRefused as for a failed save.
    return false;
}

}  // namespace

cIniFile::~cIniFile() { close(); }

bool cIniFile::checkOpen(tStatus* status, int line) {
    // A non-null mDocument is what open means here, so a failed ini_create in open or clear leaves
    // the object closed.
    if (mDocument != nullptr) return true;
    record(status, zuerr::kIniFileErrNotOpen, line);
    return false;
}

bool cIniFile::checkEditable(tStatus* status, int line) {
    if (!checkOpen(status, line)) return false;
    if (!mReadOnly) return true;
    record(status, zuerr::kIniFileErrReadOnly, line);
    return false;
}

void cIniFile::open(const char* path, std::uint32_t flags, tStatus* status) {
    if (holdsError(status)) return;
    if (path == nullptr || path[0] == '\0') {
        record(status, zuerr::kIniFileErrNoPath, __LINE__);
        return;
    }
    // The old document goes before the new path is stored, so no failure below can leave it paired
    // with the new path.
    close();
    try {
        mPath = path;
    } catch (const std::bad_alloc&) {
        record(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
        return;
    }
    // Files are read and rewritten as they stand: no line is split, the file is rewritten in
    // place, and names match with their case.
    mDocument = ini_create();
    mReadOnly = (flags & kReadOnly) != 0;
    if (mDocument == nullptr) {
        record(status, zuerr::kIniFileErrNoDocument, __LINE__);
        return;
    }
    ini_setLayout(mDocument, -1, false);
    ini_setCaseSensitive(mDocument, true);
    ini_setNoSymbolicLink(mDocument, (flags & kNoSymbolicLink) != 0);
    // The settings above are in place before the file is read. A failed load records the error yet
    // keeps the document, so checkOpen still passes until close.
    if (ini_load(mDocument, mPath.c_str()) < 0) {
        record(status, zuerr::kIniFileErrUnreadable, __LINE__);
    }
}

// Looks neither at the status nor at the document, so the path can still be asked for after close.
void cIniFile::getFilePath(std::string& out, tStatus* status) {
    try {
        out = mPath;
    } catch (const std::bad_alloc&) {
        record(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
    }
}

void cIniFile::close() {
    ini_destroy(mDocument);
    // Cleared so that checkOpen refuses later calls and a second close does not destroy the same
    // document twice. mPath stays.
    mDocument = nullptr;
}

void cIniFile::save(tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return;
    if (!saveRepeatedly(mDocument, mPath.c_str(), mRequireNewTimestamp, ini_save)) {
        record(status, zuerr::kIniFileErrRefused, __LINE__);
    }
}

void cIniFile::saveDurably(tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return;
    if (!saveRepeatedly(mDocument, mPath.c_str(), mRequireNewTimestamp, ini_saveDurably)) {
        record(status, zuerr::kIniFileErrRefused, __LINE__);
    }
}

bool cIniFile::saveDurablyWhenChanged(tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return false;
    const std::int64_t before = mDocument->modificationTime;
    const int result = ini_saveDurablyWhenChanged(mDocument, mPath.c_str());
    if (result == 0) return false;
    // A write that kept the old modification time is repeated as save repeats it.
    const bool saved =
        result > 0 && (!mRequireNewTimestamp || mDocument->modificationTime != before ||
                       saveRepeatedly(mDocument, mPath.c_str(), true, ini_saveDurably));
    if (!saved) record(status, zuerr::kIniFileErrRefused, __LINE__);
    return saved;
}

void cIniFile::removeLeftoverTemporaries(tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return;
    ini_removeTemporaries(mPath.c_str());
}

void cIniFile::clear(tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return;
    // The fresh document keeps the engine's own settings, not those that open applies.
    ini_destroy(mDocument);
    mDocument = ini_create();
    // After a failure the object counts as closed. After a success the path and the read-only flag
    // carry over, so save still writes to the same file.
    if (mDocument == nullptr) record(status, zuerr::kIniFileErrNoDocument, __LINE__);
}

void cIniFile::getSectionNames(std::vector<std::string>& out, tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return;
    const int count = ini_sectionCount(mDocument);
    // The engine counts sections from 1. Names are added behind what out already holds, and one
    // that cannot be read is skipped.
    for (int position = 1; position <= count; ++position) {
        const char* name = nullptr;
        if (ini_sectionName(mDocument, position, &name) != 1) continue;
        try {
            out.emplace_back(name);
        } catch (const std::bad_alloc&) {
            record(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
        }
    }
}

bool cIniFile::sectionExists(const char* section, tStatus* status) {
    // False also stands for a closed document or an error already held; only the status tells
    // these from a missing section.
    if (holdsError(status) || !checkOpen(status, __LINE__)) return false;
    return ini_sectionExists(mDocument, section) == 1;
}

bool cIniFile::keyExists(const char* section, const char* key, tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return false;
    return ini_keyExists(mDocument, section, key) == 1;
}

void cIniFile::removeKey(const char* section, const char* key, tStatus* status) {
    if (holdsError(status) || !checkEditable(status, __LINE__)) return;
    // Removing a key that is not there counts as an error, not as a silent success.
    if (ini_removeKey(mDocument, section, key) != 1) {
        record(status, zuerr::kIniFileErrNoKey, __LINE__);
    }
}

void cIniFile::removeSection(const char* section, tStatus* status) {
    if (holdsError(status) || !checkEditable(status, __LINE__)) return;
    if (ini_removeSection(mDocument, section) != 1) {
        record(status, zuerr::kIniFileErrNoSection, __LINE__);
    }
}

void cIniFile::renameSection(const char* section, const char* newName, tStatus* status) {
    if (holdsError(status) || !checkEditable(status, __LINE__)) return;
    if (ini_renameSection(mDocument, section, newName) != 1) {
        record(status, zuerr::kIniFileErrNoSection, __LINE__);
    }
}

void cIniFile::getString(const char* section, const char* key, std::string& out, tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return;
    const char* value = nullptr;
    // A missing key leaves out as it was, so a caller can preset a default.
    if (ini_getValue(mDocument, section, key, &value) != 1) {
        record(status, zuerr::kIniFileErrNoKey, __LINE__);
        return;
    }
    try {
        out = value;
    } catch (const std::bad_alloc&) {
        record(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
    }
}

void cIniFile::setString(const char* section, const char* key, const char* value, tStatus* status) {
    if (holdsError(status) || !checkEditable(status, __LINE__)) return;
    // Zero is a failure here too, unlike in ini_load and the save functions, where only negative
    // results fail.
    if (ini_setString(mDocument, section, key, value) <= 0) {
        record(status, zuerr::kIniFileErrRefused, __LINE__);
    }
}

void cIniFile::getHexU32(const char* section, const char* key, std::uint32_t& out,
                         tStatus* status) {
    if (holdsError(status)) return;
    std::string text;
    // getString makes the open check and records a missing key.
    getString(section, key, text, status);
    if (holdsError(status)) return;
    unsigned int value = 0;
    // %x takes an optional 0x and stops at the first character that is no hex digit, so 1F, 0x1f
    // and 0x1f;old all give 31. An empty text converts nothing and is recorded as a bad number.
    if (std::sscanf(text.c_str(), "%x", &value) != 1) {
        record(status, zuerr::kIniFileErrBadNumber, __LINE__);
        return;
    }
    out = value;
}

void cIniFile::setHexU32(const char* section, const char* key, std::uint32_t value,
                         tStatus* status) {
    if (holdsError(status) || !checkEditable(status, __LINE__)) return;
    char text[16];
    // The # form adds 0x except for zero: 255 becomes 0xff and 0 stays 0, and getHexU32 reads
    // both. The longest text, 0xffffffff, takes 11 bytes with its NUL.
    std::snprintf(text, sizeof text, "%#x", static_cast<unsigned int>(value));
    setString(section, key, text, status);
}

void cIniFile::getI32(const char* section, const char* key, std::int32_t& out, tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return;
    // A local takes the result, so out changes only once acceptNumber has agreed.
    std::int32_t value = 0;
    if (acceptNumber(ini_getI32(mDocument, section, key, &value), status, __LINE__)) out = value;
}

void cIniFile::setI32(const char* section, const char* key, std::int32_t value, tStatus* status) {
    if (holdsError(status) || !checkEditable(status, __LINE__)) return;
    if (ini_setI32(mDocument, section, key, value) <= 0) {
        record(status, zuerr::kIniFileErrRefused, __LINE__);
    }
}

void cIniFile::getU32(const char* section, const char* key, std::uint32_t& out, tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return;
    std::uint32_t value = 0;
    if (acceptNumber(ini_getU32(mDocument, section, key, &value), status, __LINE__)) out = value;
}

void cIniFile::setU32(const char* section, const char* key, std::uint32_t value, tStatus* status) {
    if (holdsError(status) || !checkEditable(status, __LINE__)) return;
    if (ini_setU32(mDocument, section, key, value) <= 0) {
        record(status, zuerr::kIniFileErrRefused, __LINE__);
    }
}

void cIniFile::getI32List(const char* section, const char* key, std::list<std::int32_t>& out,
                          tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return;
    std::string value;
    getString(section, key, value, status);
    if (holdsError(status)) return;
    forEachPiece(value, [&](std::size_t begin, std::size_t) {
        // The conversion stops at the comma that ends the piece, so the piece needs no copy.
        int number = 0;
        // %d skips leading blanks and ignores what follows the digits, so a piece 2x gives 2. An
        // empty piece fails: 1,,3 stores 1, records kIniFileErrBadNumber and leaves the 3 unread.
        if (std::sscanf(value.c_str() + begin, "%d", &number) != 1) {
            record(status, zuerr::kIniFileErrBadNumber, __LINE__);
            return false;
        }
        try {
            // Numbers go behind those out already holds, and those read before a failure stay.
            out.push_back(number);
        } catch (const std::bad_alloc&) {
            record(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
            return false;
        }
        return true;
    });
}

void cIniFile::setI32List(const char* section, const char* key,
                          const std::list<std::int32_t>& values, tStatus* status) {
    if (holdsError(status) || !checkEditable(status, __LINE__)) return;
    std::string text;
    try {
        char number[16];
        for (const std::int32_t value : values) {
            // An empty text marks the first number, which works because no number prints as
            // nothing. Comma, sign, ten digits and NUL take at most 13 bytes.
            std::snprintf(number, sizeof number, text.empty() ? "%d" : ",%d", value);
            text += number;
        }
    } catch (const std::bad_alloc&) {
        record(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
        return;
    }
    setString(section, key, text.c_str(), status);
}

void cIniFile::getStringList(const char* section, const char* key, std::list<std::string>& out,
                             tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return;
    std::string value;
    getString(section, key, value, status);
    if (holdsError(status)) return;
    forEachPiece(value, [&](std::size_t begin, std::size_t length) {
        try {
            // Pieces are stored as they stand, with their blanks, and empty ones are kept.
            out.emplace_back(value, begin, length);
        } catch (const std::bad_alloc&) {
            record(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
            return false;
        }
        return true;
    });
}

void cIniFile::setStringList(const char* section, const char* key,
                             const std::list<std::string>& values, tStatus* status) {
    if (holdsError(status) || !checkEditable(status, __LINE__)) return;
    std::string text;
    try {
        // A flag is needed because the first string may be empty: an empty string followed by a
        // must give ,a while a test of text.empty() would give a alone.
        bool first = true;
        for (const std::string& value : values) {
            if (!first) text += ',';
            text += value;
            first = false;
        }
    } catch (const std::bad_alloc&) {
        record(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
        return;
    }
    // An empty list stores an empty value, which getStringList reads back as no pieces. A string
    // with a comma inside comes back split.
    setString(section, key, text.c_str(), status);
}

void cIniFile::getKeyNames(const char* section, std::vector<std::string>& out, tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return;
    if (ini_sectionExists(mDocument, section) != 1) {
        record(status, zuerr::kIniFileErrNoSection, __LINE__);
        return;
    }
    const int count = ini_keyCount(mDocument, section);
    for (int position = 1; position <= count; ++position) {
        const char* name = nullptr;
        if (ini_keyName(mDocument, section, position, &name) != 1) continue;
        try {
            out.emplace_back(name);
        } catch (const std::bad_alloc&) {
            record(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
            return;
        }
    }
}

int cIniFile::getLine(const char* section, const char* key, tStatus* status) {
    if (holdsError(status) || !checkOpen(status, __LINE__)) return 0;
    const long line = ini_line(mDocument, section, key);
    return line > INT_MAX ? INT_MAX : static_cast<int>(line);
}

bool cIniFile::isModifiedOnDisk(tStatus* status) {
    if (holdsError(status)) return false;
    // A closed file gets a code of its own here, which is why checkOpen is not used.
    if (mDocument == nullptr) {
        record(status, zuerr::kIniFileErrNoModificationCheck, __LINE__);
        return false;
    }
    return ini_isModified(mDocument) != 0;
}

}  // namespace ZUQOR_NAMESPACE
