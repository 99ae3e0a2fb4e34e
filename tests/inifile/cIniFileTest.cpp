/*
 * Exercises the INI file class against real files in a temporary directory, checking the recorded
 * status, the values read back and the bytes on disk. Helpers write a file, open it and turn a
 * read into one comparable text; tables of cases then run the same check over many inputs. A
 * status is passed through every call and an error in it stops later calls, so tests use a fresh
 * one wherever a failure is expected. The first part implements the allocation failure that the
 * last test uses: a countdown in globals, consulted by the test allocator through a policy
 * function.
 */
#include "inifile/cIniFile.h"

#include "../support/temporaryDirectory.h"
#include "../support/testAllocator.h"
#include "failingAllocation.h"

#include <zuqor/qorStatus.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <new>
#include <string>
#include <vector>

// One chosen allocation fails while a FailingAllocation is alive.
namespace {

int gAllocationsToSkip = -1;  // -1: no allocation fails
// Outlives the FailingAllocation that set it and is cleared by the next constructor, so it speaks
// for the latest one alone.
bool gStruck = false;

// The policy of the test allocator, asked once per allocation. With a count of 1 the first call
// lowers it to 0 and allows, the second finds 0, refuses and sets -1, and later calls are allowed
// again. Exactly one allocation is therefore refused, and code that handles the failure can
// allocate while doing so.
bool allowAllocation() {
    if (gAllocationsToSkip == 0) {
        gAllocationsToSkip = -1;
        gStruck = true;
        return false;
    }
    if (gAllocationsToSkip > 0) --gAllocationsToSkip;
    return true;
}

}  // namespace

namespace inifileTest {

// The counters are set before the policy is installed, so the first allocation the policy sees is
// already counted from `skip`. With `skip` 0 that very allocation fails. The state is global, so
// two of these objects must not be alive at once: the second would overwrite the count of the
// first.
FailingAllocation::FailingAllocation(int skip) {
    gStruck = false;
    gAllocationsToSkip = skip;
    testAllocator::setPolicy(allowAllocation);
}

// The policy is taken out first, then the count is disarmed, so a failure that never struck cannot
// hit an allocation made after the scope.
FailingAllocation::~FailingAllocation() {
    testAllocator::setPolicy(nullptr);
    gAllocationsToSkip = -1;
}

bool FailingAllocation::struck() const { return gStruck; }

bool FailingAllocation::effective() { return testAllocator::effective(); }

}  // namespace inifileTest

