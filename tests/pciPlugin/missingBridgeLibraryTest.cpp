// A copy of the plug-in alone in a directory, where the PCI bridge library cannot be found.
#include "../support/hiddenFromLoader.h"
#include "../support/qorsimSandbox.h"
#include "pciPluginLibrary.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace pciPluginTest {
namespace {

TEST(PluginEntryPoints, ReturnTheBindingFailureWithoutTheBridgeLibrary) {
    const zuqorTest::cHiddenFromLoader hidden("libzupcibrd.so.1");
    if (!hidden.failure().empty()) GTEST_SKIP() << hidden.failure();
    zuqorTest::cTemporaryDirectory alone;
    const std::string copy = alone.path() + "/libzuqorpci.so";
    std::filesystem::copy_file(ZUQOR_PCI_PLUGIN, copy);
    cPciPluginLibrary plugin(alone.path(), copy);
    EXPECT_EQ(plugin.initialize(), kZuPemoErrInvalidParameter);
    EXPECT_EQ(plugin.count(), kQorManErrSoftwareFault);
    EXPECT_EQ(plugin.initialize(), kZuPemoErrInvalidParameter) << "each initialization tries again";
}

}  // namespace
}  // namespace pciPluginTest
