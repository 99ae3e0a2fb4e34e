// Terminal names over a names file and a list of assignments made from the input. The first byte
// holds flags (let the first save fail under a file size limit of 0, skip the save, create the
// lock file beforehand); the bytes up to the first 0x01 are the names file; the rest, split at
// 0x01, gives up to eight assignments of three fields each: slot path text, model name, name base.
//
// One run takes the lock, opens the names file, makes the assignments, saves and releases, through
// the plug-in's own filesystem object over a state directory of this process. A reference of what
// the names file says gives every name the database must hand out. After the save the file must
// hold every section, key and value it held before, in place, except the entries the run wrote;
// a newly given name belongs to one slot path only; a failed save leaves the old bytes and no
// temporary file; a second run must give every slot path the name the first one left it. A names
// file that cannot be read fails the load with its status, and the lock is still released.
#include "cPciQorFilesystem.h"
#include "cTerminalNameDb.h"

#include "error/zuerrCodes.h"
#include "error/zuerrException.h"
#include "iniStoredText.h"
#include "inifile/cIniFile.h"
#include "inifile/iniEngine.h"
#include "inifile/unescapeString.h"
#include "scratchDirectory.h"
#include "slotpath/cSlotPath.h"

#include <zuqor/qorManager.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace zq = ZUQOR_NAMESPACE;
using iniStoredText::isBlank;
using iniStoredText::storedForm;
using iniStoredText::trim;
using zq::cIniFile;
using zq::cSlotPath;
using zq::cTerminalNameDb;
using zq::nZUPEMO000::tStatus;

void check(bool condition) {
    if (!condition) std::abort();
}

// ---- the per-process state directory ----------------------------------------------------------

// On a memory file system where there is one: every save syncs the file and its directory.
const char* stateDirectory() {
    static const char* const directory = [] {
        // A write beyond the file size limit fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        return scratchDirectory("terminalNamesFuzz.").c_str();
    }();
    return directory;
}

std::string statePath(const char* name) { return std::string(stateDirectory()) + "/" + name; }

std::vector<std::string> directoryEntries() {
    std::vector<std::string> names;
    DIR* stream = ::opendir(stateDirectory());
    check(stream != nullptr);
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
    return names;
}

void writeFile(const std::string& path, const std::string& bytes) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(descriptor >= 0);
    check(::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    check(::close(descriptor) == 0);
}

std::string readFile(const std::string& path) {
    std::string bytes;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    check(descriptor >= 0);
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0) bytes.append(buffer, count);
    check(count == 0 && ::close(descriptor) == 0);
    return bytes;
}

mode_t modeOf(const std::string& path) {
    struct stat info;
    check(::stat(path.c_str(), &info) == 0);
    return info.st_mode & 07777;
}

// The plug-in's filesystem object with its real file creation and record lock, over the state
// directory of this process.
class cFuzzFilesystem : public zq::cPciQorFilesystem {
public:
    std::string getStateDirectory() override { return std::string(stateDirectory()) + "/"; }
};

// ---- what a names file says -------------------------------------------------------------------

struct sKey {
    std::string name;
    std::string value;
    bool quoted;
    bool operator==(const sKey& other) const {
        return name == other.name && value == other.value && quoted == other.quoted;
    }
};

struct sSection {
    std::string name;
    std::vector<sKey> keys;
    bool operator==(const sSection& other) const {
        return name == other.name && keys == other.keys;
    }
};

// The whole document as the engine reads it with the settings of the names file (names match
// with their case); false when the file cannot be read.
bool readDocument(const std::string& path, std::vector<sSection>& sections) {
    zq::tIniDoc* doc = zq::ini_create();
    check(doc != nullptr);
    zq::ini_setLayout(doc, -1, false);
    zq::ini_setCaseSensitive(doc, true);
    const bool read = zq::ini_load(doc, path.c_str()) == 0;
    sections.clear();
    for (std::size_t s = 0; read && s < doc->sectionCount; ++s) {
        const zq::tIniSection* section = doc->sections[s];
        sections.push_back({section->name, {}});
        for (std::size_t k = 0; k < section->keyCount; ++k) {
            const zq::tIniKey* key = section->keys[k];
            sections.back().keys.push_back({key->name, key->value, key->quoted});
        }
    }
    zq::ini_destroy(doc);
    return read;
}

sSection* findSection(std::vector<sSection>& sections, const std::string& name) {
    for (sSection& section : sections) {
        if (section.name == name) return &section;
    }
    return nullptr;
}

const sKey* findKey(const sSection& section, const std::string& name) {
    for (const sKey& key : section.keys) {
        if (key.name == name) return &key;
    }
    return nullptr;
}

// What the database reads from an entry: the decoded value, "_" when missing or empty.
std::string entryOf(const std::vector<sSection>& sections, const std::string& section,
                    const char* key) {
    for (const sSection& candidate : sections) {
        if (candidate.name != section) continue;
        const sKey* found = findKey(candidate, key);
        return found == nullptr || found->value.empty() ? "_" : zq::unescapeString(found->value);
    }
    return "_";
}