namespace {

using inifileTest::failEachAllocationInTurn;
using inifileTest::FailingAllocation;
using ZUQOR_NAMESPACE::cIniFile;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;

// No flag set, which is how these tests ask for a file that may be edited.
constexpr std::uint32_t kReadWrite = 0;
constexpr std::uint32_t kReadOnly = cIniFile::kReadOnly;

class IniFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return mDirectory + "/" + name; }

    // The stream is a temporary that is destroyed at the end of its statement, which flushes and
    // closes it. The bytes are thus in the file before the caller gets the path and opens it. An
    // existing file of that name is truncated and rewritten.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string target = path(name);
        std::ofstream(target, std::ios::binary) << bytes;
        return target;
    }

    // A file that cannot be opened reads as an empty text, without a failure of its own.
    static std::string read(const std::string& file) {
        std::ifstream stream(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

    // Sets access and modification time to a whole second, which lets a test give a file a time
    // far from now without waiting. The assertion leaves this helper only, so a test goes on after
    // a failure here.
    static void setModificationTime(const std::string& file, time_t seconds) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    static struct stat statOf(const std::string& file) {
        // Zeroed first, so that after a failed stat the caller gets zeros rather than
        // indeterminate fields. The check is a non-fatal one because a fatal assertion cannot be
        // used in a function that returns a value.
        struct stat info = {};
        EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
        return info;
    }

    // Opens a file of the given content; the status must stay clean.
    void openFile(cIniFile& ini, const std::string& content, std::uint32_t flags,
                  const std::string& name = "test.ini") {
        // A status of its own keeps the opening apart from whatever the test records later. A
        // failed assertion ends this helper but not the calling test. Two files open in one test
        // need different names, since the default name would overwrite the first.
        tStatus status;
        ini.open(write(name, content).c_str(), flags, &status);
        ASSERT_EQ(status.code, 0);
    }

    // Must stay declared before mDirectory: members are initialized in declaration order, and the
    // directory's path is taken from this one.
    zuqorTest::cTemporaryDirectory mTemporary;
    std::string mDirectory = mTemporary.path();
};

// The value of a key, or the code that getString recorded.
// How valueOf shows a read that failed with `code`.
std::string errorText(std::int32_t code) { return "error " + std::to_string(code); }

// Uses a fresh status for each read, so an expected failure does not stop later calls that share
// the test's own status. A key with an empty value gives "" here, not an error text.
std::string valueOf(cIniFile& ini, const char* section, const char* key) {
    tStatus status;
    std::string out;
    ini.getString(section, key, out, &status);
    return status.code == 0 ? out : errorText(status.code);
}

std::vector<std::string> sectionsOf(cIniFile& ini) {
    tStatus status;
    std::vector<std::string> names;
    ini.getSectionNames(names, &status);
    EXPECT_EQ(status.code, 0);
    return names;
}

using Operation = std::function<void(cIniFile&, tStatus*)>;

// The name is more than a label for messages: tests compare it to leave out or pick operations, so
// a renamed entry must be renamed there too.
struct NamedOperation {
    const char* name;
    Operation call;
};

// Every operation that takes a status, each a harmless call on section "S" key "k".
std::vector<NamedOperation> everyOperation(const std::string& otherFile) {
    // The expectations inside the reading calls suit only calls that must not get through, on a
    // closed object or with a status already in error. With S and k present and a clean status
    // they would fail. The operation that opens holds its own copy of the path, because the
    // argument is often a temporary that is gone when the operation runs.
    return {
        {"save", [](cIniFile& f, tStatus* s) { f.save(s); }},
        {"clear", [](cIniFile& f, tStatus* s) { f.clear(s); }},
        {"getSectionNames",
         [](cIniFile& f, tStatus* s) {
             std::vector<std::string> out;
             f.getSectionNames(out, s);
             EXPECT_TRUE(out.empty());
         }},
        {"sectionExists", [](cIniFile& f, tStatus* s) { EXPECT_FALSE(f.sectionExists("S", s)); }},
        {"keyExists", [](cIniFile& f, tStatus* s) { EXPECT_FALSE(f.keyExists("S", "k", s)); }},
        {"removeKey", [](cIniFile& f, tStatus* s) { f.removeKey("S", "k", s); }},
        {"removeSection", [](cIniFile& f, tStatus* s) { f.removeSection("S", s); }},
        {"renameSection", [](cIniFile& f, tStatus* s) { f.renameSection("S", "T", s); }},
        {"getString",
         [](cIniFile& f, tStatus* s) {
             // A value that no read would give, so that a getter which clears or assigns its
             // output despite the error is noticed. The number getters use 77 in the same way.
             std::string out = "untouched";
             f.getString("S", "k", out, s);
             EXPECT_EQ(out, "untouched");
         }},
        {"setString", [](cIniFile& f, tStatus* s) { f.setString("S", "k", "new", s); }},
        {"getHexU32",
         [](cIniFile& f, tStatus* s) {
             std::uint32_t out = 77;
             f.getHexU32("S", "k", out, s);
             EXPECT_EQ(out, 77u);
         }},
        {"setHexU32", [](cIniFile& f, tStatus* s) { f.setHexU32("S", "k", 5, s); }},
        {"getI32",
         [](cIniFile& f, tStatus* s) {
             std::int32_t out = 77;
             f.getI32("S", "k", out, s);
             EXPECT_EQ(out, 77);
         }},
        {"setI32", [](cIniFile& f, tStatus* s) { f.setI32("S", "k", 5, s); }},
        {"getU32",
         [](cIniFile& f, tStatus* s) {
             std::uint32_t out = 77;
             f.getU32("S", "k", out, s);
             EXPECT_EQ(out, 77u);
         }},
        {"setU32", [](cIniFile& f, tStatus* s) { f.setU32("S", "k", 5, s); }},
        {"getI32List",
         [](cIniFile& f, tStatus* s) {
             std::list<std::int32_t> out;
             f.getI32List("S", "k", out, s);
             EXPECT_TRUE(out.empty());
         }},
        {"setI32List",
         [](cIniFile& f, tStatus* s) {
             f.setI32List("S", "k", {1, 2}, s);
         }},
        {"getStringList",
         [](cIniFile& f, tStatus* s) {
             std::list<std::string> out;
             f.getStringList("S", "k", out, s);
             EXPECT_TRUE(out.empty());
         }},
        {"setStringList", [](cIniFile& f, tStatus* s) { f.setStringList("S", "k", {"a"}, s); }},
        {"isModifiedOnDisk", [](cIniFile& f, tStatus* s) { EXPECT_FALSE(f.isModifiedOnDisk(s)); }},
        {"open", [otherFile](cIniFile& f, tStatus* s) { f.open(otherFile.c_str(), 0, s); }},
    };
}

TEST_F(IniFileTest, EveryOperationNeedsAnOpenFile) {
    // This object has held S and k before it is closed, so the same answers from it and from the
    // one never opened show that closing leaves nothing to be read.
    cIniFile closedAgain;
    openFile(closedAgain, "[S]\nk = 1\n", kReadWrite);
    closedAgain.close();
    cIniFile neverOpened;

    for (cIniFile* ini : {&neverOpened, &closedAgain}) {
        for (const NamedOperation& operation : everyOperation("")) {
            // Opening is the one operation that is meant to work on an object without a file.
            if (std::string(operation.name) == "open") continue;
            SCOPED_TRACE(operation.name);
            tStatus status;
            operation.call(*ini, &status);
            // The check for changes on disk reports the missing file with a code of its own;
            // everything else here reports that no file is open.
            const bool modificationCheck = std::string(operation.name) == "isModifiedOnDisk";
            EXPECT_EQ(status.code,
                      modificationCheck ? kIniFileErrNoModificationCheck : kIniFileErrNotOpen);
            EXPECT_STREQ(status.file, "cIniFile");
            EXPECT_STREQ(status.component, ZUQOR_COMPONENT);
            EXPECT_GT(status.line, 0);
        }
    }

    // These calls accept an object without a file: the path is overwritten with an empty text
    // rather than left as it was, closing is allowed, and nothing is recorded.
    tStatus status;
    std::string out = "untouched";
    neverOpened.getFilePath(out, &status);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(neverOpened.getRequireNewTimestamp());
    neverOpened.close();
    EXPECT_EQ(status.code, 0);
}

TEST_F(IniFileTest, AStatusThatHoldsAnErrorStopsEveryOperation) {
    const std::string content = "[S]\nk = 1\n";
    cIniFile ini;
    openFile(ini, content, kReadWrite);
    const std::string file = path("test.ini");
    const std::string other = write("other.ini", "[O]\nk = 2\n");
    setModificationTime(file, 1000000000);  // would make isModifiedOnDisk true

    for (const NamedOperation& operation : everyOperation(other)) {
        SCOPED_TRACE(operation.name);
        tStatus status;
        // Negative codes are errors and stop the calls. Checking the file text as well as the code
        // shows that the first error is kept whole and not replaced by a later one with the same
        // number.
        status.record(-7, "first", "earlier", 3);
        operation.call(ini, &status);
        EXPECT_EQ(status.code, -7);
        EXPECT_STREQ(status.file, "earlier");
    }
    // One read covers several operations: a setter that got through would have left another value,
    // a removal, a rename or a clear would have lost the key, and an open would have switched to
    // other.ini, which has no section S.
    EXPECT_EQ(valueOf(ini, "S", "k"), "1");
    EXPECT_EQ(read(file), content);

    // The path is copied whatever the status holds.
    tStatus failed;
    failed.record(-7, "first", "earlier", 3);
    std::string out;
    ini.getFilePath(out, &failed);
    EXPECT_EQ(out, file);

    // A warning does not stop anything.
    tStatus warned;
    // A positive code is a warning. The edit goes through and the warning is still there
    // afterwards, so success does not reset a status.
    warned.record(5, "first", "earlier", 3);
    ini.setString("S", "k", "2", &warned);
    EXPECT_EQ(valueOf(ini, "S", "k"), "2");
    EXPECT_EQ(warned.code, 5);
}

TEST_F(IniFileTest, OpensCrLfWithAByteOrderMarkAndMatchesNamesWithTheirCase) {
    cIniFile ini;
    openFile(ini,
             "\xEF\xBB\xBF[Plugin]\r\nQorPluginPath = /opt/a.so\r\nVersion=1\r\n\r\n[plugin]\r\n",
             kReadOnly);
    EXPECT_EQ(valueOf(ini, "Plugin", "QorPluginPath"), "/opt/a.so");
    EXPECT_EQ(valueOf(ini, "Plugin", "Version"), "1");
    // Names differ by case alone here, and a missing section is reported by the read with the same
    // code as a missing key. The two sections Plugin and plugin stay separate, the second without
    // any keys.
    EXPECT_EQ(valueOf(ini, "Plugin", "qorpluginpath"), errorText(kIniFileErrNoKey));
    EXPECT_EQ(valueOf(ini, "PLUGIN", "Version"), errorText(kIniFileErrNoKey));
    EXPECT_EQ(sectionsOf(ini), (std::vector<std::string>{"Plugin", "plugin"}));

    tStatus status;
    EXPECT_TRUE(ini.sectionExists("Plugin", &status));
    EXPECT_FALSE(ini.sectionExists("PLUGIN", &status));
    EXPECT_TRUE(ini.keyExists("Plugin", "Version", &status));
    EXPECT_FALSE(ini.keyExists("Plugin", "version", &status));
    EXPECT_FALSE(ini.keyExists("plugin", "Version", &status));
    // An answer of "does not exist" is no error, so one status can serve a whole row of these
    // queries.
    EXPECT_EQ(status.code, 0);

    // Names are appended to what the caller's container holds.
    std::vector<std::string> names{"kept"};
    ini.getSectionNames(names, &status);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "Plugin", "plugin"}));
}

