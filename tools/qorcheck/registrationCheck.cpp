// The plug-in registrations as the manager takes them: the manager's own finder runs with an
// observer, and every outcome that the finder swallows is said, on the line of the key at fault.
#include "cQorPluginFinder.h"
#include "checkSupport.h"
#include "checks.h"
#include "error/zuerrException.h"
#include "error/zuerrStatus.h"
#include "iEnumerationObserver.h"
#include "loaderText.h"
#include "qorPluginWrapper/iQorPlugin.h"
#include "sandboxLibraries.h"

#include <zuqor/qorPlugin.h>
#include <zuqor/qorStatus.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qorcheck {
namespace {

namespace nMgr = ZUQOR_NAMESPACE;

// Runs the manager's plug-in finder under an observer and turns the outcomes it announces into
// findings. checkRegistration makes a cRegistrationFindings the observer for one block and calls
// findPlugins; the callbacks report at once and keep counts, a listing flag and the directory in
// the collector. Those are read after the finder has returned or thrown, to tell a known failure
// from an unexpected one and to add a closing finding when nothing was taken. The helpers reread a
// registration file only to find a line number and choose the wording, so they have no say in what
// the finder takes.
constexpr const char kCheck[] = "registration";
// The keys, for their lines and the advice only: the finder reads them itself.
constexpr const char kSection[] = "Plugin";
constexpr const char kVersionKey[] = "QorPluginInterfaceVersion";
constexpr const char kPathKey[] = "QorPluginPath";

// The 1-based line of `key` in `path`, 0 when no line sets it; for pointing at the line only.
int lineOfKey(const std::string& path, const std::string& key) {
    // A file that cannot be opened fails the first getline, so the result is 0, the same as for a
    // missing key. Sections are not tracked: the first matching line of the file wins.
    std::ifstream file(path);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const std::size_t start = line.find_first_not_of(" \t");
        // The test for a blank line has to come first, because compare throws when its start lies
        // past the end of the line. Comparing at the first non-blank character also passes over
        // lines that are commented out.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        // The next non-blank after the key must be "=", so a longer key with the same beginning
        // does not match. For "  QorPluginPath = x" the key starts at 2 and is 13 long, the search
        // begins at 15 and finds "=" at 16.
        const std::size_t next = line.find_first_not_of(" \t", start + key.size());
        if (next != std::string::npos && line[next] == '=') return number;
    }
    return 0;
}

// The name and meaning are looked up with the code narrowed to 32 bits, while the number printed
// is the code as it was passed. The callers here pass 32-bit codes, so both agree.
std::string statusText(std::int64_t code) {
    const auto narrow = static_cast<std::int32_t>(code);
    return std::string(qorStatus_name(narrow)) + " (" + std::to_string(code) + ", " +
           qorStatus_describe(narrow) + ")";
}

