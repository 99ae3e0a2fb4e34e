/*
 * Runs globFiles against a temporary directory and checks the paths it appends and the status it
 * leaves. The fixture creates the same three small files before each test, and the tests build
 * patterns and expected paths from that directory. Most output vectors start with an entry of
 * their own, so a call that replaced the content instead of appending would show. One status is
 * passed through several calls to show that a warning lets later work run, while an earlier error
 * stops it. The last test makes memory run out at one allocation after another and checks what was
 * appended until then.
 */
#include "inifile/globFiles.h"

#include "../support/temporaryDirectory.h"
#include "failingAllocation.h"
#include "inifile/cIniFile.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using inifileTest::failEachAllocationInTurn;
using inifileTest::FailingAllocation;
using ZUQOR_NAMESPACE::cIniFile;
using ZUQOR_NAMESPACE::globFiles;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;

class GlobFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Created out of order, so that the sorted result is glob's doing.
        for (const char* name : {"b.ini", "c.txt", "a.ini"}) {
            // Each file holds its own name as the value of k, so a test that opens a match can
            // tell which file it got.
            std::ofstream(path(name)) << "[S]\nk = " << name << "\n";
        }
    }
    std::string path(const std::string& name) const { return mDirectory + "/" + name; }

    // Must stay declared before mDirectory, whose initializer calls path() on it; members are
    // initialized in the order of declaration.
    zuqorTest::cTemporaryDirectory mTemporary;
    std::string mDirectory = mTemporary.path();
};

TEST_F(GlobFilesTest, AppendsTheMatchesInSortedOrder) {
    const struct {
        const char* pattern;
        std::vector<const char*> matches;
    } cases[] = {
        {"*.ini", {"a.ini", "b.ini"}},
        {"*", {"a.ini", "b.ini", "c.txt"}},
        {"[bc]*", {"b.ini", "c.txt"}},
        {"a.ini", {"a.ini"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.pattern);
        std::vector<std::string> expected{"kept"};
        for (const char* name : testCase.matches) expected.push_back(path(name));
        tStatus status;
        std::vector<std::string> out{"kept"};
        globFiles(path(testCase.pattern).c_str(), out, &status);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(out, expected);
    }
}

TEST_F(GlobFilesTest, NoMatchIsAWarningThatLetsLaterOperationsRun) {
    // Three ways to match nothing: a wildcard without hits, a plain name that does not exist, and
    // a directory that does not exist.
    for (const char* pattern : {"*.none", "missing.ini", "nothere/*.ini"}) {
        SCOPED_TRACE(pattern);
        tStatus status;
        std::vector<std::string> out{"kept"};
        globFiles(path(pattern).c_str(), out, &status);
        EXPECT_EQ(status.code, kGlobWarnNoMatch);
        EXPECT_STREQ(status.file, "Filesystem");
        EXPECT_STREQ(status.component, ZUQOR_COMPONENT);
        EXPECT_EQ(out, std::vector<std::string>{"kept"});

        // The warning stays while the next calls do their work.
        globFiles(path("a*").c_str(), out, &status);
        EXPECT_EQ(out, (std::vector<std::string>{"kept", path("a.ini")}));
        cIniFile ini;
        ini.open(out.back().c_str(), cIniFile::kReadOnly, &status);
        std::string value;
        ini.getString("S", "k", value, &status);
        EXPECT_EQ(value, "a.ini");
        EXPECT_EQ(status.code, kGlobWarnNoMatch);
    }
}

TEST_F(GlobFilesTest, RefusesANullOrEmptyPattern) {
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would not deduce.
    for (const char* pattern : {static_cast<const char*>(nullptr), ""}) {
        tStatus status;
        std::vector<std::string> out;
        globFiles(pattern, out, &status);
        EXPECT_EQ(status.code, kGlobErrNoPattern);
        EXPECT_STREQ(status.file, "Filesystem");
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(GlobFilesTest, DoesNothingForAStatusThatHoldsAnError) {
    tStatus status;
    status.record(-7, "first", "earlier", 3);
    std::vector<std::string> out;
    globFiles(path("*").c_str(), out, &status);
    // An empty pattern is an error of its own, so this call would replace -7 if the held error
    // were not looked at first.
    globFiles("", out, &status);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(status.code, -7);
    EXPECT_STREQ(status.file, "earlier");
}

TEST_F(GlobFilesTest, AMemoryShortageStopsTheAppending) {
    if (!FailingAllocation::effective()) GTEST_SKIP() << "a memory checker replaces operator new";
    const std::vector<std::string> full{path("a.ini"), path("b.ini"), path("c.txt")};
    const std::string pattern = path("*");
    EXPECT_TRUE(failEachAllocationInTurn([&](int skip, const auto& underShortage) {
        tStatus status;
        std::vector<std::string> out;
        // With the room reserved, growing the vector allocates nothing. What can fail is then the
        // text of each appended path, which is why the size can be compared with skip below.
        out.reserve(full.size());
        const bool struck = underShortage([&] { globFiles(pattern.c_str(), out, &status); });
        if (!struck) {
            EXPECT_EQ(out, full);
            EXPECT_EQ(status.code, 0);
            return false;
        }
        EXPECT_EQ(status.code, kZuPemoErrMemoryFull);
        EXPECT_EQ(out.size(), static_cast<std::size_t>(skip));
        EXPECT_TRUE(std::equal(out.begin(), out.end(), full.begin()));
        return true;
    }));
}

}  // namespace