TEST_F(IniFileTest, AFileThatCannotBeReadLeavesTheObjectOpen) {
    // The texts hold NUL bytes, so each is built with an explicit length of 8; without it the
    // literal would end at its first NUL. In the UTF-32 case the first two bytes equal the UTF-16
    // little endian mark, and both must be refused.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"missing", ""},
        {"utf16le", std::string("\xFF\xFE[\0S\0]\0", 8)},
        {"utf16be", std::string("\xFE\xFF\0[\0S\0]", 8)},
        {"utf32le", std::string("\xFF\xFE\0\0[\0\0\0", 8)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Empty bytes mean that no file is written at all, which makes the first case a missing
        // file rather than an empty one.
        const std::string file =
            testCase.bytes.empty() ? path(testCase.name) : write(testCase.name, testCase.bytes);
        cIniFile ini;
        tStatus status;
        ini.open(file.c_str(), kReadWrite, &status);
        EXPECT_EQ(status.code, kIniFileErrUnreadable);

        // After the failed open the object has its path and an empty document, so the lookup
        // reports a missing key and not a missing file. The queries need a second status, because
        // the first one holds the error and would stop them.
        std::string out;
        tStatus later;
        ini.getFilePath(out, &later);
        EXPECT_EQ(out, file);
        EXPECT_EQ(valueOf(ini, "S", "k"), errorText(kIniFileErrNoKey));
        EXPECT_FALSE(ini.sectionExists("S", &later));
        EXPECT_EQ(later.code, 0);
    }
}

