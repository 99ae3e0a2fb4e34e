// Names files that are empty, cut short, garbage or in another encoding, through the PCI
// plug-in's initialization on the demo machine: no crash; a file with a UTF-16 or UTF-32 byte
// order mark fails the initialization and stays as it is; every other file gives every device a
// name, unique among them, keeps every name it held where it could be read, and afterwards
// holds every device's name.
#include "../pciPlugin/pciPluginLibrary.h"
#include "../support/qorsimSandbox.h"
#include "faultTranscript.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace faultTest {
namespace {

const std::string kNamesFile = "/var/lib/zuqormanager/zuqorpci.ini";

// A position that has no device on the demo machine keeps its entry and its number.
const std::string kGoneEntry =
    "\n[MR00:00,F8]\nModel = \"QOR Host Card X1\"\nTerminalName = \"QOR9\"\n";

class NamesFileFaults : public ::testing::Test {
protected:
    NamesFileFaults()
        : mSandbox(zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json"),
                   {"--models", ZUQOR_EXAMPLE_MODELS}),
          mPlugin(mSandbox.root(), ZUQOR_SANDBOX_PCI_PLUGIN) {}

    void SetUp() override {
        // The names that a first run gives, with one more entry of a device that has gone.
        mFresh = discover();
        ASSERT_EQ(mStatus, 0);
        ASSERT_GT(mFresh.size(), 1u);
        writeNames(namesFile() + kGoneEntry);
        ASSERT_EQ(discover(), mFresh);
        mValid = namesFile();
        ASSERT_EQ(namesOf(mValid).size(), mFresh.size() + 1) << mValid;
    }

    // Address "BB:DD.F" to terminal name of every device of one initialization.
    std::map<std::string, std::string> discover() {
        mStatus = mPlugin.initialize();
        std::map<std::string, std::string> names;
        const std::int64_t count = mPlugin.count();
        for (std::int64_t device = 0; device < count; ++device) {
            const std::string text = mPlugin.describe(static_cast<std::uint32_t>(device));
            names[text.substr(0, text.find(' '))] = text.substr(text.find(' ') + 1);
        }
        mPlugin.finalize();
        return names;
    }

    std::string namesFile() const { return zuqorTest::readFile(mSandbox.root() + kNamesFile); }
    void writeNames(const std::string& content) const {
        zuqorTest::writeFile(mSandbox.root() + kNamesFile, content);
    }

    // The duties of every readable file: all devices found, each with a name of its own, and the
    // file afterwards holding each of them under its name.
    void expectEveryDeviceNamed(const std::map<std::string, std::string>& found) const {
        EXPECT_EQ(mStatus, 0);
        std::set<std::string> addresses, given, stored;
        for (const auto& [address, name] : found) {
            addresses.insert(address);
            given.insert(name);
        }
        std::set<std::string> expected;
        for (const auto& entry : mFresh) expected.insert(entry.first);
        EXPECT_EQ(addresses, expected);
        EXPECT_EQ(given.size(), found.size()) << "two devices with one name";
        for (const auto& entry : namesOf(namesFile())) stored.insert(entry.second.second);
        for (const std::string& name : given) EXPECT_EQ(stored.count(name), 1u) << name;
    }

    zuqorTest::cQorsimSandbox mSandbox;
    pciPluginTest::cPciPluginLibrary mPlugin;
    std::map<std::string, std::string> mFresh;
    std::string mValid;
    std::int32_t mStatus = 1;
};

TEST_F(NamesFileFaults, AnEmptyFileNamesAsAMissingOne) {
    writeNames("");
    const auto found = discover();
    expectEveryDeviceNamed(found);
    EXPECT_EQ(found, mFresh);
}

// Cut at every byte: each entry whose three lines lie within the cut keeps its name, in the file
// and on its device.
TEST_F(NamesFileFaults, ACutFileKeepsEveryEntryItHolds) {
    const auto valid = namesOf(mValid);
    for (std::size_t length = 0; length < mValid.size(); ++length) {
        const std::string cut = mValid.substr(0, length);
        SCOPED_TRACE("cut after " + std::to_string(length) + " bytes");
        writeNames(cut);
        const auto found = discover();
        expectEveryDeviceNamed(found);
        const auto after = namesOf(namesFile());
        for (const auto& [section, entry] : valid) {
            const std::string lines = "[" + section + "]\nModel = \"" + entry.first +
                                      "\"\nTerminalName = \"" + entry.second + "\"";
            if (cut.find(lines) == std::string::npos) continue;
            const auto kept = after.find(section);
            EXPECT_TRUE(kept != after.end() && kept->second == entry) << section << " lost";
            for (const auto& [address, name] : mFresh)
                if (name == entry.second) {
                    EXPECT_EQ(found.at(address), name) << address;
                }
        }
    }
}

// Bytes that are no INI text, or UTF-16 without a byte order mark, in which every character is
// followed or preceded by a NUL that ends the line: nothing is readable, every device is named
// anew, and the file is written in the plug-in's own form.
std::string garbage() {
    std::string bytes;
    std::uint32_t state = 12345;
    for (int k = 0; k < 2000; ++k) {
        state = state * 1103515245u + 12345u;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF" ? "x" + bytes
                                                                                : bytes;
}

std::string utf16(const std::string& text, bool bigEndian) {
    std::string wide;
    for (const char c : text) wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return wide;
}

TEST_F(NamesFileFaults, UnreadableTextNamesEveryDeviceAnew) {
    const std::vector<std::pair<const char*, std::string>> files = {
        {"garbage", garbage()},
        {"a line of 100000 bytes", std::string(100000, 'Q')},
        {"UTF-16 little endian without a mark", utf16(mValid, false)},
        {"UTF-16 big endian without a mark", utf16(mValid, true)}};
    for (const auto& [what, content] : files) {
        SCOPED_TRACE(what);
        writeNames(content);
        expectEveryDeviceNamed(discover());
    }
}

// A byte order mark of UTF-16 or UTF-32 refuses the file: the initialization fails with the
// INI class's status, leaves no device table and does not touch the file. The UTF-8 mark is
// skipped and the names are read.
TEST_F(NamesFileFaults, AByteOrderMarkOfUtf16OrUtf32RefusesTheFile) {
    const std::vector<std::pair<const char*, std::string>> files = {
        {"UTF-16 little endian", "\xFF\xFE" + utf16(mValid, false)},
        {"UTF-16 big endian", "\xFE\xFF" + utf16(mValid, true)},
        {"UTF-32 little endian", std::string("\xFF\xFE\0\0", 4) + mValid},
        {"UTF-32 big endian", std::string("\0\0\xFE\xFF", 4) + mValid}};
    for (const auto& [what, content] : files) {
        SCOPED_TRACE(what);
        writeNames(content);
        EXPECT_TRUE(discover().empty());
        EXPECT_EQ(mStatus, kIniFileErrUnreadable);
        EXPECT_EQ(mPlugin.count(), kQorManErrSoftwareFault);
        EXPECT_EQ(namesFile(), content);
    }
    writeNames("\xEF\xBB\xBF" + mValid);
    EXPECT_EQ(discover(), mFresh);
    EXPECT_EQ(namesOf(namesFile()), namesOf(mValid));
}

}  // namespace
}  // namespace faultTest
