// qorcheck's model check: every broken model file named with the line of its fault (no line
// when the key or section is missing), keys that nothing reads as warnings, valid files as sound
// notes; in the installed places of a sandbox or in the directory of --models.
#include "../pciPlugin/topologyText.h"
#include "checksSandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorcheckTest {
namespace {

std::string hostCardModel() {
    return zuqorTest::readFile(std::string(ZUQOR_EXAMPLE_MODELS) + "/qorHostCardX1.ini");
}

// `text` with the first `from` replaced by `to`; fails when `from` is not there.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The 1-based line on which `marker` begins.
int lineOf(const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    EXPECT_NE(at, std::string::npos) << marker;
    int line = 1;
    for (std::size_t k = 0; k < at && k < text.size(); ++k) line += text[k] == '\n' ? 1 : 0;
    return line;
}

const tJson* findingFor(const std::vector<tJson>& findings, const std::string& file) {
    for (const tJson& finding : findings) {
        if (subjectOf(finding, "file") == file) return &finding;
    }
    return nullptr;
}

TEST(ModelCheck, NamesTheLineOfEachBrokenFileAndTheKeyAtFault) {
    const std::string good = hostCardModel();
    const struct {
        const char* file;
        std::string text;
        const char* severity;
        const char* marker;  // the line at fault; null when the key or section is missing
        const char* saying;  // a part of the message
    } cases[] = {
        {"badNumber.ini", replaced(good, "Pid=0x0201", "Pid=zz01"), "error", "Pid=zz01",
         "Pid in [DownstreamPort0] = \"zz01\" is not a hexadecimal number"},
        {"misspelt.ini",
         replaced(good, "TraversalMapFromAnchor=d0f0", "TraversalMapFromAnchor=d0f0\nIsOptinal=1"),
         "warning", "IsOptinal=1", "key IsOptinal in [DownstreamPort0] is never read"},
        {"missingKey.ini", replaced(good, "HasUpstreamPort=0\n", ""), "error", nullptr,
         "[UpstreamQOR] has no HasUpstreamPort, which is required"},
        {"category.ini", replaced(good, "DeviceCategory=PCI", "DeviceCategory=Pci"), "error",
         "DeviceCategory=Pci",
         "DeviceCategory in [UpstreamQOR] = \"Pci\" is not a device category"},
        {"emptyList.ini", replaced(good, "InternalBridges=Up", "InternalBridges="), "error",
         nullptr, "[UpstreamQOR] has no InternalBridges, which is required"},
        {"missingSection.ini", replaced(good, "DownstreamPorts=0", "DownstreamPorts=0,1"), "error",
         nullptr, "section [DownstreamPort1] is missing"},
        {"valid.ini", good, "note", nullptr, "valid: the PCI plug-in reads it as model"},
    };
    zuqorTest::cTemporaryDirectory models;
    for (const auto& c : cases) zuqorTest::writeFile(models.path() + "/" + c.file, c.text);
    const zuqorTest::cQorsimSandbox sandbox(pciPluginTest::machine({}));
    const std::vector<tJson> findings =
        findingsOf(sandbox.root(), "model", {"--models", models.path()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const tJson* finding = findingFor(findings, models.path() + "/" + c.file);
        ASSERT_NE(finding, nullptr);
        EXPECT_EQ((*finding)["severity"], c.severity) << describe(*finding);
        EXPECT_EQ(subjectOf(*finding, "line"),
                  c.marker != nullptr ? std::to_string(lineOf(c.text, c.marker)) : "");
        EXPECT_NE((*finding)["message"].get<std::string>().find(c.saying), std::string::npos)
            << describe(*finding);
        EXPECT_EQ((*finding)["sound"], std::string(c.severity) == "note");
    }
    // The empty value is what the advice points at.
    const tJson* empty = findingFor(findings, models.path() + "/emptyList.ini");
    ASSERT_NE(empty, nullptr);
    EXPECT_NE((*empty)["advice"].get<std::string>().find("\"\""), std::string::npos);
}

TEST(ModelCheck, ReadsTheInstalledPlacesOfTheSandbox) {
    const zuqorTest::cQorsimSandbox sandbox(pciPluginTest::machine({}));
    const std::string directory = sandbox.root() + "/usr/lib/zuqormanager/hardwareregistration";
    const std::string broken = replaced(hostCardModel(), "SsVid=0x1e5a\nSsPid=0x0010\n\n[Internal",
                                        "SsVid=0x1e5a\nSsPid=\"\"\n\n[Internal");
    zuqorTest::writeFile(directory + "/broken.ini", broken);
    const std::vector<tJson> findings = findingsOf(sandbox.root(), "model");
    ASSERT_EQ(findings.size(), 1u);
    const std::string file = subjectOf(findings[0], "file");
    EXPECT_EQ(file.substr(file.size() - std::string("/broken.ini").size()), "/broken.ini");
    EXPECT_NE(file.find("usr/lib/zuqormanager/hardwareregistration/"), std::string::npos) << file;
    EXPECT_EQ(subjectOf(findings[0], "line"), std::to_string(lineOf(broken, "SsPid=\"\"")));
    EXPECT_EQ(findings[0]["severity"], "error") << describe(findings[0]);
}

}  // namespace
}  // namespace qorcheckTest