TEST_F(IniFileTest, ANullOrEmptyPathKeepsTheFileThatIsOpen) {
    cIniFile ini;
    openFile(ini, "[S]\nk = v\n", kReadOnly);
    for (const char* bad : {static_cast<const char*>(nullptr), ""}) {
        tStatus status;
        // Asks for read-write on purpose: if the rejected call had taken over its flags, the edit
        // at the end of the test would succeed.
        ini.open(bad, kReadWrite, &status);
        EXPECT_EQ(status.code, kIniFileErrNoPath);
    }
    EXPECT_EQ(valueOf(ini, "S", "k"), "v");
    tStatus status;
    std::string out;
    ini.getFilePath(out, &status);
    EXPECT_EQ(out, path("test.ini"));
    ini.setString("S", "k", "w", &status);
    EXPECT_EQ(status.code, kIniFileErrReadOnly);  // still the read-only file
}

TEST_F(IniFileTest, ReadsNumbersOfTheRequestedType) {
    cIniFile ini;
    openFile(ini,
             "[N]\nquotedOne = \"1\"\nhex = 0x10\nblank = \"\"\nspaced = \" 42 \"\n"
             "negative = -1\nmaxU32 = 4294967295\nminI32 = -2147483648\nword = ten\n",
             kReadOnly);
    // Each text is read once as unsigned and once as signed. The value -1 fits only the signed
    // type and 4294967295 only the unsigned one, and 0x10 is refused by both since these readers
    // take decimal digits only. A blank value counts as a missing key here, whereas the
    // hexadecimal reader calls it a bad number.
    const struct {
        const char* key;
        std::int64_t u32Code;
        std::uint32_t u32;
        std::int64_t i32Code;
        std::int32_t i32;
    } cases[] = {
        {"quotedOne", 0, 1, 0, 1},
        {"spaced", 0, 42, 0, 42},
        {"hex", kIniFileErrNotANumber, 0, kIniFileErrNotANumber, 0},
        {"word", kIniFileErrNotANumber, 0, kIniFileErrNotANumber, 0},
        {"blank", kIniFileErrNoKey, 0, kIniFileErrNoKey, 0},
        {"missing", kIniFileErrNoKey, 0, kIniFileErrNoKey, 0},
        {"negative", kIniFileErrNotANumber, 0, 0, -1},
        {"maxU32", 0, 4294967295u, kIniFileErrNotANumber, 0},
        {"minI32", kIniFileErrNotANumber, 0, 0, INT32_MIN},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.key);
        tStatus u32Status;
        std::uint32_t u32 = 0;
        ini.getU32("N", testCase.key, u32, &u32Status);
        EXPECT_EQ(u32Status.code, testCase.u32Code);
        EXPECT_EQ(u32, testCase.u32);

        tStatus i32Status;
        std::int32_t i32 = 0;
        ini.getI32("N", testCase.key, i32, &i32Status);
        EXPECT_EQ(i32Status.code, testCase.i32Code);
        EXPECT_EQ(i32, testCase.i32);
    }
    tStatus status;
    std::uint32_t out = 0;
    ini.getU32("Missing", "quotedOne", out, &status);
    EXPECT_EQ(status.code, kIniFileErrNoKey);
}

TEST_F(IniFileTest, ReadsAndWritesHexadecimalNumbers) {
    cIniFile ini;
    openFile(ini, "[H]\nprefixed = 0x1a\nbare = 1A\nfull = \"ffffffff\"\nword = zz\nblank = \"\"\n",
             kReadWrite);
    // The prefix is optional and the case of the digits does not matter: 0x1a and 1A both give 1 *
    // 16 + 10 = 26. A failed read must leave the 12345 that the caller had put in.
    const struct {
        const char* key;
        std::int64_t code;
        std::uint32_t value;
    } cases[] = {
        {"prefixed", 0, 26},
        {"bare", 0, 26},
        {"full", 0, 0xffffffffu},
        {"word", kIniFileErrBadNumber, 12345},
        {"blank", kIniFileErrBadNumber, 12345},
        {"missing", kIniFileErrNoKey, 12345},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.key);
        tStatus status;
        std::uint32_t value = 12345;
        ini.getHexU32("H", testCase.key, value, &status);
        EXPECT_EQ(status.code, testCase.code);
        EXPECT_EQ(value, testCase.value);
    }

    tStatus status;
    // Numbers are stored in lower case with the prefix, except that zero is written as a bare 0.
    // Unlike the decimal setters, this one puts the value in quotes.
    ini.setHexU32("W", "a", 26, &status);
    ini.setHexU32("W", "b", 0, &status);
    ini.setHexU32("W", "c", 0xffffffffu, &status);
    ini.save(&status);
    ASSERT_EQ(status.code, 0);
    EXPECT_NE(read(path("test.ini")).find("[W]\na = \"0x1a\"\nb = \"0\"\nc = \"0xffffffff\"\n"),
              std::string::npos);
    std::uint32_t back = 0;
    ini.getHexU32("W", "c", back, &status);
    EXPECT_EQ(back, 0xffffffffu);
    EXPECT_EQ(status.code, 0);
}

