// The example applications of examples/, in their sandbox flavor, run inside qorsim sandboxes:
// the demo machine, a machine without devices, one whose names do not fit the text buffer, and
// a copy of the manager library without the PCI bridge library.
#include "../support/managerApi.h"
#include "../support/qorsimSandbox.h"
#include "../support/workingDirectory.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zuqorTest::sProgramResult;

const std::vector<std::string> kExamples = {"list_devices", "walk_chains", "errors_by_name"};

std::string examplePath(const std::string& name) {
    return std::string(ZUQOR_SANDBOX_EXAMPLES) + "/" + name;
}

// `program` run with `root` as its working directory.
sProgramResult runIn(const std::string& root, const std::string& program) {
    const zuqorTest::cTemporaryDirectory scratch;
    const zuqorTest::cWorkingDirectory inside(root);
    return zuqorTest::runProgram({program}, scratch.path());
}

std::string demoTopology() { return zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json"); }

// What errors_by_name prints for a call that answers `status`.
std::string statusLine(const std::string& call, std::int32_t status) {
    return call + ": " + qorStatus_name(status) + " (" + std::to_string(status) +
           "): " + qorStatus_describe(status) + "\n";
}

const char kDemoList[] =
    "01:00.0\n"
    "    name           QOR1\n"
    "    model          QOR Host Card X1\n"
    "    category       10\n"
    "    depth          0\n"
    "    port 1         MR00:00,00,08\n"
    "03:00.0\n"
    "    name           QOR3\n"
    "    model          QOR Switch Box S4\n"
    "    category       12\n"
    "    depth          0\n"
    "    upstream port  1\n"
    "    port 1         MR00:00,00,00,00,08\n"
    "    port 2         MR00:08,00,00,00,08\n"
    "    port 3         MR00:10,00,00,00,08\n"
    "    port 4         MR00:18,00,00,00,08\n"
    "06:00.1\n"
    "    name           QOR3Port2Dev1\n"
    "    model          QOR Expansion Chassis C1\n"
    "    category       2\n"
    "    depth          1\n"
    "    upstream port  2\n"
    "    port Out       MR00:00,00,08,00,00,00,08\n"
    "08:00.1\n"
    "    name           QOR3Port2Dev2\n"
    "    model          QOR Expansion Chassis C1\n"
    "    category       2\n"
    "    depth          2\n"
    "    upstream port  Out\n"
    "    port Out       MR00:00,00,00,00,08,00,00,00,08\n"
    "0e:00.0\n"
    "    name           QOR3Port4Dev1\n"
    "    model          QOR Capture Module M1\n"
    "    category       3\n"
    "    depth          1\n"
    "    upstream port  4\n"
    "10:00.0\n"
    "    name           QOR2\n"
    "    model          QOR Host Card X1\n"
    "    category       10\n"
    "    depth          0\n"
    "    port 1         MR00:00,00,E0\n"
    "12:00.0\n"
    "    name           QOR2Port1Dev1\n"
    "    model          QOR Capture Module M1\n"
    "    category       3\n"
    "    depth          1\n"
    "    upstream port  1\n"
    "13:00.0\n"
    "    name           QXC1\n"
    "    model          QOR ExpressCard E1\n"
    "    category       11\n"
    "    depth          0\n"
    "    port 1         MR00:00,E8\n"
    "14:00.0\n"
    "    name           QXC1Port1Dev1\n"
    "    model          QOR Capture Module M1\n"
    "    category       3\n"
    "    depth          1\n"
    "    upstream port  1\n";

// The chains as qorls --tree draws them for the demo (see the README), with the bus behind each
// port.
const char kDemoChains[] =
    "01:00.0 QOR1\n"
    "  port 1 (bus 03)\n"
    "    03:00.0 QOR3\n"
    "      port 1 (bus 05)\n"
    "      port 2 (bus 06)\n"
    "        06:00.1 QOR3Port2Dev1\n"
    "          port Out (bus 08)\n"
    "            08:00.1 QOR3Port2Dev2\n"
    "              port Out (bus 0a)\n"
    "      port 3 (bus 0d)\n"
    "      port 4 (bus 0e)\n"
    "        0e:00.0 QOR3Port4Dev1\n"
    "10:00.0 QOR2\n"
    "  port 1 (bus 12)\n"
    "    12:00.0 QOR2Port1Dev1\n"
    "13:00.0 QXC1\n"
    "  port 1 (bus 14)\n"
    "    14:00.0 QXC1Port1Dev1\n";

// The calls that every run of errors_by_name makes before it looks at a device.
std::string errorsPreamble(std::size_t devices) {
    return std::string("interface version " ZUQOR_VERSION_TEXT "\n") +
           statusLine("qorManager_initialize", kQorManSuccess) +
           statusLine("qorManager_getDeviceHandles without an array",
                      kQorManErrInsufficientBufferSize) +
           "devices: " + std::to_string(devices) + "\n" +
           statusLine("qorManager_getDeviceHandle 00:00.0", kQorManErrInvalidParam) +
           statusLine("qorManager_waitForNotification", kQorManErrNotificationsNotAvailable) +
           statusLine("an attribute of no device", kQorManErrInvalidParam);
}

std::string demoErrors() {
    std::string expected =
        errorsPreamble(9) + "the first device, 01:00.0:\n" + "  model: \"QOR Host Card X1\"\n" +
        statusLine("  upstream port", kQorManErrAttributeNotSupported) + "  depth: 0\n" +
        statusLine("  device value 09", kQorManErrAttributeNotSupported) +
        // The host card's model gives no link width per label.
        statusLine("  link width of port 0", kQorManErrAttributeNotSupported) +
        statusLine("  name of the port after the last", kQorManErrInvalidParam);
    const std::pair<const char*, const char*> devices[] = {
        {"01:00.0: \"QOR1\"", "QOR Host Card X1"},
        {"03:00.0: \"QOR3\"", "QOR Switch Box S4"},
        {"06:00.1: \"QOR3Port2Dev1\"", "QOR Expansion Chassis C1"},
        {"08:00.1: \"QOR3Port2Dev2\"", "QOR Expansion Chassis C1"},
        {"0e:00.0: \"QOR3Port4Dev1\"", "QOR Capture Module M1"},
        {"10:00.0: \"QOR2\"", "QOR Host Card X1"},
        {"12:00.0: \"QOR2Port1Dev1\"", "QOR Capture Module M1"},
        {"13:00.0: \"QXC1\"", "QOR ExpressCard E1"},
        {"14:00.0: \"QXC1Port1Dev1\"", "QOR Capture Module M1"}};
    for (const auto& device : devices) {
        expected += std::string(device.first) + "\n  model: \"" + device.second + "\"\n";
    }
    return expected;
}

struct sCase {
    const char* program;
    bool demo;  // the demo machine, else one without devices
    std::string expected;
};

TEST(Examples, PrintTheDemoMachineAndAMachineWithoutDevices) {
    const zuqorTest::cQorsimSandbox demo(demoTopology(), {"--models", ZUQOR_EXAMPLE_MODELS});
    const zuqorTest::cQorsimSandbox empty("{}");
    const sCase cases[] = {
        {"list_devices", true, kDemoList},
        {"walk_chains", true, kDemoChains},
        {"errors_by_name", true, demoErrors()},
        {"list_devices", false, "No device found.\n"},
        {"walk_chains", false, "No device found.\n"},
        {"errors_by_name", false, errorsPreamble(0)},
    };
    for (const sCase& example : cases) {
        SCOPED_TRACE(std::string(example.program) + (example.demo ? " on the demo" : " on none"));
        // The second run reads the names that the first one saved: both give the same.
        for (int run = 0; run < 2; ++run) {
            const sProgramResult result =
                runIn((example.demo ? demo : empty).root(), examplePath(example.program));
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.out, example.expected) << "run " << run;
            EXPECT_EQ(result.err, "") << "run " << run;
        }
    }
}

