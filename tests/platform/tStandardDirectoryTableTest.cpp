/*
 * Builds directory tables with different relocation libraries and compares their lookups with the
 * compiled-in defaults. Most tests go through valueOf, which folds a found path and a failed
 * lookup into one comparable text. A library that can't be used leaves the defaults in force,
 * whereas one that reports a failure makes the whole table fail. The last test uses the
 * process-wide functions instead of a table of its own.
 */
#include "platform/tStandardDirectoryTable.h"

#include "error/zuerrException.h"
#include "platform/standardDirectoryDefaults.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using ZUQOR_NAMESPACE::nZUPEMO000::getDirectoryOrThrow;
using ZUQOR_NAMESPACE::nZUPEMO000::getStandardDirectory;
using ZUQOR_NAMESPACE::nZUPEMO000::tStandardDirectoryTable;
using ZUQOR_NAMESPACE::nZUPEMO000::tString;
using ZUQOR_NAMESPACE::zuerr::Status;

std::string testLibrary(const char* name) {
    return std::string(ZUQOR_TEST_LIBRARY_DIR) + "/lib" + name + ".so";
}

// How valueOf shows a lookup that failed with `code`.
std::string failedLookup(std::int32_t code) { return "<" + std::to_string(code) + ">"; }

// The value of `name` in `table`, or the status code of a failed lookup as "<code>".
std::string valueOf(const tStandardDirectoryTable& table, const char* name) {
    Status status;
    tString value;
    table.lookup(name, value, status);
    // Negative codes are failures. The angle brackets keep a code from being mistaken for a
    // directory, as in "<-5>".
    return status.code < 0 ? failedLookup(status.code) : value.c_str();
}

TEST(StandardDirectories, DefaultsWithoutARelocationLibrary) {
    // Two ways to have no relocation: a file that can't be loaded, and a library that loads but
    // lacks the expected function. Both must count as success.
    for (const char* library : {"/nonexistent/libzurelocations.so.0", "noRelocationSymbol"}) {
        // A leading slash marks a complete path; other entries are names of test libraries.
        const std::string path = library[0] == '/' ? library : testLibrary(library);
        tStandardDirectoryTable table(path.c_str());
        EXPECT_EQ(table.buildStatus().code, 0) << library;
        EXPECT_EQ(table.size(), zuqorStandardDirectories::kDefaultCount);
        for (const auto& entry : zuqorStandardDirectories::kDefaults) {
            EXPECT_EQ(valueOf(table, entry.name), entry.value) << entry.name;
        }
    }
}

TEST(StandardDirectories, ARelocationLibraryThatAnswersZeroChangesNothing) {
    tStandardDirectoryTable table(testLibrary("relocateNothing").c_str());
    EXPECT_EQ(table.buildStatus().code, 0);
    for (const auto& entry : zuqorStandardDirectories::kDefaults) {
        EXPECT_EQ(valueOf(table, entry.name), entry.value) << entry.name;
    }
}

TEST(StandardDirectories, OnlyTheRelocatedNameChanges) {
    tStandardDirectoryTable table(testLibrary("relocateLibdir").c_str());
    EXPECT_EQ(valueOf(table, "libdir"), "/opt/zuqor/lib");
    EXPECT_STREQ(table.defaultValue("libdir"), "/usr/lib");
    // Relocation goes by name, not by value: lib32dir keeps /usr/lib although libdir had the same
    // default, and multiarchlibdir doesn't follow libdir although its path starts with it.
    EXPECT_EQ(valueOf(table, "lib32dir"), "/usr/lib");
    EXPECT_EQ(valueOf(table, "multiarchlibdir"), "/usr/lib/x86_64-linux-gnu");
}

TEST(StandardDirectories, AFailedRelocationFailsEveryLookup) {
    tStandardDirectoryTable table(testLibrary("failAtBindir").c_str());
    EXPECT_EQ(table.buildStatus().code, kZuPemoErrPlatform);
    // Even "unknown" gives the build's error and not kZuPemoErrNoSuchDirectory, so the build
    // status takes precedence over the search for the name.
    for (const char* name : {"prefixdir", "bindir", "sharedstatedir", "unknown"}) {
        EXPECT_EQ(valueOf(table, name), failedLookup(kZuPemoErrPlatform)) << name;
    }
    // The names after the failing one were not relocated.
    EXPECT_STREQ(table.defaultValue("sbindir"), "/usr/sbin");
}

TEST(StandardDirectories, AnUnterminatedAnswerIsCutAtTheBuffer) {
    tStandardDirectoryTable table(testLibrary("noTerminator").c_str());
    // The text ends after 254 characters, although the library's answer has no terminator.
    EXPECT_EQ(valueOf(table, "libdir"), std::string(254, 'x'));
}

TEST(StandardDirectories, NamesMatchExactly) {
    tStandardDirectoryTable table(testLibrary("relocateNothing").c_str());
    // Covers a difference in case, a trailing slash, a shortened name, an extended name and the
    // empty name.
    for (const char* name : {"LIBDIR", "libdir/", "lib", "libdirx", ""}) {
        EXPECT_EQ(valueOf(table, name), failedLookup(kZuPemoErrNoSuchDirectory)) << name;
    }
}

TEST(StandardDirectories, AFailedCallerStatusLooksNothingUp) {
    tStandardDirectoryTable table(testLibrary("relocateNothing").c_str());
    Status status;
    // Any earlier failure will do; the lookup must keep the -5 and leave the value empty, although
    // "libdir" exists.
    status.setCode(-5);
    tString value;
    table.lookup("libdir", value, status);
    EXPECT_EQ(status.code, -5);
    EXPECT_STREQ(value.c_str(), "");
}

TEST(StandardDirectories, TheProcessTableHoldsTheDefaults) {
    // No relocation library is installed where the loader looks for this program.
    EXPECT_EQ(getDirectoryOrThrow("multiarchlibdir"), "/usr/lib/x86_64-linux-gnu");
    EXPECT_EQ(getDirectoryOrThrow("libdir"), "/usr/lib");
    EXPECT_EQ(getDirectoryOrThrow("sharedstatedir"), "/var/lib");

    Status status;
    tString value;
    // The same unknown name is asked for twice, because one function reports through the status
    // and the other throws; both must carry the same code.
    getStandardDirectory("nosuchdir", value, status);
    EXPECT_EQ(status.code, kZuPemoErrNoSuchDirectory);
    try {
        getDirectoryOrThrow("nosuchdir");
        // Reached only if the call above returns, which would otherwise let the test pass
        // unnoticed.
        FAIL() << "nothing thrown";
    } catch (const ZUQOR_NAMESPACE::zuerr::Exception& exception) {
        EXPECT_EQ(exception.code(), kZuPemoErrNoSuchDirectory);
    }
}

}  // namespace
