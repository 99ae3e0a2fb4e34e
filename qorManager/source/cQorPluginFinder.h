// Finds the plug-ins through their registration files: every registration that declares plug-in
// interface version 1 names a library, which is loaded and bound; the built-in plug-in follows
// them all.
#ifndef ZUQOR_QORMANAGER_CQORPLUGINFINDER_H
#define ZUQOR_QORMANAGER_CQORPLUGINFINDER_H

#include "iQorPluginFinder.h"

#include <memory>
#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

class iEnumerationObserver;

class cQorPluginFinder : public iQorPluginFinder {
public:
    cQorPluginFinder() = default;

    // External plug-ins in the sorted order of their registration file names, then the built-in
    // one. A registration that cannot be read, lacks a key, declares another version, names its
    // library by a relative path with a slash (refused unloaded) or names a library that cannot be
    // bound is skipped. Failures to list the registration directory and to create the built-in
    // plug-in are raised.
    void findPlugins(
        std::vector<std::shared_ptr<nZuQorPluginWrapper_15_0::iQorPlugin>>& plugins) override;

private:
    // Appends the plug-in of one registration file, if it declares the supported version, and
    // tells `observer` (when there is one) what became of the file.
    static void loadRegistration(
        const std::string& file,
        std::vector<std::shared_ptr<nZuQorPluginWrapper_15_0::iQorPlugin>>& plugins,
        iEnumerationObserver* observer);
};

}  // namespace ZUQOR_NAMESPACE

#endif
