// A manager library without the PCI bridge library beside it (and nowhere else on the loader's
// path) cannot create its manager: initialize reports the failed load and leaves no manager.
#include "../support/hiddenFromLoader.h"
#include "../support/temporaryDirectory.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <string>

namespace {

TEST(MissingBridgeLibrary, InitializeFailsWithTheLoadFailureAndLeavesNoManager) {
    const zuqorTest::cHiddenFromLoader hidden("libzupcibrd.so.1");
    if (!hidden.failure().empty()) GTEST_SKIP() << hidden.failure();
    const zuqorTest::cTemporaryDirectory directory("zuqorNoBridge");
    const std::string copy = directory.file("libzuqormgr.so");
    {
        std::ifstream in(ZUQOR_MANAGER_LIBRARY, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto initialize =
        reinterpret_cast<decltype(&qorManager_initialize)>(dlsym(library, "qorManager_initialize"));
    const auto getDeviceHandles = reinterpret_cast<decltype(&qorManager_getDeviceHandles)>(
        dlsym(library, "qorManager_getDeviceHandles"));
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(getDeviceHandles, nullptr);

    std::int32_t session = 0;
    std::size_t count = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(initialize(1, &session), kZuPemoErrInvalidParameter) << "attempt " << attempt;
        EXPECT_EQ(getDeviceHandles(1, nullptr, &count), kQorManErrSoftwareFault);
    }

    dlclose(library);
}

}  // namespace
