// The PCI plug-in's state directory, as the plug-in's own filesystem object names it: the
// directory and its two files, the lock and its holder, and the names file with the positions it
// remembers, looked up among this machine's bridges with the plug-in's bridge binding.
#include "cPciQorFilesystem.h"
#include "cTerminalNameDb.h"
#include "checkSupport.h"
#include "checks.h"
#include "error/tStatus.h"
#include "inifile/cIniFile.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "slotpath/cSlotPath.h"
#include "stateFiles.h"

#include <zuqor/qorStatus.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorcheck {
namespace {

namespace nPci = ZUQOR_NAMESPACE;

constexpr const char kCheck[] = "state";
// The plug-in's own names for its two state files.
constexpr const char* kNamesFile = nPci::cTerminalNameDb::kNamesFileName;
// Both names are appended to the directory without a separator, so the slash has to come from one
// of the two sides.
constexpr const char* kLockFile = nPci::cTerminalNameDb::kLockFileName;

// Gives, for example, "mode 0755, owner root:root". An id that has no entry in the user or group
// database is shown as its number.
std::string ownerText(const struct stat& info) {
    const passwd* user = getpwuid(info.st_uid);
    const group* users = getgrgid(info.st_gid);
    char mode[8];
    // The mask keeps the permission, set-id and sticky bits: at most four octal digits, which fit
    // the buffer with the terminator.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("mode ") + mode + ", owner " +
           (user ? user->pw_name : std::to_string(info.st_uid)) + ":" +
           (users ? users->gr_name : std::to_string(info.st_gid));
}

// Mode, owner and what this user may do, of each of the three.
void describePlaces(const std::string& directory, cFindings& findings) {
    for (const std::string& path : {directory, directory + kLockFile, directory + kNamesFile}) {
        struct stat info = {};
        // lstat describes a symbolic link itself and not its target; a place that does not exist
        // is passed over without a finding.
        if (lstat(path.c_str(), &info) != 0) continue;
        reportSound(findings, kCheck, fileSubject(path),
                    ownerText(info) + (qorls::mayWrite(path) ? ", writable by this user"
                                                             : ", read-only to this user"));
    }
    struct stat info = {};
    // Here stat follows links, so a link to a directory counts as one. Without a directory the
    // note about the lock would have no meaning.
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    if (!qorls::mayWrite(directory + kLockFile)) {
        report(findings, eSeverity::kNote, kCheck, fileSubject(directory + kLockFile),
               "this user may not write the writers' lock, so the PCI plug-in only reads the "
               "names that a writer (root) gave: a device found for the first time is named by "
               "the first writer that lists it",
               "");
    }
}

// One section of the names file. The section's name is the position; `model` and `name` hold "_"
// when the file gives no value.
struct sEntry {
    std::string position;
    std::string model;
    std::string name;
    int line = 0;
};

// A failed read and an empty value both become "_", so the callers have a single mark to test for.
// A value that is literally "_" in the file is treated the same way.
std::string readKey(nPci::cIniFile& names, const std::string& section, const char* key) {
    std::string value;
    nPci::nZUPEMO000::tStatus status;
    names.getString(section.c_str(), key, value, &status);
    return status.isError() || value.empty() ? "_" : value;
}

// The entries of the names file, or false with an error when the plug-in could not read it.
bool readEntries(const std::string& path, std::vector<sEntry>& entries, cFindings& findings) {
    nPci::cIniFile names;
    nPci::nZUPEMO000::tStatus status;
    names.open(path.c_str(), nPci::cIniFile::kReadOnly, &status);
    std::vector<std::string> sections;
    // Skipped after a failed open, so that the code reported below is the one of the first
    // failure.
    if (!status.isError()) names.getSectionNames(sections, &status);
    if (status.isError()) {
        const auto code = static_cast<std::int32_t>(status.code);
        report(findings, eSeverity::kError, kCheck, fileSubject(path),
               std::string("the names file cannot be read (") + qorStatus_name(code) + " " +
                   std::to_string(code) + ": " + qorStatus_describe(code) +
                   "), so the PCI plug-in fails and its devices are missing",
               "repair the file, or move it away: the plug-in then gives the devices new names");
        return false;
    }
    for (const std::string& section : sections) {
        // Each entry gets a status of its own: a failed line lookup does not give up the entry or
        // touch the status of the file as a whole.
        nPci::nZUPEMO000::tStatus lineStatus;
        entries.push_back({section, readKey(names, section, "Model"),
                           readKey(names, section, "TerminalName"),
                           names.getLine(section.c_str(), nullptr, &lineStatus)});
    }
    names.close();
    return true;
}

// Entries that give one name to two positions: found at both, the two devices carry it, and
// the manager leaves both out.
void reportSharedNames(const std::string& path, const std::vector<sEntry>& entries,
                       cFindings& findings) {
    // Points into `entries`, which stays unchanged while the map is in use.
    std::map<std::string, const sEntry*> holders;
    for (const sEntry& entry : entries) {
        // Entries without a name would otherwise all seem to share the name "_".
        if (entry.name == "_") continue;
        // emplace leaves an existing holder in place and returns it. With sections A, B and C of
        // one name, the warnings are therefore A with B and A with C, each placed at the line of
        // the later section.
        const auto holder = holders.emplace(entry.name, &entry);
        if (holder.second) continue;
        sSubject subject = fileSubject(path, entry.line);
        subject.device = entry.name;
        report(findings, eSeverity::kWarning, kCheck, subject,
               "the positions " + holder.first->second->position + " and " + entry.position +
                   " both keep the name " + entry.name +
                   ": devices found at both carry it, and the manager leaves both out",
               "remove one of the two sections (as root, with no application running)");
    }
}

// The entries whose position no bridge of this machine has now.
void reportAbsentPositions(const std::string& path, const std::vector<sEntry>& entries,
                           cFindings& findings) {
    // Declared outside the try block because the loop below still needs the open session.
    std::unique_ptr<nPci::nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex> bridges;
    try {
        // A constructor that throws and a negative result of OpenSession both end this check
        // without a finding. Going on without a session would make present positions look absent.
        bridges = std::make_unique<nPci::nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex>();
        if (bridges->OpenSession(0) < 0) return;
    } catch (...) {
        return;  // the bridge-library check says why
    }
    for (const sEntry& entry : entries) {
        sSubject subject = fileSubject(path, entry.line);
        // The mark "_" is turned back into an empty field, so that the subject leaves it out.
        subject.model = entry.model == "_" ? "" : entry.model;
        subject.device = entry.name == "_" ? "" : entry.name;
        nPci::nZUPEMO000::tStatus status;
        // The section name is parsed as a slot path before any lookup; one that does not parse
        // gets its own warning and never reaches the bridge binding.
        const nPci::cSlotPath position(entry.position.c_str(), &status);
        if (status.isError()) {
            report(findings, eSeverity::kWarning, kCheck, subject,
                   "the section [" + entry.position +
                       "] is no slot path, so no device is ever found there",
                   "remove the section");
            continue;
        }
        // Preset to "none", so a lookup that leaves the value untouched counts as finding no
        // bridge.
        std::uint32_t bridge = nPci::nZuPciBrdWrapper_15_0::kNoBridge;
        try {
            bridges->FindBridgeBySlotPath(position, bridge);
        } catch (...) {
            // The call may have written to `bridge` before it threw, so the value is set back. One
            // failed lookup does not stop the entries after it.
            bridge = nPci::nZuPciBrdWrapper_15_0::kNoBridge;
        }
        if (bridge == nPci::nZuPciBrdWrapper_15_0::kNoBridge) {
            // A note and not a warning, as a device that is merely unplugged leaves the same
            // picture.
            report(findings, eSeverity::kNote, kCheck, subject,
                   "no bridge of this machine is at position " + entry.position +
                       " now: the device that was there keeps its name, and the name's number "
                       "stays taken",
                   "");
        } else {
            reportSound(findings, kCheck, subject,
                        "position " + entry.position + " keeps the name " + entry.name);
        }
    }
}

}  // namespace

