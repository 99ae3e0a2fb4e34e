#include "cQorPluginFinder.h"

#include "cPemoPlugin.h"
#include "error/tStatus.h"
#include "error/tStatusConversion.h"
#include "inifile/cIniFile.h"
#include "inifile/globFiles.h"
#include "platform/tStandardDirectoryTable.h"
#include "qorPluginWrapper/cQorPluginWrapper.h"

#include <zuqor/qorPlugin.h>

#include <cstdint>
#include <utility>

namespace ZUQOR_NAMESPACE {

namespace {

constexpr const char kRegistrationPattern[] = "/zuqormanager/registration/*.ini";
constexpr const char kSection[] = "Plugin";
constexpr const char kVersionKey[] = "QorPluginInterfaceVersion";
constexpr const char kPathKey[] = "QorPluginPath";

}  // namespace

void cQorPluginFinder::findPlugins(
    std::vector<std::shared_ptr<nZuQorPluginWrapper_15_0::iQorPlugin>>& plugins) {
    const std::string pattern =
        nZUPEMO000::getDirectoryOrThrow("multiarchlibdir") + kRegistrationPattern;
    std::vector<std::string> files;
    nZUPEMO000::tStatus status;
    // No match is only a warning: there is no registered plug-in.
    globFiles(pattern.c_str(), files, &status);
    zuerr::throwIfError(status);

    std::vector<std::shared_ptr<nZuQorPluginWrapper_15_0::iQorPlugin>> found;
    for (const std::string& file : files) {
        try {
            loadRegistration(file, found);
        } catch (...) {
            // One broken registration must not keep the others from loading.
        }
    }
    found.push_back(std::make_shared<cPemoPlugin>());
    plugins.swap(found);
}

void cQorPluginFinder::loadRegistration(
    const std::string& file,
    std::vector<std::shared_ptr<nZuQorPluginWrapper_15_0::iQorPlugin>>& plugins) {
    cIniFile registration;
    nZUPEMO000::tStatus status;
    registration.open(file.c_str(), cIniFile::kReadOnly, &status);
    zuerr::throwIfError(status);

    std::uint32_t version = 0;
    registration.getU32(kSection, kVersionKey, version, &status);
    zuerr::throwIfError(status);
    if (version != kQorPluginInterfaceVersion) {
        registration.close();
        return;
    }

    std::string library;
    registration.getString(kSection, kPathKey, library, &status);
    zuerr::throwIfError(status);
    registration.close();
    // An empty name names no library: the loader would answer with the program itself, whose
    // symbols lead into a plug-in loaded before without holding that library loaded.
    if (library.empty()) return;
    plugins.push_back(std::make_shared<nZuQorPluginWrapper_15_0::cQorPluginWrapper>(library));
}

}  // namespace ZUQOR_NAMESPACE
