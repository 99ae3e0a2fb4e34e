// The plug-in registrations as the manager's finder takes them: the same directory, the same
// sorted listing, the same reads of the same two keys and the same wrapper for the library, with
// every outcome said instead of swallowed.
#include "checkSupport.h"
#include "checks.h"
#include "error/tStatus.h"
#include "error/zuerrException.h"
#include "inifile/cIniFile.h"
#include "inifile/globFiles.h"
#include "loaderText.h"
#include "platform/tStandardDirectoryTable.h"
#include "qorPluginWrapper/cQorPluginWrapper.h"

#include <zuqor/qorPlugin.h>
#include <zuqor/qorStatus.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace qorcheck {
namespace {

namespace nMgr = ZUQOR_NAMESPACE;

constexpr const char kCheck[] = "registration";
constexpr const char kDirectory[] = "/zuqormanager/registration";
constexpr const char kSection[] = "Plugin";
constexpr const char kVersionKey[] = "QorPluginInterfaceVersion";
constexpr const char kPathKey[] = "QorPluginPath";

// The 1-based line of `key` in `path`, 0 when no line sets it; for pointing at the line only.
int lineOfKey(const std::string& path, const std::string& key) {
    std::ifstream file(path);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        const std::size_t next = line.find_first_not_of(" \t", start + key.size());
        if (next != std::string::npos && line[next] == '=') return number;
    }
    return 0;
}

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
void reportKey(cFindings& findings, const std::string& file, const char* key,
               const nMgr::nZUPEMO000::tStatus& status) {
    const int line = lineOfKey(file, key);
    const std::string what =
        line == 0 ? std::string("has no key ") + key + " in section [" + kSection + "]"
                  : std::string("has a value of ") + key +
                        " that cannot be read: " + statusText(status.code);
    report(findings, eSeverity::kError, kCheck, fileSubject(file, line),
           "the registration " + what + ", so the manager skips it",
           std::string("write [") + kSection + "] with " + kVersionKey + " = " +
               std::to_string(kQorPluginInterfaceVersion) + " and " + kPathKey +
               " = the plug-in library");
}

// True when the manager takes the plug-in.
bool checkLibrary(cFindings& findings, const std::string& file, const std::string& library) {
    const sSubject where = fileSubject(file, lineOfKey(file, kPathKey));
    try {
        const nMgr::nZuQorPluginWrapper_15_0::cQorPluginWrapper plugin(library);
        // The wrapper holds the library; the loader says which file it took.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        const std::string path = handle ? loadedPath(handle) : "";
        if (handle != nullptr) dlclose(handle);
        reportSound(
            findings, kCheck, where,
            "the plug-in " + library +
                (path.empty() || path == library ? std::string() : " (loaded from " + path + ")") +
                " loads and binds all five qorPlugin_* functions");
        return true;
    } catch (const nMgr::zuerr::Exception& error) {
        report(findings, eSeverity::kError, kCheck, where,
               "the plug-in library " + library + " cannot be used (" + loaderText(error.status()) +
                   "), so the manager skips this registration",
               "install the library at that path, or correct " + std::string(kPathKey) +
                   "; it must export qorPlugin_initialize, _finalize, _getDeviceCount, "
                   "_getDeviceAttributeI32 and _getDeviceAttributeUTF8");
    }
    return false;
}

// True when the manager takes the registration's plug-in.
bool checkFile(cFindings& findings, const std::string& file) {
    nMgr::cIniFile registration;
    nMgr::nZUPEMO000::tStatus status;
    registration.open(file.c_str(), nMgr::cIniFile::kReadOnly, &status);
    if (status.isError()) {
        report(findings, eSeverity::kError, kCheck, fileSubject(file),
               "the registration cannot be read: " + statusText(status.code) +
                   ", so the manager skips it",
               "let every user read it, and keep it valid INI text");
        return false;
    }
    std::uint32_t version = 0;
    registration.getU32(kSection, kVersionKey, version, &status);
    if (status.isError()) {
        reportKey(findings, file, kVersionKey, status);
        return false;
    }
    if (version != kQorPluginInterfaceVersion) {
        report(findings, eSeverity::kWarning, kCheck,
               fileSubject(file, lineOfKey(file, kVersionKey)),
               "the registration declares plug-in interface version " + std::to_string(version) +
                   ", which this manager does not support, so it is ignored",
               "a plug-in for this manager is registered with " + std::string(kVersionKey) + " = " +
                   std::to_string(kQorPluginInterfaceVersion));
        return false;
    }
    std::string library;
    registration.getString(kSection, kPathKey, library, &status);
    if (status.isError()) {
        reportKey(findings, file, kPathKey, status);
        return false;
    }
    registration.close();
    if (library.empty()) {
        report(findings, eSeverity::kError, kCheck, fileSubject(file, lineOfKey(file, kPathKey)),
               "the registration names no library, so the manager skips it",
               std::string("set ") + kPathKey + " to the plug-in library's path");
        return false;
    }
    return checkLibrary(findings, file, library);
}

}  // namespace

void checkRegistration(const sCheckOptions&, cFindings& findings) {
    const std::string directory =
        nMgr::nZUPEMO000::getDirectoryOrThrow("multiarchlibdir") + kDirectory;
    const std::string pattern = directory + "/*.ini";
    std::vector<std::string> files;
    nMgr::nZUPEMO000::tStatus status;
    nMgr::globFiles(pattern.c_str(), files, &status);
    if (status.isError()) {
        report(findings, eSeverity::kError, kCheck, fileSubject(pattern),
               "the registrations cannot be listed: " + statusText(status.code) +
                   ", so the manager cannot start",
               "let every user read the registration directory");
        return;
    }
    if (files.empty()) {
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
        return;
    }
    int taken = 0;
    for (const std::string& file : files) taken += checkFile(findings, file) ? 1 : 0;
    if (taken == 0) {
        report(findings, eSeverity::kError, kCheck, fileSubject(directory),
               "the manager takes none of the " + std::to_string(files.size()) +
                   " registrations here, so it loads no plug-in and the PCI plug-in's devices "
                   "are missing",
               "mend the registrations named above");
    }
}

}  // namespace qorcheck
