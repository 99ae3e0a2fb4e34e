// Each shipped model file cut short at every byte offset, through the PCI plug-in's
// initialization on a machine with an instance of that model: the initialization succeeds, the
// cut model is either skipped or recognised exactly as from the whole file, the other models are
// not touched, and the names file keeps every name. The plug-in is loaded afresh for each cut,
// since it reads the model files once per load.
#include "../pciPlugin/pciPluginLibrary.h"
#include "../support/qorsimSandbox.h"
#include "faultTranscript.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace faultTest {
namespace {

const std::string kNamesFile = "/var/lib/zuqormanager/zuqorpci.ini";

// "BB:DD.F TERMINALNAME" of every device in table order, under the device's model name.
using tFound = std::map<std::string, std::vector<std::string>>;

tFound discover(const std::string& root, std::int32_t& status) {
    const pciPluginTest::cPciPluginLibrary plugin(root, ZUQOR_SANDBOX_PCI_PLUGIN);
    status = plugin.initialize();
    tFound found;
    const std::int64_t count = plugin.count();
    for (std::int64_t device = 0; device < count; ++device) {
        const auto index = static_cast<std::uint32_t>(device);
        char model[kQorPluginTextBufferSize] = {};
        plugin.getDeviceAttributeUTF8(index, kQorPluginAttrModelName, model);
        found[model].push_back(plugin.describe(index));
    }
    plugin.finalize();
    return found;
}

struct sModelFile {
    const char* file;
    const char* topology;  // a machine with an instance of the model
};

void PrintTo(const sModelFile& model, std::ostream* out) { *out << model.file; }

class ModelFileCuts : public ::testing::TestWithParam<sModelFile> {};

TEST_P(ModelFileCuts, SkipOrKeepTheModelAndLeaveTheOthers) {
    const std::string whole =
        zuqorTest::readFile(std::string(ZUQOR_EXAMPLE_MODELS) + "/" + GetParam().file);
    ASSERT_FALSE(whole.empty());
    const zuqorTest::cQorsimSandbox sandbox(zuqorTest::readFile(GetParam().topology),
                                            {"--models", ZUQOR_EXAMPLE_MODELS});
    const std::string model =
        sandbox.root() + "/usr/lib/zuqormanager/hardwareregistration/" + GetParam().file;

    std::int32_t status = 1;
    const tFound clean = discover(sandbox.root(), status);
    ASSERT_EQ(status, 0);
    const std::string names = zuqorTest::readFile(sandbox.root() + kNamesFile);
    // The model's own name is the one that the whole file gives.
    std::string modelName;
    for (const auto& [name, devices] : clean)
        if (whole.find("Model=" + name + "\n") != std::string::npos) modelName = name;
    ASSERT_FALSE(modelName.empty()) << "the machine has no instance of the model";
    tFound others = clean;
    others.erase(modelName);
    // Each shipped file ends with a key that every model needs: a cut before its value takes it
    // away, and a file without it is skipped.
    const std::size_t lastLine = whole.rfind('\n', whole.size() - 2) + 1;
    const std::size_t lastValue = whole.find('=', lastLine) + 1;
    const std::string lastKey = whole.substr(lastLine, lastValue - 1 - lastLine);
    ASSERT_TRUE(lastKey == "TraversalMapFromAnchor" || lastKey == "SsPid") << lastKey;

    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut after " + std::to_string(length) + " bytes: ..." +
                     whole.substr(length > 40 ? length - 40 : 0, length > 40 ? 40 : length));
        zuqorTest::writeFile(model, whole.substr(0, length));
        zuqorTest::writeFile(sandbox.root() + kNamesFile, names);
        tFound found = discover(sandbox.root(), status);
        ASSERT_EQ(status, 0);
        const auto cut = found.find(modelName);
        if (length <= lastValue) {
            EXPECT_EQ(cut, found.end()) << "a model without its " << lastKey;
        }
        // A last line without its line end reads like any other.
        if (length + 1 == whole.size() && whole.back() == '\n') {
            EXPECT_NE(cut, found.end()) << "the model without its last line end is skipped";
        }
        if (cut != found.end()) {
            EXPECT_EQ(cut->second, clean.at(modelName)) << "the model half recognised";
            found.erase(cut);
        }
        EXPECT_EQ(found, others);
        EXPECT_EQ(namesOf(zuqorTest::readFile(sandbox.root() + kNamesFile)), namesOf(names));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, ModelFileCuts,
    ::testing::Values(sModelFile{"qorExpressCardE1.ini", ZUQOR_EXAMPLE_DEMO "/demo.json"},
                      sModelFile{"qorHostCardX1.ini", ZUQOR_EXAMPLE_DEMO "/demo.json"},
                      sModelFile{"qorLinkAdapterA1.ini",
                                 ZUQOR_EXAMPLE_TOPOLOGIES "/hostCardAndSwitchBox.json"},
                      sModelFile{"qorSwitchBoxS4.ini", ZUQOR_EXAMPLE_DEMO "/demo.json"}),
    [](const ::testing::TestParamInfo<sModelFile>& info) {
        const std::string file = info.param.file;
        return file.substr(0, file.find('.'));
    });

}  // namespace
}  // namespace faultTest
