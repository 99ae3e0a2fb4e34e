// Registration files that name no usable plug-in library, beside the PCI plug-in's: each is
// skipped, the manager opens its session, and every other plug-in reports what it reports
// without them.
#include "../e2e/e2eSandbox.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::string demoTopology() {
    const std::string topology = zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json");
    if (topology.empty()) throw std::runtime_error("cannot read the demo topology");
    return topology;
}

std::string registration(const std::string& path) {
    return "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=" + path + "\n";
}

// `topology` with these registration files added to the ones it has.
std::string withRegistrations(std::string topology,
                              const std::map<std::string, std::string>& files) {
    std::string members;
    for (const auto& [name, content] : files)
        members += (members.empty() ? "" : ", ") + zuqorTest::jsonString(name) + ": " +
                   zuqorTest::jsonString(content);
    const std::size_t end = topology.rfind('}');
    const bool empty = topology.find_first_not_of(" \t\n", topology.find('{') + 1) == end;
    topology.insert(end, (empty ? "" : ", ") + std::string("\"registrations\": {") + members + "}");
    return topology;
}

// Handle to device name of the one session opened on `topology`; the status of initialize under
// the key 0 when it fails.
std::map<std::int32_t, std::string> deviceNames(const std::string& topology) {
    const cE2eSandbox sandbox(topology, std::vector<std::string>{"--models", ZUQOR_EXAMPLE_MODELS});
    const sManagerApi& manager = sandbox.manager();
    std::int32_t session = 0;
    const std::int32_t status = manager.initialize(kQorManInitDefault, &session);
    if (status != 0) return {{0, "initialize " + std::to_string(status)}};
    std::size_t count = 0;
    manager.getDeviceHandles(session, nullptr, &count);
    std::vector<std::int32_t> handles(count);
    if (count != 0) manager.getDeviceHandles(session, handles.data(), &count);
    std::map<std::int32_t, std::string> names;
    for (const std::int32_t handle : handles) {
        char name[kQorManTextBufferSize] = {};
        const std::int32_t answer =
            manager.getDeviceAttributeUTF8(session, handle, kQorManAttrDeviceName, name);
        names[handle] = answer == 0 ? name : "status " + std::to_string(answer);
    }
    manager.finalize(session);
    return names;
}

struct sBadRegistration {
    const char* what;
    std::string path;  // the value of QorPluginPath as written in the file
};

void PrintTo(const sBadRegistration& registration, std::ostream* out) { *out << registration.what; }

class BadRegistrations : public ::testing::TestWithParam<sBadRegistration> {};

// Sorted before the PCI plug-in's registration and after it, so that the PCI plug-in is not yet
// loaded and already loaded when the bad one is read.
TEST_P(BadRegistrations, AreSkippedAndTheOthersStillLoad) {
    const std::map<std::int32_t, std::string> expected = deviceNames(demoTopology());
    ASSERT_GT(expected.size(), 1u);
    ASSERT_EQ(expected.count(0), 0u) << expected.begin()->second;
    const std::string content = registration(GetParam().path);
    EXPECT_EQ(deviceNames(withRegistrations(demoTopology(), {{"a.ini", content}})), expected);
    EXPECT_EQ(deviceNames(withRegistrations(demoTopology(), {{"zz.ini", content}})), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BadRegistrations,
    ::testing::Values(sBadRegistration{"aNameTheLoaderDoesNotFind", "libqorMissing.so"},
                      sBadRegistration{"aMissingFile", "usr/lib/missing/libqorMissing.so"},
                      sBadRegistration{"aFileThatIsNoLibrary",
                                       "usr/lib/x86_64-linux-gnu/zuqormanager/registration/"
                                       "zuqorpci.ini"},
                      sBadRegistration{"aDirectory", "usr/lib"},
                      sBadRegistration{"aLibraryWithoutThePluginFunctions",
                                       ZUQOR_SANDBOX_RELOCATIONS},
                      sBadRegistration{"anEmptyPath", "\"\""}),
    [](const ::testing::TestParamInfo<sBadRegistration>& info) { return info.param.what; });

// The loader answers an empty name with the program itself, whose global scope holds the
// functions of every plug-in loaded before: the empty path must not wrap one of them a second
// time. The test plug-in logs each call it gets.
TEST(AnEmptyPluginPath, WrapsNoPluginLoadedBefore) {
    const std::string topology = withRegistrations(
        "{}", {{"test.ini", registration(ZUQOR_TEST_PLUGIN)}, {"zz.ini", registration("\"\"")}});
    const cE2eSandbox sandbox(topology, std::vector<std::string>{});
    sandbox.writeFixture(R"({"devices": []})");
    std::int32_t session = 0;
    ASSERT_EQ(sandbox.manager().initialize(kQorManInitDefault, &session), 0);
    sandbox.manager().finalize(session);
    const std::string log = sandbox.pluginLog();
    std::istringstream lines(log);
    std::size_t initializations = 0;
    for (std::string line; std::getline(lines, line);) initializations += line == "initialize";
    EXPECT_EQ(initializations, 1u) << log;
}

}  // namespace