// The demo machine with the ExpressCard's terminal names 251 bytes long: QXC1's own name fits the
// text buffer, the name of the module on its port (QXC1Port1Dev1) does not.
class LongNames : public ::testing::Test {
protected:
    LongNames() : mSandbox(demoTopology(), {"--models", longNameModels()}) {}

    std::string longNameModels() {
        for (const char* model : {"qorExpressCardE1.ini", "qorHostCardX1.ini",
                                  "qorLinkAdapterA1.ini", "qorSwitchBoxS4.ini"}) {
            std::string text = zuqorTest::readFile(std::string(ZUQOR_EXAMPLE_MODELS) + "/" + model);
            if (text.empty()) throw std::runtime_error(std::string("cannot read ") + model);
            const std::string key = "TerminalNameBase=QXC\n";
            const std::size_t at = text.find(key);
            if (at != std::string::npos)
                text.replace(at, key.size(), "TerminalNameBase=" + kBase + "\n");
            zuqorTest::writeFile(mModels.path() + "/" + model, text);
        }
        return mModels.path();
    }

    const std::string kBase = std::string(250, 'Q');
    zuqorTest::cTemporaryDirectory mModels;
    zuqorTest::cQorsimSandbox mSandbox;
};

TEST_F(LongNames, ErrorsByNameTellsATextThatDoesNotFitFromOneThatDoes) {
    const sProgramResult result = runIn(mSandbox.root(), examplePath("errors_by_name"));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("13:00.0: \"" + kBase + "1\"\n  model: \"QOR ExpressCard E1\"\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(
        result.out.find("14:00.0: longer than 255 bytes\n  model: \"QOR Capture Module M1\"\n"),
        std::string::npos)
        << result.out;
    // Only that one name is too long.
    EXPECT_EQ(result.out.find("longer"), result.out.rfind("longer"));
}