// A string store of one key, as the file must show it afterwards.
void storeKey(std::vector<sSection>& sections, const std::string& section, const char* key,
              const std::string& value) {
    sSection* target = findSection(sections, section);
    if (target == nullptr) {
        sections.push_back({section, {}});
        target = &sections.back();
    }
    for (sKey& existing : target->keys) {
        if (existing.name == key) {
            existing.value = storedForm(value);
            existing.quoted = true;
            return;
        }
    }
    target->keys.push_back({key, storedForm(value), true});
}

// The digits of a name of the base without leading zeros; false when the name is not of the
// base. "" stands for no number (no digits, or only zeros).
bool numberOf(const std::string& name, const std::string& base, std::string& digits) {
    if (name.compare(0, base.size(), base) != 0 || name.size() < base.size()) return false;
    digits = name.substr(base.size());
    for (const char byte : digits) {
        if (byte < '0' || byte > '9') return false;
    }
    digits.erase(0, digits.find_first_not_of('0') == std::string::npos
                        ? digits.size()
                        : digits.find_first_not_of('0'));
    return true;
}

// What the names file gives back for a text stored with a string store: the text itself without
// the outer blanks that escaping leaves as they are.
std::string readBack(const std::string& text) {
    const std::string back = zq::unescapeString(storedForm(text));
    const auto lost = [](char byte) {
        const unsigned char code = static_cast<unsigned char>(byte);
        return isBlank(byte) && code >= 0x20 && code != 0x7F;
    };
    std::size_t begin = 0, end = text.size();
    while (begin < end && lost(text[begin])) ++begin;
    while (end > begin && lost(text[end - 1])) --end;
    check(back == text.substr(begin, end - begin));
    return back;
}

// The name the database must give: the stored one when the entry holds the model and a name of
// the base and is the first entry to hold that name, else the base and the smallest number from 1
// that no stored name of the base holds. Model and base count as the file gives them back, so
// that the next run finds them again. `firstHolders` maps each name to the section that owns it:
// the first in the file, or the last one given that name.
std::string expectedName(const std::vector<sSection>& sections,
                         const std::map<std::string, std::string>& firstHolders,
                         const std::string& section, const std::string& givenModel,
                         const std::string& givenBase, bool& kept) {
    const std::string model = readBack(givenModel);
    const std::string base = readBack(givenBase);
    std::string digits;
    const std::string stored = entryOf(sections, section, "TerminalName");
    const auto holder = firstHolders.find(stored);
    kept = entryOf(sections, section, "Model") == (model.empty() ? "_" : model) &&
           numberOf(stored, base, digits) && holder != firstHolders.end() &&
           holder->second == section;
    if (kept) return stored;
    std::set<std::string> used;
    for (const sSection& candidate : sections) {
        const std::string name = entryOf(sections, candidate.name, "TerminalName");
        if (name != "_" && numberOf(name, base, digits) && !digits.empty()) used.insert(digits);
    }
    unsigned long number = 1;
    while (used.count(std::to_string(number)) != 0) ++number;
    return base + std::to_string(number);
}

// ---- the input --------------------------------------------------------------------------------

constexpr std::uint8_t kFailFirstSave = 0x01;
constexpr std::uint8_t kSkipSave = 0x02;
constexpr std::uint8_t kLockFileExists = 0x04;
constexpr char kSeparator = '\x01';
constexpr std::size_t kMostAssignments = 8;

struct sAssignment {
    std::string slot;
    std::string model;
    std::string base;
};

// A text as a caller can hand it over: a C text holds no NUL.
std::string withoutNul(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> out;
    std::size_t begin = 0;
    while (out.size() < 3 * kMostAssignments) {
        const std::size_t separator = text.find(kSeparator, begin);
        out.push_back(text.substr(begin, separator - begin));
        if (separator == std::string::npos) break;
        begin = separator + 1;
    }
    return out;
}

// ---- one run ----------------------------------------------------------------------------------

std::int32_t codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const zq::zuerr::Exception& error) {
        return error.code();
    }
    return 0;
}

struct sRun {
    cFuzzFilesystem filesystem;
    cIniFile iniFile;
    cTerminalNameDb names{filesystem, iniFile};

    // The section name of a slot path text, and the name the database gives there.
    std::string assign(const std::string& slot, const std::string& model, const std::string& base,
                       std::string& section, std::int32_t& code) {
        tStatus status;
        const cSlotPath path(slot.c_str(), &status);
        check(status.code == 0 || status.code == zq::zuerr::kSlotPathErrSyntax);
        tStatus textStatus;
        check(path.toText(section, &textStatus));
        std::string name = "<unset>";
        code = codeOf([&] { names.assignTerminalName(path, model, base, name); });
        return name;
    }
};