// Goes from the outside in: the places, the lock, the condition of the state files, then the
// contents of the names file. Each later step relies on the earlier ones, and the contents are
// read only when the state files showed no problem.
void checkState(const sCheckOptions&, cFindings& findings) {
    nPci::cPciQorFilesystem filesystem;
    const std::string directory = filesystem.getStateDirectory();
    describePlaces(directory, findings);

    const pid_t holder = qorls::lockHolder(directory);
    // 0 means that no process holds the lock. A held lock is a warning and does not end the check,
    // because the steps below can still tell something.
    if (holder != 0) {
        report(findings, eSeverity::kWarning, kCheck, fileSubject(directory + kLockFile),
               "the writers' lock is held by process " + std::to_string(holder) +
                   ": the PCI plug-in waits for it, and leaves its devices out when the wait "
                   "ends first",
               "see what process " + std::to_string(holder) + " is doing, and end it if it hangs");
    }
    const std::vector<std::string> problems = qorls::stateFileProblems(directory, 0);
    for (const std::string& problem : problems) {
        report(findings, eSeverity::kError, kCheck, fileSubject(directory), problem);
    }
    // The problems are already reported as errors; reading the names file on top of them is left
    // out.
    if (!problems.empty()) return;

    const std::string names = directory + kNamesFile;
    struct stat info = {};
    // With lstat, a symbolic link whose target is gone still counts as present and goes on to
    // readEntries.
    if (lstat(names.c_str(), &info) != 0) return;  // made on the first listing by a writer
    std::vector<sEntry> entries;
    // readEntries has then reported the failure itself, and `entries` is not filled.
    if (!readEntries(names, entries, findings)) return;
    reportSharedNames(names, entries, findings);
    reportAbsentPositions(names, entries, findings);
}

}  // namespace qorcheck
