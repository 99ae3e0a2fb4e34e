#include "cTerminalNameDb.h"

#include "error/tStatusConversion.h"
#include "error/zuerrCodes.h"
#include "error/zuerrRaise.h"
#include "inifile/unescapeString.h"

#include <zuqor/qorManager.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace ZUQOR_NAMESPACE {
namespace {

constexpr const char kModelKey[] = "Model";
constexpr const char kTerminalNameKey[] = "TerminalName";
// The system's text for "none".
constexpr const char kNone[] = "_";

// A string store escapes control bytes and then trims the stored text, so the other outer blanks
// of a text never reach the file. Models and bases are taken without them: what is compared and
// handed out is then what the file gives back in the next run.
std::string withoutOuterBlanks(const std::string& text) {
    const auto trimmed = [](char byte) {
        const unsigned char code = static_cast<unsigned char>(byte);
        return std::isspace(code) != 0 && code >= 0x20 && code != 0x7F;
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && trimmed(text[begin])) ++begin;
    while (end > begin && trimmed(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The base followed by zero or more decimal digits.
bool belongsToBase(const std::string& name, const std::string& base) {
    if (name.size() < base.size() || name.compare(0, base.size(), base) != 0) return false;
    for (std::size_t i = base.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

// The number of a name that belongs to `base` when it is at most `limit`, else 0 (also for no
// digits). Digits stop counting once past the limit, so a long digit string can neither overflow
// nor wrap to a small number.
std::size_t smallNumberOf(const std::string& name, const std::string& base, std::size_t limit) {
    std::size_t number = 0;
    for (std::size_t i = base.size(); i < name.size() && number <= limit; ++i) {
        number = number * 10 + static_cast<std::size_t>(name[i] - '0');
    }
    return number > limit ? 0 : number;
}

// Beyond any count of sections a file can hold, so larger numbers never decide the smallest free
// one, and small enough that counting digits up to it cannot overflow.
constexpr std::size_t kLargestNumber = SIZE_MAX / 16;

// The number that a stored name takes for the base, 0 when none ("_", another base, no digits,
// zero, or too large to matter).
std::size_t takenNumberOf(const std::string& name, const std::string& base) {
    if (name == kNone || !belongsToBase(name, base)) return 0;
    return smallNumberOf(name, base, kLargestNumber);
}

}  // namespace

cTerminalNameDb::~cTerminalNameDb() {
    try {
        release();
    } catch (...) {
        // The filesystem object drops the lock when it goes.
    }
}

void cTerminalNameDb::requireOpen(int line) const {
    if (!mOpened || (!mReader && !mFilesystem.isLocked())) {
        zuerr::raise(kQorManErrSoftwareFault, "kQorManErrSoftwareFault", ZUERR_SOURCE_FILE, line);
    }
}

void cTerminalNameDb::load() {
    if (mOpened || mFilesystem.isLocked()) ZUERR_RAISE(kQorManErrSoftwareFault);
    const std::string directory = mFilesystem.getStateDirectory();
    const std::string lockPath = directory + kLockFileName;
    const std::string namesPath = directory + kNamesFileName;
    mFilesystem.ensureFileExists(lockPath, kLockFileMode);
    const bool writer = mFilesystem.lock(lockPath);
    if (writer) {
        mFilesystem.ensureFileExists(namesPath, kNamesFileMode);
        // Said with its own code here; the names file's reader refuses such files in any case.
        struct stat names = {};
        if (lstat(namesPath.c_str(), &names) == 0 && !S_ISREG(names.st_mode)) {
            ZUERR_RAISE_MESSAGE(zuerr::kStateErrNotRegularFile, namesPath.c_str());
        }
    } else {
        mFilesystem.lockForReading(namesPath);
    }
    // A writer whose names file is not writable to it reads as a reader does.
    mReadOnly = !writer || faccessat(AT_FDCWD, namesPath.c_str(), W_OK, AT_EACCESS) != 0;
    nZUPEMO000::tStatus status;
    const std::uint32_t flags =
        cIniFile::kNoSymbolicLink | (mReadOnly ? cIniFile::kReadOnly : std::uint32_t{0});
    mIniFile.open(namesPath.c_str(), flags, &status);
    zuerr::throwIfError(status);
    // Only the holder of the writers' lock saves here, so a temporary file is a killed save's
    // leftover.
    if (writer && !mReadOnly) mIniFile.removeLeftoverTemporaries(&status);
    // A reader has read all it needs: an in-place writer need not wait for its discovery.
    if (!writer) mFilesystem.unlock();
    mReader = !writer;
    findShadowedEntries();
    mTakenNumbers.clear();
    mOpened = true;
}

void cTerminalNameDb::findShadowedEntries() {
    mShadowed.clear();
    nZUPEMO000::tStatus status;
    std::vector<std::string> sections;
    mIniFile.getSectionNames(sections, &status);
    zuerr::throwIfError(status);
    // Almost every file holds each name once, so the scan keeps a hash per name and compares
    // names only where two hashes meet; in file order within equal hashes.
    std::vector<std::pair<std::size_t, std::size_t>> hashes;
    hashes.reserve(sections.size());
    for (std::size_t index = 0; index < sections.size(); ++index) {
        const std::string name = readEntry(sections[index], kTerminalNameKey);
        if (name != kNone) hashes.emplace_back(std::hash<std::string>{}(name), index);
    }
    std::sort(hashes.begin(), hashes.end());
    for (std::size_t run = 0; run < hashes.size();) {
        std::size_t end = run + 1;
        while (end < hashes.size() && hashes[end].first == hashes[run].first) ++end;
        std::set<std::string> held;
        for (std::size_t entry = run; end - run > 1 && entry < end; ++entry) {
            const std::string& section = sections[hashes[entry].second];
            if (!held.insert(readEntry(section, kTerminalNameKey)).second) {
                mShadowed.insert(section);
            }
        }
        run = end;
    }
}

void cTerminalNameDb::assignTerminalName(const cSlotPath& slotPath, const std::string& modelName,
                                         const std::string& terminalNameBase,
                                         std::string& terminalName) {
    requireOpen(__LINE__);
    const std::string model = withoutOuterBlanks(modelName);
    const std::string base = withoutOuterBlanks(terminalNameBase);
    if (findStoredName(slotPath, model, base, terminalName)) return;
    std::string newName;
    makeNewName(base, newName);
    storeEntry(slotPath, model, newName);
    terminalName = newName;
}

void cTerminalNameDb::save() {
    requireOpen(__LINE__);
    if (mReadOnly) return;
    nZUPEMO000::tStatus status;
    mIniFile.saveDurablyWhenChanged(&status);
    zuerr::throwIfError(status);
}

void cTerminalNameDb::release() {
    if (mOpened) {
        mIniFile.close();
        mOpened = false;
        mReader = false;
        mShadowed.clear();
        mTakenNumbers.clear();
    }
    if (mFilesystem.isLocked()) mFilesystem.unlock();
}

bool cTerminalNameDb::findStoredName(const cSlotPath& slotPath, const std::string& modelName,
                                     const std::string& base, std::string& terminalName) {
    if (modelName == kNone || base == kNone) ZUERR_RAISE(kQorManErrInvalidParam);
    nZUPEMO000::tStatus status;
    std::string section;
    slotPath.toText(section, &status);
    zuerr::throwIfError(status);
    const std::string storedModel = readEntry(section, kModelKey);
    const std::string storedName = readEntry(section, kTerminalNameKey);
    // An empty model is stored empty, and an empty entry reads as "_".
    const std::string model = modelName.empty() ? kNone : modelName;
    if (storedModel != model || !belongsToBase(storedName, base)) return false;
    if (mShadowed.count(section) != 0) return false;
    terminalName = storedName;
    return true;
}

cTerminalNameDb::sTakenNumbers& cTerminalNameDb::takenNumbers(const std::string& base) {
    const auto known = mTakenNumbers.find(base);
    if (known != mTakenNumbers.end()) return known->second;
    nZUPEMO000::tStatus status;
    std::vector<std::string> sections;
    mIniFile.getSectionNames(sections, &status);
    zuerr::throwIfError(status);
    sTakenNumbers numbers;
    for (const std::string& section : sections) {
        const std::size_t number = takenNumberOf(readEntry(section, kTerminalNameKey), base);
        if (number != 0) ++numbers.holders[number];
    }
    while (numbers.holders.count(numbers.firstUnheld) != 0) ++numbers.firstUnheld;
    return mTakenNumbers.emplace(base, std::move(numbers)).first->second;
}

void cTerminalNameDb::makeNewName(const std::string& base, std::string& terminalName) {
    const sTakenNumbers& numbers = takenNumbers(base);
    const std::size_t n = numbers.freed.empty() ? numbers.firstUnheld : *numbers.freed.begin();
    terminalName = base + std::to_string(n);
}

std::string cTerminalNameDb::readEntry(const std::string& section, const char* key) {
    nZUPEMO000::tStatus status;
    std::string value;
    mIniFile.getString(section.c_str(), key, value, &status);
    if (status.isError() || value.empty()) return kNone;
    return unescapeString(value);
}

void cTerminalNameDb::storeEntry(const cSlotPath& slotPath, const std::string& modelName,
                                 const std::string& terminalName) {
    nZUPEMO000::tStatus status;
    std::string section;
    slotPath.toText(section, &status);
    zuerr::throwIfError(status);
    const std::string oldName = readEntry(section, kTerminalNameKey);
    try {
        mIniFile.setString(section.c_str(), kModelKey, modelName.c_str(), &status);
        zuerr::throwIfError(status);
        mIniFile.setString(section.c_str(), kTerminalNameKey, terminalName.c_str(), &status);
        zuerr::throwIfError(status);
    } catch (...) {
        // What the section holds now is not known here: the numbers are counted again.
        mTakenNumbers.clear();
        throw;
    }
    // A fresh name is held by no other section.
    mShadowed.erase(section);
    // As the file gives the name back, which is what the next count would see.
    const std::string newName = readEntry(section, kTerminalNameKey);
    for (auto& entry : mTakenNumbers) {
        sTakenNumbers& numbers = entry.second;
        const std::size_t released = takenNumberOf(oldName, entry.first);
        const std::size_t taken = takenNumberOf(newName, entry.first);
        if (released == taken) continue;
        if (released != 0) {
            const auto held = numbers.holders.find(released);
            if (held != numbers.holders.end() && --held->second == 0) {
                numbers.holders.erase(held);
                if (released < numbers.firstUnheld) numbers.freed.insert(released);
            }
        }
        if (taken != 0 && ++numbers.holders[taken] == 1) {
            numbers.freed.erase(taken);
            while (numbers.holders.count(numbers.firstUnheld) != 0) ++numbers.firstUnheld;
        }
    }
}

}  // namespace ZUQOR_NAMESPACE