TEST_F(IniFileTest, SplitsNumberListsAtCommas) {
    // The 99 already in the list shows that numbers are appended. The text " 3, -4 ,5x" splits
    // into " 3", " -4 " and "5x", giving 3, -4 and 5: blanks around a number and letters after it
    // are tolerated. A piece without a number stops the reading, so "1,,2" keeps 1, never reaches
    // 2 and records an error. One trailing comma adds nothing.
    const struct {
        const char* value;  // as written in the file
        std::list<std::int32_t> expected;
        std::int64_t code;
    } cases[] = {
        {"7", {99, 7}, 0},
        {"1,2,", {99, 1, 2}, 0},
        {"\" 3, -4 ,5x\"", {99, 3, -4, 5}, 0},
        {"\"\"", {99}, 0},
        {"1,,2", {99, 1}, kIniFileErrBadNumber},
        {"1,a,2", {99, 1}, kIniFileErrBadNumber},
        {",1", {99}, kIniFileErrBadNumber},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.value);
        cIniFile ini;
        openFile(ini, std::string("[L]\nk = ") + testCase.value + "\n", kReadOnly);
        tStatus status;
        std::list<std::int32_t> out{99};
        ini.getI32List("L", "k", out, &status);
        EXPECT_EQ(out, testCase.expected);
        EXPECT_EQ(status.code, testCase.code);

        tStatus missing;
        std::list<std::int32_t> none;
        ini.getI32List("L", "missing", none, &missing);
        EXPECT_EQ(missing.code, kIniFileErrNoKey);
        EXPECT_TRUE(none.empty());
    }
}