bool isDirectory(const std::string& path) {
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A key that the finder could not read: missing, or not what it needs.
void reportKey(cFindings& findings, const std::string& file, const char* key, std::int32_t code) {
    // The line number also decides the wording: 0 means that no line sets the key, so it is called
    // missing and the status is left out. Otherwise the key is there and its value is at fault, so
    // the status is quoted and the finding points at that line.
    const int line = lineOfKey(file, key);
    const std::string what =
        line == 0
            ? std::string("has no key ") + key + " in section [" + kSection + "]"
            : std::string("has a value of ") + key + " that cannot be read: " + statusText(code);
    report(findings, eSeverity::kError, kCheck, fileSubject(file, line),
           "the registration " + what + ", so the manager skips it",
           std::string("write [") + kSection + "] with " + kVersionKey + " = " +
               std::to_string(kQorPluginInterfaceVersion) + " and " + kPathKey +
               " = the plug-in library");
}

// The no-file finding: a missing directory is the usual state before the installation.
void reportNoRegistration(cFindings& findings, const std::string& directory) {
    // Both cases are errors with the same effect, no plug-in loaded; only the wording tells an
    // empty directory from a missing one.
    report(findings, eSeverity::kError, kCheck, fileSubject(directory),
           isDirectory(directory)
               ? "no registration file (*.ini) here, so the manager loads no plug-in and the "
                 "PCI plug-in's devices are missing"
               : "the registration directory is missing, so the manager loads no plug-in "
                 "and the PCI plug-in's devices are missing",
#ifdef ZUQOR_QORCHECK_SANDBOX
           "build the sandbox with qorsim, which writes the PCI plug-in's registration"
#else
           "run make install, which installs the PCI plug-in's registration here, or write "
           "a registration file naming the plug-in library"
#endif
    );
}

// Turns each of the finder's decisions into a finding, in the finder's order, and counts the
// registrations it took and skipped.
class cRegistrationFindings : public cSandboxLibraryGuard {
public:
    // Keeps a reference to the caller's findings, which therefore have to outlive the collector.
    explicit cRegistrationFindings(cFindings& findings) : mFindings(findings) {}

    // Besides reporting, sets the flag by which checkRegistration recognizes the finder's
    // exception as one already explained.
    void registrationsUnlisted(const std::string& pattern, std::int32_t code) override {
        listingFailed = true;
        report(mFindings, eSeverity::kError, kCheck, fileSubject(pattern),
               "the registrations cannot be listed: " + statusText(code) +
                   ", so the manager cannot start",
               "let every user read the registration directory");
    }
    // Counts nothing, so both counters can stay 0 and the closing finding of checkRegistration
    // does not repeat this one.
    void noRegistration(const std::string& directory) override {
        reportNoRegistration(mFindings, directory);
    }
    // Counted as taken before the library's origin is examined: the manager does take it, even if
    // the finding below turns out to be a warning about the sandbox.
    void registrationTaken(const std::string& file, const std::string& library) override {
        count(file, taken);
        // The finder's wrapper holds the library; the loader says which file it took.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        // The path has to be asked for while the handle is open. RTLD_NOLOAD gives null for a
        // library that is not loaded, and the path then stays empty.
        const std::string path = handle ? loadedPath(handle) : "";
        // RTLD_NOLOAD loads nothing, but a successful dlopen still adds a reference, which this
        // gives back.
        if (handle != nullptr) dlclose(handle);
        // A bare name that the loader's search found inside the sandbox is known only now.
        if (!foreignSandboxLibrary(path).empty()) {
            // Replaces the sound finding: the return keeps one registration from being reported as
            // both sound and foreign.
            reportForeign(file, "the plug-in library " + library +
                                    " was loaded from inside this sandbox (" + path + ")");
            return;
        }
        // The loaded path is added only when it says something new: a bare "libx.so" found as
        // "/usr/lib/libx.so" shows both, while an absolute path that was loaded as written shows
        // once.
        reportSound(
            mFindings, kCheck, fileSubject(file, lineOfKey(file, kPathKey)),
            "the plug-in " + library +
                (path.empty() || path == library ? std::string() : " (loaded from " + path + ")") +
                " loads and binds all five qorPlugin_* functions");
    }
    // Points at the file without a line, since the failure concerns the whole file and not one
    // key.
    void registrationUnreadable(const std::string& file, std::int32_t code) override {
        count(file, skipped);
        report(mFindings, eSeverity::kError, kCheck, fileSubject(file),
               "the registration cannot be read: " + statusText(code) + ", so the manager skips it",
               "let every user read it, and keep it valid INI text");
    }
    // Serves either key; reportKey works out from the file whether the key is missing or its value
    // is bad.
    void registrationKeyUnreadable(const std::string& file, const char* key,
                                   std::int32_t code) override {
        count(file, skipped);
        reportKey(mFindings, file, key, code);
    }
    // Only a warning, since a registration meant for another interface version is not broken in
    // itself. It still counts as skipped, so a directory holding nothing but such files ends in
    // the closing error.
    void registrationOtherVersion(const std::string& file, std::uint32_t version) override {
        count(file, skipped);
        report(mFindings, eSeverity::kWarning, kCheck,
               fileSubject(file, lineOfKey(file, kVersionKey)),
               "the registration declares plug-in interface version " + std::to_string(version) +
                   ", which this manager does not support, so it is ignored",
               "a plug-in for this manager is registered with " + std::string(kVersionKey) + " = " +
                   std::to_string(kQorPluginInterfaceVersion));
    }
    void registrationWithoutLibrary(const std::string& file) override {
        count(file, skipped);
        report(mFindings, eSeverity::kError, kCheck, fileSubject(file, lineOfKey(file, kPathKey)),
               "the registration names no library, so the manager skips it",
               std::string("set ") + kPathKey + " to the plug-in library's path");
    }
    // Going by the rule in the message, "plugins/libx.so" is refused, while "libx.so" and
    // "/opt/libx.so" are not. Only the status's name is added, because the sentence already
    // explains the refusal.
    void registrationPathRefused(const std::string& file, const std::string& library,
                                 std::int32_t code) override {
        count(file, skipped);
        report(mFindings, eSeverity::kError, kCheck, fileSubject(file, lineOfKey(file, kPathKey)),
               std::string(kPathKey) + " " + library +
                   " is relative and holds a slash, so the manager skips this registration and "
                   "loads nothing: a relative plug-in path with a slash is refused (" +
                   qorStatus_name(code) + ")",
               "give an absolute path or a bare library name");
    }
    void registrationLibraryUnusable(const std::string& file, const std::string& library,
                                     std::int32_t code, const char* description) override {
        count(file, skipped);
        // loaderText takes a status, so one is put together from the two callback arguments. It
        // gives the loader's own message when the description holds one, otherwise the name and
        // meaning of the code.
        nMgr::zuerr::Status failure;
        failure.code = code;
        failure.setDescription(description);
        report(mFindings, eSeverity::kError, kCheck, fileSubject(file, lineOfKey(file, kPathKey)),
               "the plug-in library " + library + " cannot be used (" + loaderText(failure) +
                   "), so the manager skips this registration",
               "install the library at that path, or correct " + std::string(kPathKey) +
                   "; it must export qorPlugin_initialize, _finalize, _getDeviceCount, "
                   "_getDeviceAttributeI32 and _getDeviceAttributeUTF8");
    }

    // Read by checkRegistration when findPlugins throws; it stays false for failures that have no
    // finding yet.
    bool listingFailed = false;
    int taken = 0;
    int skipped = 0;
    // Empty until the first call of count, so it may be used only when a registration was taken or
    // skipped.
    std::string directory;  // the one that holds the registrations

protected:
    // Changes neither counter: the library was held back by qorcheck, which says nothing about
    // whether the manager would skip it. The resolved path is shown only where it differs from the
    // registered one.
    void registrationHeldBack(const std::string& file, const std::string& library,
                              const std::string& resolved) override {
        reportForeign(file, "the plug-in library " + library + " lies inside this sandbox" +
                                (resolved == library ? std::string() : " (" + resolved + ")") +
                                " and qorcheck did not load it");
    }

private:
    // Someone else's code for whoever runs a program in the sandbox: the manager's finder takes
    // such a library like any other.
    void reportForeign(const std::string& file, const std::string& what) {
        // Shared by the library that was held back and the one found foreign after loading; only
        // the opening words differ, and the caller does any counting.
        report(mFindings, eSeverity::kWarning, kCheck, fileSubject(file, lineOfKey(file, kPathKey)),
               what +
                   ", but whoever made the sandbox chose its code: qorls, the Python package and "
                   "every other program of the sandbox flavor run it here, as the user who runs "
                   "them",
               "remove this registration unless you put the library there yourself");
    }

    // The finder lists "directory/*.ini", so every file names its directory.
    void count(const std::string& file, int& outcome) {
        // The reference is to either taken or skipped, so one call raises the right counter and
        // notes the directory. For "/a/b/x.ini" that is "/a/b"; later files leave it as it is.
        ++outcome;
        if (directory.empty()) directory = file.substr(0, file.rfind('/'));
    }

    cFindings& mFindings;
};

using tEnumerationObserving = tObserving<nMgr::iEnumerationObserver, nMgr::setEnumerationObserver>;

}  // namespace

