// A finder that hands out the plug-ins it was given, once, or fails with a chosen code.
#ifndef ZUQOR_TESTS_PLUGINMANAGER_FAKEQORPLUGINFINDER_H
#define ZUQOR_TESTS_PLUGINMANAGER_FAKEQORPLUGINFINDER_H

#include "callLog.h"
#include "fakeQorPlugin.h"
#include "iQorPluginFinder.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace pluginManagerTest {

class cFakeQorPluginFinder : public ZUQOR_NAMESPACE::iQorPluginFinder {
public:
    using tPlugins =
        std::vector<std::shared_ptr<ZUQOR_NAMESPACE::nZuQorPluginWrapper_15_0::iQorPlugin>>;

    cFakeQorPluginFinder(tPlugins plugins, std::shared_ptr<cCallLog> log, std::int32_t failure = 0)
        : mPlugins(std::move(plugins)), mLog(std::move(log)), mFailure(failure) {}
    ~cFakeQorPluginFinder() override { mLog->add("finder.destroyed"); }

    // Keeps nothing, so that the caller becomes the plug-ins' only owner.
    void findPlugins(tPlugins& plugins) override {
        mLog->add("finder.findPlugins");
        if (mFailure != 0) fail(mFailure);
        plugins.swap(mPlugins);
        mPlugins.clear();
    }

private:
    tPlugins mPlugins;
    std::shared_ptr<cCallLog> mLog;
    std::int32_t mFailure;
};

}  // namespace pluginManagerTest

#endif