TEST_F(IniFileTest, SplitsTextListsAtCommasKeepingBlanks) {
    // A comma ends a text, and nothing is added after the last comma. So "," gives one empty text,
    // "a,," gives "a" and "", and an empty value gives none. Blanks beside a comma belong to the
    // text, and quotes preserve those at the two ends of the value.
    const struct {
        const char* value;
        std::list<std::string> expected;
    } cases[] = {
        {"a, b", {"kept", "a", " b"}},
        {",", {"kept", ""}},
        {"a,,b,", {"kept", "a", "", "b"}},
        {",a", {"kept", "", "a"}},
        {"a,,", {"kept", "a", ""}},
        {"\" a ,b \"", {"kept", " a ", "b "}},
        {"\"\"", {"kept"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.value);
        cIniFile ini;
        openFile(ini, std::string("[L]\nk = ") + testCase.value + "\n", kReadOnly);
        tStatus status;
        std::list<std::string> out{"kept"};
        ini.getStringList("L", "k", out, &status);
        EXPECT_EQ(out, testCase.expected);
        EXPECT_EQ(status.code, 0);

        std::list<std::string> none;
        ini.getStringList("L", "missing", none, &status);
        EXPECT_EQ(status.code, kIniFileErrNoKey);
        EXPECT_TRUE(none.empty());
    }
}

TEST_F(IniFileTest, StoresTextsEscapedAndQuoted) {
    cIniFile ini;
    openFile(ini, "[S]\n", kReadWrite);
    tStatus status;
    // Storing is not the inverse of reading: the single backslash passed here comes back as two,
    // the tab as a backslash and a t, and the outer blanks are gone. A caller that reads a value
    // and stores it again would escape its backslashes once more.
    ini.setString("S", "dir", "C:\\temp", &status);
    ini.setString("S", "tab", "a\tb", &status);
    ini.setString("S", "plain", "  two words  ", &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(valueOf(ini, "S", "dir"), "C:\\\\temp");
    EXPECT_EQ(valueOf(ini, "S", "tab"), "a\\tb");
    EXPECT_EQ(valueOf(ini, "S", "plain"), "two words");

    ini.save(&status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(read(path("test.ini")),
              "[S]\ndir = \"C:\\\\temp\"\ntab = \"a\\tb\"\nplain = \"two words\"\n");
}

TEST_F(IniFileTest, JoinsListsWhenStoringThem) {
    cIniFile ini;
    openFile(ini, "", kReadWrite);
    tStatus status;
    // The document starts without any section, so the first setter also creates L. An empty list
    // is stored as a key with an empty value, which then reads as "" without an error.
    ini.setI32List("L", "numbers", {1, -2, INT32_MIN}, &status);
    ini.setI32List("L", "one", {5}, &status);
    ini.setI32List("L", "none", {}, &status);
    ini.setStringList("L", "texts", {"a", "b c", "", "d"}, &status);
    ini.setStringList("L", "emptyLast", {"a", ""}, &status);
    ini.setStringList("L", "noTexts", {}, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(valueOf(ini, "L", "numbers"), "1,-2,-2147483648");
    EXPECT_EQ(valueOf(ini, "L", "one"), "5");
    EXPECT_EQ(valueOf(ini, "L", "none"), "");
    EXPECT_EQ(valueOf(ini, "L", "texts"), "a,b c,,d");
    EXPECT_EQ(valueOf(ini, "L", "emptyLast"), "a,");
    EXPECT_EQ(valueOf(ini, "L", "noTexts"), "");

    std::list<std::int32_t> numbers;
    ini.getI32List("L", "numbers", numbers, &status);
    EXPECT_EQ(numbers, (std::list<std::int32_t>{1, -2, INT32_MIN}));
    std::list<std::string> texts;
    ini.getStringList("L", "texts", texts, &status);
    EXPECT_EQ(texts, (std::list<std::string>{"a", "b c", "", "d"}));
    // The trailing comma rule drops an empty last text on the way back.
    std::list<std::string> emptyLast;
    ini.getStringList("L", "emptyLast", emptyLast, &status);
    EXPECT_EQ(emptyLast, (std::list<std::string>{"a"}));
    EXPECT_EQ(status.code, 0);
}

TEST_F(IniFileTest, SavesInPlaceWithoutSplittingAndReadsBackTheSame) {
    const std::string file = write("test.ini", "[First]\nkeep = 1\ngone = 2\n[Old]\nx=y\n[Drop]\n");
    const ino_t inode = statOf(file).st_ino;
    // Longer than the 80 bytes at which a cleared document splits its lines, so the single line
    // expected below shows that an opened file is saved without splitting.
    const std::string longValue(200, 'v');
    {
        cIniFile ini;
        tStatus status;
        // All edits share one status. An error in any of them would stop the rest and the save, so
        // the single check after the save covers the whole sequence.
        ini.open(file.c_str(), kReadWrite, &status);
        ini.removeKey("First", "gone", &status);
        ini.renameSection("Old", "New", &status);
        ini.removeSection("Drop", &status);
        ini.setU32("First", "u", 4294967295u, &status);
        ini.setI32("First", "i", -5, &status);
        ini.setString("Added", "long", longValue.c_str(), &status);
        ini.save(&status);
        ASSERT_EQ(status.code, 0);
    }
    // The whole file is compared because saving also reformats what was not edited: x=y gains
    // blanks around its sign and an empty line separates the sections. Numbers from the decimal
    // setters stay bare, while texts are quoted.
    EXPECT_EQ(read(file),
              "[First]\nkeep = 1\nu = 4294967295\ni = -5\n\n[New]\nx = y\n\n[Added]\nlong = \"" +
                  longValue + "\"\n");
    EXPECT_EQ(statOf(file).st_ino, inode);  // rewritten in place, not replaced

    cIniFile again;
    tStatus status;
    again.open(file.c_str(), kReadOnly, &status);
    EXPECT_EQ(sectionsOf(again), (std::vector<std::string>{"First", "New", "Added"}));
    std::uint32_t u = 0;
    std::int32_t i = 0;
    again.getU32("First", "u", u, &status);
    again.getI32("First", "i", i, &status);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(i, -5);
    EXPECT_EQ(valueOf(again, "Added", "long"), longValue);
    EXPECT_FALSE(again.keyExists("First", "gone", &status));
    EXPECT_EQ(status.code, 0);
}

TEST_F(IniFileTest, RecordsEditsThatFindNothingOrAreRefused) {
    // Removing a key reports a missing key even when its section is missing, whereas removing or
    // renaming a section has a code of its own. An empty section or key name is refused by every
    // kind of setter.
    const struct {
        const char* name;
        Operation call;
        std::int64_t code;
    } cases[] = {
        {"removeKey missing key", [](cIniFile& f, tStatus* s) { f.removeKey("S", "no", s); },
         kIniFileErrNoKey},
        {"removeKey missing section", [](cIniFile& f, tStatus* s) { f.removeKey("No", "k", s); },
         kIniFileErrNoKey},
        {"removeSection missing", [](cIniFile& f, tStatus* s) { f.removeSection("No", s); },
         kIniFileErrNoSection},
        {"renameSection missing", [](cIniFile& f, tStatus* s) { f.renameSection("No", "T", s); },
         kIniFileErrNoSection},
        {"setString empty key", [](cIniFile& f, tStatus* s) { f.setString("S", "", "v", s); },
         kIniFileErrRefused},
        {"setString empty section", [](cIniFile& f, tStatus* s) { f.setString("", "k", "v", s); },
         kIniFileErrRefused},
        {"setHexU32 empty key", [](cIniFile& f, tStatus* s) { f.setHexU32("S", "", 1, s); },
         kIniFileErrRefused},
        {"setI32 empty key", [](cIniFile& f, tStatus* s) { f.setI32("S", "", 1, s); },
         kIniFileErrRefused},
        {"setU32 empty section", [](cIniFile& f, tStatus* s) { f.setU32("", "k", 1, s); },
         kIniFileErrRefused},
        {"setI32List empty key", [](cIniFile& f, tStatus* s) { f.setI32List("S", "", {1}, s); },
         kIniFileErrRefused},
        {"setStringList empty key",
         [](cIniFile& f, tStatus* s) { f.setStringList("S", "", {"a"}, s); }, kIniFileErrRefused},
    };
    cIniFile ini;
    openFile(ini, "[S]\nk = v\n", kReadWrite);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        tStatus status;
        testCase.call(ini, &status);
        EXPECT_EQ(status.code, testCase.code);
        EXPECT_STREQ(status.file, "cIniFile");
    }
    // A refused setter must not leave a half-made section behind, and a failed rename must not
    // create its new name.
    EXPECT_EQ(sectionsOf(ini), std::vector<std::string>{"S"});
    EXPECT_EQ(valueOf(ini, "S", "k"), "v");
}

TEST_F(IniFileTest, AReadOnlyFileRefusesEveryEditButStillSaves) {
    const std::string content = "[S]\nk=v\n";
    cIniFile ini;
    openFile(ini, content, kReadOnly);
    // Clearing and saving are left out because they are allowed on a read-only file. The entries
    // are matched by name with the list of operations, so a new editing operation must be added in
    // both places to be checked here.
    const char* edits[] = {"removeKey", "removeSection", "renameSection",
                           "setString", "setHexU32",     "setI32",
                           "setU32",    "setI32List",    "setStringList"};
    for (const NamedOperation& operation : everyOperation("")) {
        if (std::find(std::begin(edits), std::end(edits), std::string(operation.name)) ==
            std::end(edits)) {
            continue;
        }
        SCOPED_TRACE(operation.name);
        tStatus status;
        operation.call(ini, &status);
        EXPECT_EQ(status.code, kIniFileErrReadOnly);
    }
    EXPECT_EQ(valueOf(ini, "S", "k"), "v");
    // Still without blanks around the sign, as written by the test. The save below changes exactly
    // that, which proves that it really wrote the file.
    EXPECT_EQ(read(path("test.ini")), content);

    tStatus status;
    ini.save(&status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(read(path("test.ini")), "[S]\nk = v\n");
}

TEST_F(IniFileTest, ClearGivesAnEmptyDocumentWithTheEngineDefaults) {
    const std::string file = write("test.ini", "[S]\nk = v\n");
    const ino_t inode = statOf(file).st_ino;
    cIniFile ini;
    tStatus status;
    ini.open(file.c_str(), kReadWrite, &status);
    ini.clear(&status);
    ASSERT_EQ(status.code, 0);
    EXPECT_TRUE(sectionsOf(ini).empty());
    std::string out;
    ini.getFilePath(out, &status);
    EXPECT_EQ(out, file);

    // Names match without case, long lines are split at 80 bytes and the save goes through a
    // temporary file that replaces the target.
    ini.setString("Sec", "Key", "x", &status);
    // The key was stored as Sec and Key. On a document that was opened and not cleared, the same
    // lookup would report a missing key.
    EXPECT_EQ(valueOf(ini, "SEC", "key"), "x");
    const std::string longValue(100, 'w');
    ini.setString("Sec", "Long", longValue.c_str(), &status);
    ini.save(&status);
    ASSERT_EQ(status.code, 0);
    const std::string written = read(file);
    EXPECT_NE(written.find("Long Line0001 = \""), std::string::npos) << written;
    // A replaced target has a new inode, since the temporary file and the old one exist side by
    // side. Saving an opened file keeps the inode.
    EXPECT_NE(statOf(file).st_ino, inode);

    cIniFile readOnly;
    // Clearing is accepted on a read-only file but does not lift the restriction: the edit that
    // follows is still refused. The second file needs its own name to leave test.ini alone.
    openFile(readOnly, "[S]\nk = v\n", kReadOnly, "other.ini");
    readOnly.clear(&status);
    EXPECT_EQ(status.code, 0);
    readOnly.setString("S", "k", "v", &status);
    EXPECT_EQ(status.code, kIniFileErrReadOnly);
}

TEST_F(IniFileTest, SaveRecordsAFileThatCannotBeWritten) {
    const std::string file = path("missingDirectory/test.ini");
    cIniFile ini;
    tStatus status;
    ini.open(file.c_str(), kReadWrite, &status);
    EXPECT_EQ(status.code, kIniFileErrUnreadable);

    // The failed open leaves an empty document that can be edited in memory, so the missing
    // directory shows only at the save. A fresh status is needed, as the first one would stop both
    // calls.
    tStatus later;
    ini.setString("S", "k", "v", &later);
    EXPECT_EQ(later.code, 0);
    ini.save(&later);
    EXPECT_EQ(later.code, kIniFileErrRefused);
}

TEST_F(IniFileTest, SaveWithANewTimestampRequiredSucceedsWhenTheTimeChanges) {
    const std::string file = write("test.ini", "[S]\nk = v\n");
    // A time far in the past guarantees that the save changes the whole second, without a wait.
    // The requirement is set before the file is opened and must survive the opening.
    setModificationTime(file, 1000000000);
    cIniFile ini;
    EXPECT_FALSE(ini.getRequireNewTimestamp());
    ini.setRequireNewTimestamp(true);
    EXPECT_TRUE(ini.getRequireNewTimestamp());

    tStatus status;
    ini.open(file.c_str(), kReadWrite, &status);
    ini.setString("S", "k", "w", &status);
    ini.save(&status);
    EXPECT_EQ(status.code, 0);
    EXPECT_NE(statOf(file).st_mtime, 1000000000);
    EXPECT_EQ(read(file), "[S]\nk = \"w\"\n");
    EXPECT_FALSE(ini.isModifiedOnDisk(&status));  // the new time is the remembered one
    EXPECT_EQ(status.code, 0);
}

// Modification times are compared in whole seconds, so saves made within the second that the
// file's time names leave it unchanged, and every one of the five attempts fails the
// requirement. A try that a new second interrupts shows nothing and is made again.
TEST_F(IniFileTest, SaveWithANewTimestampRequiredFailsWhenTheTimeNeverChanges) {
    const std::string file = write("same.ini", "[S]\nk = v\n");
    for (int attempt = 0; attempt < 20; ++attempt) {
        // File times come from the coarse clock: it never runs ahead of the precise one.
        struct timespec start = {};
        ASSERT_EQ(clock_gettime(CLOCK_REALTIME_COARSE, &start), 0);
        // Puts the file's time into the second of `start`; without this a retry, or a slow first
        // try, would begin with an older time that the first save changes.
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), nullptr, 0), 0);  // now
        cIniFile ini;
        tStatus status;
        ini.open(file.c_str(), kReadWrite, &status);
        ASSERT_EQ(status.code, 0);
        const time_t before = statOf(file).st_mtime;
        // Saves once without the requirement in the same second, so that the refusal below can
        // come only from the unchanged time and not from a file that cannot be written.
        ini.save(&status);
        ASSERT_EQ(status.code, 0) << "a save without the requirement must succeed";
        ini.setRequireNewTimestamp(true);
        ini.save(&status);
        const time_t after = statOf(file).st_mtime;
        struct timespec end = {};
        ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &end), 0);
        // Only a try that lies within one second proves anything. Say the precise clock reads
        // 10.001 while the coarse one still reads 9.998: the file gets second 9 and a later save
        // second 10, so the time does change. As `start` comes from the coarse clock it holds 9,
        // `end` holds 10, and the try is repeated.
        if (end.tv_sec != start.tv_sec) continue;

        EXPECT_EQ(status.code, kIniFileErrRefused);
        EXPECT_STREQ(status.file, "cIniFile");
        EXPECT_EQ(after, before);
        // The save is reported as failed, yet the content on disk is complete.
        EXPECT_EQ(read(file), "[S]\nk = v\n");
        return;
    }
    FAIL() << "every try was cut by the start of a new second";
}