// The lock is held from load to release and gone afterwards.
void checkReleased(sRun& run) {
    run.names.release();
    check(!run.filesystem.isLocked());
    run.names.release();
    check(!run.filesystem.isLocked());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    stateDirectory();
    for (const std::string& name : directoryEntries()) ::unlink(statePath(name.c_str()).c_str());

    const std::uint8_t flags = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = rest.find(kSeparator);
    const std::string content = rest.substr(0, split);
    std::vector<sAssignment> assignments;
    if (split != std::string::npos) {
        const std::vector<std::string> parts = fields(rest.substr(split + 1));
        for (std::size_t i = 0; i + 2 < parts.size(); i += 3) {
            assignments.push_back({parts[i], withoutNul(parts[i + 1]), withoutNul(parts[i + 2])});
        }
    }

    const std::string namesPath = statePath(cTerminalNameDb::kNamesFileName);
    const std::string lockPath = statePath(cTerminalNameDb::kLockFileName);
    writeFile(namesPath, content);
    if ((flags & kLockFileExists) != 0) writeFile(lockPath, "");
    const mode_t mode = modeOf(namesPath);

    std::vector<sSection> before;
    const bool readable = readDocument(namesPath, before);

    // ---- the first run
    sRun first;
    const std::int32_t loadCode = codeOf([&] { first.names.load(); });
    check(first.filesystem.isLocked());
    check(readFile(lockPath).empty());
    if (!readable) {
        // The names file's status, and nothing works until the release drops the lock.
        check(loadCode == zq::zuerr::kIniFileErrUnreadable);
        std::string section;
        std::int32_t code = 0;
        first.assign("MR00:08", "Model", "QOR", section, code);
        check(code == kQorManErrSoftwareFault);
        check(codeOf([&] { first.names.save(); }) == kQorManErrSoftwareFault);
        checkReleased(first);
        check(readFile(namesPath) == content);
        return 0;
    }
    check(loadCode == 0);
    check(codeOf([&] { first.names.load(); }) == kQorManErrSoftwareFault);

    std::vector<sSection> expected = before;
    std::map<std::string, std::string> firstHolders;
    for (const sSection& section : before) {
        const std::string name = entryOf(before, section.name, "TerminalName");
        if (name != "_") firstHolders.emplace(name, section.name);
    }
    // Per section: the model, base and name of its last assignment, and whether that name is new.
    struct sFinal {
        std::string slot, model, base, name;
        bool made;
    };
    std::map<std::string, sFinal> finals;
    for (const sAssignment& assignment : assignments) {
        std::string section;
        std::int32_t code = 0;
        const std::string name =
            first.assign(assignment.slot, assignment.model, assignment.base, section, code);
        if (readBack(assignment.model) == "_" || readBack(assignment.base) == "_") {
            check(code == kQorManErrInvalidParam);
            continue;
        }
        check(code == 0);
        bool kept = false;
        check(name == expectedName(expected, firstHolders, section, assignment.model,
                                   assignment.base, kept));
        if (!kept) {
            storeKey(expected, section, "Model", assignment.model);
            storeKey(expected, section, "TerminalName", name);
            firstHolders[name] = section;
        }
        const bool made = !kept || (finals.count(section) != 0 && finals[section].made &&
                                    finals[section].name == name);
        finals[section] = {assignment.slot, assignment.model, assignment.base, name, made};
    }
    // The same again within the run keeps every name.
    for (const auto& entry : finals) {
        std::string section;
        std::int32_t code = 0;
        const sFinal& last = entry.second;
        check(first.assign(last.slot, last.model, last.base, section, code) == last.name);
        check(code == 0 && section == entry.first);
    }

    if ((flags & kSkipSave) != 0) {
        // Names given but not saved are lost at the release, and the file is as it was.
        checkReleased(first);
        check(readFile(namesPath) == content);
        return 0;
    }
    if ((flags & kFailFirstSave) != 0) {
        struct rlimit limit;
        check(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
        struct rlimit none = limit;
        none.rlim_cur = 0;
        check(::setrlimit(RLIMIT_FSIZE, &none) == 0);
        const std::int32_t code = codeOf([&] { first.names.save(); });
        check(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        check(code == 0 || code == zq::zuerr::kIniFileErrRefused);
        if (code != 0) {
            check(readFile(namesPath) == content);
            check(directoryEntries().size() == 2);
        }
    }
    check(codeOf([&] { first.names.save(); }) == 0);
    checkReleased(first);
    check(directoryEntries().size() == 2);
    check(modeOf(namesPath) == mode);

    // Nothing that the file held is lost, and the run's entries are in it.
    std::vector<sSection> after;
    check(readDocument(namesPath, after));
    check(after == expected);
    for (const auto& entry : finals) {
        if (!entry.second.made) continue;
        for (const sSection& section : after) {
            if (section.name == entry.first) continue;
            check(entryOf(after, section.name, "TerminalName") != entry.second.name);
        }
    }
    const std::string saved = readFile(namesPath);

    // ---- the second run keeps every name
    sRun second;
    second.names.load();
    for (const auto& entry : finals) {
        std::string section;
        std::int32_t code = 0;
        const sFinal& last = entry.second;
        check(second.assign(last.slot, last.model, last.base, section, code) == last.name);
        check(code == 0);
    }
    checkReleased(second);
    check(readFile(namesPath) == saved);
    return 0;
}
