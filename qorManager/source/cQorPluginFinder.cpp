#include "cQorPluginFinder.h"

#include "cPemoPlugin.h"
#include "error/tStatus.h"
#include "error/tStatusConversion.h"
#include "error/zuerrException.h"
#include "error/zuerrRaise.h"
#include "iEnumerationObserver.h"
#include "inifile/cIniFile.h"
#include "inifile/globFiles.h"
#include "platform/tStandardDirectoryTable.h"
#include "qorPluginWrapper/cQorPluginWrapper.h"

#include <zuqor/qorPlugin.h>
#include <zuqor/qorStatus.h>

#include <cstdint>
#include <utility>

namespace ZUQOR_NAMESPACE {

namespace {

constexpr const char kRegistrationDirectory[] = "/zuqormanager/registration";
constexpr const char kRegistrationFiles[] = "/*.ini";
constexpr const char kSection[] = "Plugin";
constexpr const char kVersionKey[] = "QorPluginInterfaceVersion";
constexpr const char kPathKey[] = "QorPluginPath";

// A relative path with a slash is found from the working directory of whichever process opens a
// session, which would then choose the code that runs. A bare name goes to the loader's search,
// which does not look there, and an absolute path names one file.
bool isRelativePathWithSlash(const std::string& library) {
    return library.front() != '/' && library.find('/') != std::string::npos;
}

}  // namespace

void cQorPluginFinder::findPlugins(
    std::vector<std::shared_ptr<nZuQorPluginWrapper_15_0::iQorPlugin>>& plugins) {
    iEnumerationObserver* const observer = enumerationObserver();
    const std::string directory =
        nZUPEMO000::getDirectoryOrThrow("multiarchlibdir") + kRegistrationDirectory;
    const std::string pattern = directory + kRegistrationFiles;
    std::vector<std::string> files;
    nZUPEMO000::tStatus status;
    // No match is only a warning: there is no registered plug-in.
    globFiles(pattern.c_str(), files, &status);
    if (observer != nullptr && status.isError()) {
        observer->registrationsUnlisted(pattern, static_cast<std::int32_t>(status.code));
    }
    zuerr::throwIfError(status);
    if (observer != nullptr && files.empty()) observer->noRegistration(directory);

    std::vector<std::shared_ptr<nZuQorPluginWrapper_15_0::iQorPlugin>> found;
    for (const std::string& file : files) {
        try {
            loadRegistration(file, found, observer);
        } catch (...) {
            // One broken registration must not keep the others from loading.
        }
    }
    found.push_back(std::make_shared<cPemoPlugin>());
    plugins.swap(found);
}

void cQorPluginFinder::loadRegistration(
    const std::string& file,
    std::vector<std::shared_ptr<nZuQorPluginWrapper_15_0::iQorPlugin>>& plugins,
    iEnumerationObserver* observer) {
    cIniFile registration;
    nZUPEMO000::tStatus status;
    registration.open(file.c_str(), cIniFile::kReadOnly, &status);
    if (observer != nullptr && status.isError()) {
        observer->registrationUnreadable(file, static_cast<std::int32_t>(status.code));
    }
    zuerr::throwIfError(status);

    std::uint32_t version = 0;
    registration.getU32(kSection, kVersionKey, version, &status);
    if (observer != nullptr && status.isError()) {
        observer->registrationKeyUnreadable(file, kVersionKey,
                                            static_cast<std::int32_t>(status.code));
    }
    zuerr::throwIfError(status);
    if (version != kQorPluginInterfaceVersion) {
        registration.close();
        if (observer != nullptr) observer->registrationOtherVersion(file, version);
        return;
    }

    std::string library;
    registration.getString(kSection, kPathKey, library, &status);
    if (observer != nullptr && status.isError()) {
        observer->registrationKeyUnreadable(file, kPathKey, static_cast<std::int32_t>(status.code));
    }
    zuerr::throwIfError(status);
    registration.close();
    // An empty name names no library: the loader would answer with the program itself, whose
    // symbols lead into a plug-in loaded before without holding that library loaded.
    if (library.empty()) {
        if (observer != nullptr) observer->registrationWithoutLibrary(file);
        return;
    }
    if (isRelativePathWithSlash(library)) {
        if (observer != nullptr) {
            observer->registrationPathRefused(file, library, kQorManErrRelativePluginPath);
        }
        ZUERR_RAISE(kQorManErrRelativePluginPath);
    }
    if (observer != nullptr && !observer->registrationMayLoad(file, library)) return;
    std::shared_ptr<nZuQorPluginWrapper_15_0::iQorPlugin> plugin;
    try {
        plugin = std::make_shared<nZuQorPluginWrapper_15_0::cQorPluginWrapper>(library);
    } catch (const zuerr::Exception& error) {
        if (observer != nullptr) {
            observer->registrationLibraryUnusable(file, library, error.code(),
                                                  error.descriptionText());
        }
        throw;
    } catch (...) {
        if (observer != nullptr) {
            observer->registrationLibraryUnusable(file, library, kQorManErrSoftwareFault, "");
        }
        throw;
    }
    plugins.push_back(plugin);
    if (observer != nullptr) observer->registrationTaken(file, library);
}

}  // namespace ZUQOR_NAMESPACE