TEST_F(IniFileTest, NoticesWhenTheFileChangesOnDisk) {
    cIniFile ini;
    openFile(ini, "[S]\nk = v\n", kReadOnly);
    const std::string file = path("test.ini");
    tStatus status;
    EXPECT_FALSE(ini.isModifiedOnDisk(&status));
    // The new time is older than the remembered one, so any difference counts as a change and not
    // just a later time. A file that has been removed counts as changed too, without an error.
    setModificationTime(file, 1000000000);
    EXPECT_TRUE(ini.isModifiedOnDisk(&status));
    ASSERT_EQ(remove(file.c_str()), 0);
    EXPECT_TRUE(ini.isModifiedOnDisk(&status));
    EXPECT_EQ(status.code, 0);
}

TEST_F(IniFileTest, AMemoryShortageWhileCopyingOutIsRecorded) {
    if (!FailingAllocation::effective()) GTEST_SKIP() << "a memory checker replaces operator new";
    // Forty characters exceed the buffer that common string implementations keep inside the
    // object, so each copy of such a text has to allocate and can be made to fail.
    const std::string a(40, 'a'), b(40, 'b');
    cIniFile ini;
    openFile(ini, "[" + a + "]\nk = " + a + "," + b + "\n[" + b + "]\n", kReadOnly);

    {
        tStatus status;
        std::string out;
        {
            // The inner scope holds only the call under test and the check that the failure
            // struck, because that check needs the object. The comparisons follow when allocation
            // works normally again.
            FailingAllocation failing(0);
            ini.getString(a.c_str(), "k", out, &status);
            ASSERT_TRUE(failing.struck());
        }
        EXPECT_EQ(status.code, kZuPemoErrMemoryFull);
        EXPECT_EQ(out, "");
    }
    {
        // The path is long enough to need its own buffer.
        tStatus status;
        std::string out;
        {
            FailingAllocation failing(0);
            ini.getFilePath(out, &status);
            ASSERT_TRUE(failing.struck());
        }
        EXPECT_EQ(status.code, kZuPemoErrMemoryFull);
        EXPECT_EQ(out, "");
    }
    {
        // One lost name does not stop the others.
        for (int skip = 0; skip < 2; ++skip) {
            tStatus status;
            std::vector<std::string> out;
            // Room made in advance keeps the vector from allocating, so the copies of the two
            // names are what the count meets. Skipping 0 loses the first name and leaves b;
            // skipping 1 loses the second and leaves a.
            out.reserve(4);
            {
                FailingAllocation failing(skip);
                ini.getSectionNames(out, &status);
                ASSERT_TRUE(failing.struck());
            }
            EXPECT_EQ(status.code, kZuPemoErrMemoryFull);
            EXPECT_EQ(out, std::vector<std::string>{skip == 0 ? b : a});
        }
    }
    {
        // Wherever the shortage strikes, the list holds a beginning of the full result.
        const std::list<std::string> full{a, b};
        // A list allocates for its nodes as well as for the texts, so no fixed count is assumed.
        // The callback returns true while the failure struck and false for the run that finished
        // before reaching it, which must then have the full result.
        EXPECT_TRUE(failEachAllocationInTurn([&](int skip, const auto& underShortage) {
            tStatus status;
            std::list<std::string> out;
            const bool struck =
                underShortage([&] { ini.getStringList(a.c_str(), "k", out, &status); });
            if (!struck) {
                EXPECT_EQ(out, full);
                EXPECT_EQ(status.code, 0);
                return false;
            }
            EXPECT_EQ(status.code, kZuPemoErrMemoryFull) << skip;
            EXPECT_LT(out.size(), full.size()) << skip;
            // The size is tested again because the check before it does not end the run, and
            // std::equal would read past the end of `full` if the list were longer.
            EXPECT_TRUE(out.size() <= full.size() &&
                        std::equal(out.begin(), out.end(), full.begin()))
                << skip;
            return true;
        }));
    }
}

}  // namespace
