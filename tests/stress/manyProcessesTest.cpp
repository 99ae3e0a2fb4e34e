// Many processes open and close sessions of the manager on one machine at the same time, each
// many times: the PCI plug-ins in all of them share one names file under one lock.
#include "../support/qorsimSandbox.h"
#include "stressMachine.h"
#include "stressProcess.h"
#include "stressSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zuqorStress {
namespace {

TEST(ManyProcesses, EveryRunOfEveryProcessSeesTheSameNames) {
    const long processes = settingOf("ZUQOR_STRESS_PROCESSES", 8);
    const long runs = settingOf("ZUQOR_STRESS_RUNS", 25);
    // Six cards with two boxes each make 18 named devices, and the 12 boxes bring one capture
    // module each, so a complete line lists 30 devices.
    const sMachineShape shape{6, 2};
    zuqorTest::cQorsimSandbox sandbox(machineTopology(shape), {"--models", ZUQOR_EXAMPLE_MODELS});
    zuqorTest::cTemporaryDirectory scratch;

    std::vector<std::unique_ptr<cChildProcess>> children;
    // Every child is started before the first wait. Waiting inside this loop would run the
    // processes one after another, and they would no longer compete for the lock.
    for (long k = 0; k < processes; ++k) {
        children.push_back(std::make_unique<cChildProcess>(
            std::vector<std::string>{ZUQOR_STRESS_RUNNER, sandbox.root(), ZUQOR_SANDBOX_MANAGER,
                                     std::to_string(runs)},
            scratch.path(), "runner" + std::to_string(k)));
    }
    std::vector<std::string> lines;
    for (auto& child : children) {
        const zuqorTest::sProgramResult result = child->wait();
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::vector<std::string> own = completeLines(result.out);
        EXPECT_EQ(own.size(), static_cast<std::size_t>(runs));
        lines.insert(lines.end(), own.begin(), own.end());
    }
    // With zero runs the size checks above pass on empty output, and front() of an empty vector is
    // undefined, so the test has to stop here. Comparing each line with the first is enough to
    // show that they are all equal.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) ASSERT_EQ(line, lines.front());

    // One name per card and box, numbered from 1 without a gap; each capture module is named
    // after the box it hangs on.
    const auto devices = devicesOfLine(lines.front());
    ASSERT_EQ(devices.size(),
              static_cast<std::size_t>(shape.namedDevices() + shape.captureModules()))
        << lines.front();
    std::set<std::string> terminalNames, expected;
    for (int n = 1; n <= shape.namedDevices(); ++n) expected.insert("QOR" + std::to_string(n));
    for (const auto& device : devices) {
        if (expected.count(device.second) != 0) terminalNames.insert(device.second);
    }
    EXPECT_EQ(terminalNames, expected) << lines.front();
    for (const auto& device : devices) {
        if (expected.count(device.second) != 0) continue;
        const std::string& name = device.second;
        // The suffix has nine characters and must end the name, and the part before it must be an
        // expected name: in QOR3Port2Dev1 it starts at 4, and 4 + 9 is the size of 13.
        const std::size_t port = name.find("Port2Dev1");
        EXPECT_TRUE(port != std::string::npos && port + 9 == name.size() &&
                    expected.count(name.substr(0, port)) != 0)
            << device.first << " " << name;
    }

    // Read after every child has been waited for, so none of them can still be writing. Only the
    // 18 card and box names are expected in it, not those of the capture modules.
    const sNamesFile file = readNamesFile(zuqorTest::readFile(namesFileOf(sandbox.root())));
    EXPECT_TRUE(file.problems.empty()) << ::testing::PrintToString(file.problems);
    EXPECT_EQ(file.names.size(), static_cast<std::size_t>(shape.namedDevices()));
    EXPECT_TRUE(namesGivenTwice(file.names).empty());
    std::set<std::string> stored;
    for (const auto& entry : file.names) stored.insert(entry.second);
    EXPECT_EQ(stored, expected);
    EXPECT_TRUE(temporaryFilesIn(stateDirectoryOf(sandbox.root())).empty());
}

}  // namespace
}  // namespace zuqorStress
