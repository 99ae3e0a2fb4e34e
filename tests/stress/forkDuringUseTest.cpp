// Forks at random moments while other threads of the process open, read and close sessions of a
// machine behind the PCI plug-in: every child uses the library on its own (see forkRounds.h).
// The number of forks is bounded (ZUQOR_STRESS_FORK_ROUNDS raises it).
#include "../e2e/e2eSandbox.h"
#include "forkRounds.h"
#include "stressMachine.h"
#include "stressSettings.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuqorStress {
namespace {

TEST(ForkDuringUse, EveryChildUsesTheLibraryOnItsOwn) {
    const sMachineShape shape{2, 2};
    cE2eSandbox sandbox(machineTopology(shape),
                        std::vector<std::string>{"--models", ZUQOR_EXAMPLE_MODELS});
    const sManagerApi& api = sandbox.manager();
    std::int32_t session = 0;
    ASSERT_EQ(api.initialize(kQorManInitDefault, &session), kQorManSuccess);
    const zuqorFork::tDeviceNames devices = zuqorFork::devicesOf(api, session);
    api.finalize(session);
    ASSERT_EQ(devices.size(),
              static_cast<std::size_t>(shape.namedDevices() + shape.captureModules()));
    for (const auto& device : devices) ASSERT_NE(device.second, "") << device.first;

    zuqorFork::sForkSettings settings;
    settings.rounds = settingOf("ZUQOR_STRESS_FORK_ROUNDS", 30);
    const zuqorFork::sForkOutcome outcome = zuqorFork::forkWhileInUse(api, devices, settings);
    EXPECT_TRUE(outcome.childFaults.empty()) << ::testing::PrintToString(outcome.childFaults);
    EXPECT_EQ(outcome.parentFaults, 0);
    EXPECT_GT(outcome.parentOpens, 0);
}

}  // namespace
}  // namespace zuqorStress