// The contract that the example relies on, through the sandbox manager loaded into this process
// inside the sandbox (the sandbox flavor takes its root when it is loaded): a text that does not
// fit gives success, an empty buffer and ERANGE; every text copied sets errno to 0; a failed call
// leaves buffer and errno alone.
TEST_F(LongNames, TheTextBufferContractHolds) {
    const zuqorTest::cWorkingDirectory inside(mSandbox.root());
    void* library = dlopen(ZUQOR_SANDBOX_MANAGER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    sManagerApi api;
    ASSERT_EQ(bindManagerApi(library, api), nullptr);
    std::int32_t session = 0;
    ASSERT_EQ(api.initialize(kQorManInitDefault, &session), kQorManSuccess);
    std::int32_t card = kQorManInvalidDeviceHandle, module = kQorManInvalidDeviceHandle;
    ASSERT_EQ(api.getDeviceHandle(session, 0x13, 0, 0, &card), kQorManSuccess);
    ASSERT_EQ(api.getDeviceHandle(session, 0x14, 0, 0, &module), kQorManSuccess);
    char text[kQorManTextBufferSize];

    std::memset(text, 'x', sizeof text);
    errno = EINTR;
    EXPECT_EQ(api.getDeviceAttributeUTF8(session, module, kQorManAttrDeviceName, text),
              kQorManSuccess);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(text[0], '\0');

    // Right after the ERANGE: a text that fits, 251 bytes long, and an ordinary one.
    EXPECT_EQ(api.getDeviceAttributeUTF8(session, card, kQorManAttrDeviceName, text),
              kQorManSuccess);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(text, kBase + "1");
    errno = ERANGE;
    EXPECT_EQ(api.getDeviceAttributeUTF8(session, module, kQorManAttrModelName, text),
              kQorManSuccess);
    EXPECT_EQ(errno, 0);
    EXPECT_STREQ(text, "QOR Capture Module M1");

    // The card hangs on no device: no upstream port name, and nothing touched.
    errno = EINTR;
    EXPECT_EQ(api.getDeviceAttributeUTF8(session, card, kQorManAttrUpstreamPortName, text),
              kQorManErrAttributeNotSupported);
    EXPECT_EQ(errno, EINTR);
    EXPECT_STREQ(text, "QOR Capture Module M1");
    api.finalize(session);
    dlclose(library);
}

// The first error that a user meets, named: each example and the manager library alone, without
// the PCI bridge library beside them, where the sandbox flavor alone looks for it.
TEST(Examples, NameTheMissingBridgeLibrary) {
    const zuqorTest::cTemporaryDirectory copy;
    ASSERT_EQ(mkdir((copy.path() + "/bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((copy.path() + "/lib").c_str(), 0755), 0);
    zuqorTest::copyExecutable(ZUQOR_SANDBOX_MANAGER, copy.path() + "/lib/" ZUQOR_SANDBOX_MANAGER_SONAME);
    const zuqorTest::cQorsimSandbox demo(demoTopology(), {"--models", ZUQOR_EXAMPLE_MODELS});
    const std::string named = std::string(qorStatus_name(kZuPemoErrInvalidParameter)) + " (" +
                              std::to_string(kZuPemoErrInvalidParameter) +
                              "): " + qorStatus_describe(kZuPemoErrInvalidParameter) + "\n";
    for (const std::string& example : kExamples) {
        SCOPED_TRACE(example);
        zuqorTest::copyExecutable(examplePath(example), copy.path() + "/bin/" + example);
        const sProgramResult result = runIn(demo.root(), copy.path() + "/bin/" + example);
        EXPECT_EQ(result.exitStatus, 1);
        const std::string said = result.out + result.err;
        EXPECT_NE(said.find(named), std::string::npos) << said;
        EXPECT_EQ(said.find("No device found."), std::string::npos) << said;
    }
}

}  // namespace
