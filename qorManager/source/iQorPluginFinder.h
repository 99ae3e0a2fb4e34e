// Where the plug-in manager gets its plug-ins from: the registered external plug-ins and the
// built-in one.
#ifndef ZUQOR_QORMANAGER_IQORPLUGINFINDER_H
#define ZUQOR_QORMANAGER_IQORPLUGINFINDER_H

#include "qorPluginWrapper/iQorPlugin.h"

#include <memory>
#include <vector>

namespace ZUQOR_NAMESPACE {

class iQorPluginFinder {
public:
    virtual ~iQorPluginFinder() = default;

    // Replaces the content of `plugins` with the plug-ins found, in the order in which they are
    // asked for devices; the previous content is released.
    virtual void findPlugins(
        std::vector<std::shared_ptr<nZuQorPluginWrapper_15_0::iQorPlugin>>& plugins) = 0;

protected:
    iQorPluginFinder() = default;
    iQorPluginFinder(const iQorPluginFinder&) = default;
    iQorPluginFinder& operator=(const iQorPluginFinder&) = default;
};

}  // namespace ZUQOR_NAMESPACE

#endif
