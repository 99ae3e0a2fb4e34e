// Where the keys and sections of a file are: the lines and key listings that let a tool point a
// file's author at a place, through cIniFile and the engine below it.
#include "../support/temporaryDirectory.h"
#include "error/tStatus.h"
#include "error/zuerrCodes.h"
#include "inifile/cIniFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace zq = ZUQOR_NAMESPACE;
using zq::nZUPEMO000::tStatus;

class IniLinesTest : public ::testing::Test {
protected:
    void open(const std::string& text) {
        const std::string path = mTemporary.path() + "/lines.ini";
        std::ofstream(path, std::ios::binary) << text;
        tStatus status;
        mFile.open(path.c_str(), zq::cIniFile::kReadOnly, &status);
        ASSERT_FALSE(status.isError());
    }
    int line(const char* section, const char* key) {
        tStatus status;
        const int found = mFile.getLine(section, key, &status);
        EXPECT_FALSE(status.isError());
        return found;
    }

    zuqorTest::cTemporaryDirectory mTemporary;
    zq::cIniFile mFile;
};

TEST_F(IniLinesTest, KeysAndSectionsKnowTheLineTheyWereReadFrom) {
    // CR LF, a lone CR and LF all end a line; comments, blank and ignored lines count too.
    open(
        "\xEF\xBB\xBF; comment\r\n[A]\r\nx=1\r\r\nnovalue=\n[B]\ny = 2\n"
        "long Line1=ab\nlong Line2=cd\n[A]\nz=3\nx=4\n[C]");
    const struct {
        const char* section;
        const char* key;
        int line;
    } cases[] = {
        // The first header of a section held twice; of a key held twice the value kept.
        {"A", nullptr, 2},
        {"A", "x", 12},
        {"A", "z", 11},
        // An empty value makes no key.
        {"A", "novalue", 0},
        {"B", nullptr, 6},
        {"B", "y", 7},
        // A joined line key: its first line.
        {"B", "long", 8},
        {"C", nullptr, 13},
        {"D", nullptr, 0},
        {"B", "nothing", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + (c.key != nullptr ? c.key : "(header)"));
        EXPECT_EQ(line(c.section, c.key), c.line);
    }
    std::string value;
    tStatus status;
    mFile.getString("A", "x", value, &status);
    EXPECT_EQ(value, "4");
}

TEST_F(IniLinesTest, ALongLineCountsOnceAndLinesAfterItKeepTheirNumbers) {
    open("[A]\nlong=" + std::string(5000, 'v') + "\nafter=1\n");
    EXPECT_EQ(line("A", "long"), 2);
    EXPECT_EQ(line("A", "after"), 3);
}

TEST_F(IniLinesTest, KeyNamesComeInFileOrderAndAMissingSectionIsAnError) {
    open("[A]\nb=1\na=2\nc Line1=x\nc Line2=y\n[E]\n");
    std::vector<std::string> names;
    tStatus status;
    mFile.getKeyNames("A", names, &status);
    EXPECT_FALSE(status.isError());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));
    names.clear();
    mFile.getKeyNames("E", names, &status);
    EXPECT_FALSE(status.isError());
    EXPECT_TRUE(names.empty());
    mFile.getKeyNames("Nowhere", names, &status);
    EXPECT_EQ(status.code, zq::zuerr::kIniFileErrNoSection);
}

TEST(IniLinesEditTest, AKeyOrSectionAddedByAnEditHasNoLine) {
    zuqorTest::cTemporaryDirectory temporary;
    const std::string path = temporary.path() + "/edit.ini";
    std::ofstream(path) << "[A]\nx=1\n";
    zq::cIniFile file;
    tStatus status;
    file.open(path.c_str(), 0, &status);
    file.setString("A", "y", "2", &status);
    file.setString("New", "k", "v", &status);
    ASSERT_FALSE(status.isError());
    EXPECT_EQ(file.getLine("A", "x", &status), 2);
    EXPECT_EQ(file.getLine("A", "y", &status), 0);
    EXPECT_EQ(file.getLine("New", nullptr, &status), 0);
    EXPECT_EQ(file.getLine("New", "k", &status), 0);
}

}  // namespace
