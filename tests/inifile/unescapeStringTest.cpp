#include "inifile/unescapeString.h"

#include "inifile/cIniFile.h"

#include "../support/temporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using ZUQOR_NAMESPACE::cIniFile;
using ZUQOR_NAMESPACE::unescapeString;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;

// Opens the file read-write, stores the text with setString and reads it back, before a save
// and, from a second object, after the file has been written and read again.
void storeAndReadBack(const std::string& file, const std::string& stored, std::string& inMemory,
                      std::string& fromFile, tStatus* status) {
    {
        cIniFile ini;
        ini.open(file.c_str(), 0, status);
        ini.setString("MR0:1.0", "Model", stored.c_str(), status);
        ini.getString("MR0:1.0", "Model", inMemory, status);
        ini.save(status);
    }
    cIniFile ini;
    ini.open(file.c_str(), cIniFile::kReadOnly, status);
    ini.getString("MR0:1.0", "Model", fromFile, status);
}

// getString hands back what setString stored escaped; unescaping gives back exactly the stored
// bytes, also once the value has gone through the file.
TEST(UnescapeString, GivesBackWhatSetStringStored) {
    const zuqorTest::cTemporaryDirectory directory("unescapeStringTest");
    const std::string file = directory.file("names.ini");
    std::ofstream{file};  // opened for writing, the file must exist

    const std::string cases[] = {
        "a\tb",
        "\tab\t",
        "line1\nline2",
        "a \"b\" c",
        "C:\\dir\\x41",
        "a\x01z",
        "a\x7fz",
        "\x1b\x1f\r\x02",
        "100%d %s",
        "QOR-card 7",
        "name\\",
        "\\\t\\\"\\\n",
        "Gr\xc3\xb6\xc3\x9f"
        "e",
    };
    for (const std::string& stored : cases) {
        SCOPED_TRACE(::testing::PrintToString(stored));
        tStatus status;
        std::string inMemory;
        std::string fromFile;
        storeAndReadBack(file, stored, inMemory, fromFile, &status);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(unescapeString(inMemory), stored);
        EXPECT_EQ(unescapeString(fromFile), stored);
    }
}

struct Decoding {
    const char* text;
    std::string decoded;
};

// Every sequence that setString writes is decoded (hexadecimal digits of either case); anything
// else behind a backslash, a backslash at the very end and a \x without two hexadecimal digits stay
// as they stand.
TEST(UnescapeString, DecodesOwnSequencesAndKeepsAllOthers) {
    const Decoding cases[] = {
        {"", ""},
        {"\\t\\n\\\"\\\\", "\t\n\"\\"},
        {"\\x01\\x7f\\x1F\\x4a\\x4A",
         "\x01\x7f\x1f"
         "JJ"},
        {"\\x4", "\\x4"},
        {"\\x", "\\x"},
        {"\\x4g", "\\x4g"},
        {"\\xg4", "\\xg4"},
        {"\\x-1", "\\x-1"},
        {"\\x4\\n", "\\x4\n"},
        {"\\q\\r\\0\\'", "\\q\\r\\0\\'"},
        {"end\\", "end\\"},
        {"\\", "\\"},
        {"\\\\x41", "\\x41"},
        {"\\\\\\", "\\\\"},
        {"\\x414", "A4"},
    };
    for (const Decoding& c : cases) {
        EXPECT_EQ(unescapeString(c.text), c.decoded) << "text: " << c.text;
    }
}

}  // namespace