// The collector lives outside the inner block because its flag and counters are still needed once
// the observing has ended.
void checkRegistration(const sCheckOptions&, cFindings& findings) {
    cRegistrationFindings collector(findings);
    {
        // Declared before the plug-in list, so it is destroyed after it: the observer is still in
        // place while the plug-ins are released.
        const tEnumerationObserving observing(collector);
        // Needed for the call but not examined, since the findings come through the observer.
        std::vector<std::shared_ptr<nMgr::nZuQorPluginWrapper_15_0::iQorPlugin>> plugins;
        try {
            nMgr::cQorPluginFinder().findPlugins(plugins);
        } catch (const nMgr::zuerr::Exception&) {
            // A listing failure is a finding already; any other failure is the check's own.
            if (!collector.listingFailed) throw;
            return;
        }
    }
    // Speaks only when registrations were skipped and none was taken: 0 taken and 2 skipped gives
    // "none of the 2", while 1 taken and 2 skipped adds nothing. A nonzero skipped also means that
    // count has run, so the directory is set.
    if (collector.taken == 0 && collector.skipped != 0) {
        report(findings, eSeverity::kError, kCheck, fileSubject(collector.directory),
               "the manager takes none of the " + std::to_string(collector.skipped) +
                   " registrations here, so it loads no plug-in and the PCI plug-in's devices "
                   "are missing",
               "mend the registrations named above");
    }
}

}  // namespace qorcheck
