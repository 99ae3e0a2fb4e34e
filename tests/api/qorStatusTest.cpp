// The one list of status codes: the constants keep their values and types, every code and name
// is there once, and the look-ups answer from the list in C and C++ alike.
#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

extern "C" {
// The array is defined in a C file, so its bound is unknown here and sizeof cannot be applied to
// it; the separate count gives its length. C linkage makes these names match the C definitions.
extern const std::int32_t qorStatusTest_codesInC[];
extern const std::size_t qorStatusTest_codeCountInC;
const char* qorStatusTest_nameInC(std::int32_t code);
const char* qorStatusTest_describeInC(std::int32_t code);
}

namespace {

// One row of the list as C++ sees it: the constant's value, its spelling as text, and its meaning.
struct sListEntry {
    std::int32_t code;
    const char* name;
    const char* meaning;
};

// The code field is filled from the constant itself, not from the list's number, and #name turns
// the same identifier into the expected text for qorStatus_name.
#define QOR_STATUS_TEST_ENTRY_(name, code, meaning) {name, #name, meaning},
// The C array expands the same list in the same order, which lets CSeesTheSameList compare the two
// by index.
const sListEntry kList[] = {ZUQOR_STATUS_LIST(QOR_STATUS_TEST_ENTRY_)};
#undef QOR_STATUS_TEST_ENTRY_

// Applications use the constants as int32_t, as they were when they were casts.
static_assert(
    std::is_same<std::remove_cv<decltype(kQorManErrSoftwareFault)>::type, std::int32_t>::value,
    "status constants are int32_t");
// The same check for a constant of the PCI bridge library. A plain enumerator would fail it,
// because decltype would then give the enumeration type; remove_cv drops the const of a constant
// object.
static_assert(
    std::is_same<std::remove_cv<decltype(kZuPciBrdErrNotFound)>::type, std::int32_t>::value,
    "status constants are int32_t");

TEST(QorStatus, ConstantsKeepTheirValuesNamesAndMeanings) {
    // The numbers and texts are written out here rather than taken from kList, which follows the
    // header and so would change along with a renumbered code.
    const struct {
        std::int32_t constant;
        std::int32_t value;
        const char* name;
        const char* meaning;
    } cases[] = {
        {kQorManSuccess, 0, "kQorManSuccess", "success"},
        {kQorManErrSoftwareFault, -388801, "kQorManErrSoftwareFault",
         "internal failure of the device manager, or no session is open"},
        {kQorManErrInvalidParam, -388802, "kQorManErrInvalidParam",
         "an argument, session or device handle is not valid"},
        {kQorManErrInvalidDevice, -388803, "kQorManErrInvalidDevice",
         "a plug-in reported a device that is not consistent"},
        {kQorManErrAttributeNotSupported, -388804, "kQorManErrAttributeNotSupported",
         "the device has no value for this attribute"},
        {kQorManErrNotificationsNotAvailable, -388805, "kQorManErrNotificationsNotAvailable",
         "notifications are not available"},
        {kQorManErrInsufficientBufferSize, -388806, "kQorManErrInsufficientBufferSize",
         "the buffer is too small"},
        {kQorManErrRelativePluginPath, -388808, "kQorManErrRelativePluginPath",
         "a plug-in registration names its library by a relative path with a slash, which is "
         "refused: give an absolute path or a bare library name"},
        {kQorManWarnInitOptions, 388801, "kQorManWarnInitOptions",
         "the session was opened without the default options"},
        {kQorPluginErrTerminalWithoutName, -388807, "kQorPluginErrTerminalWithoutName",
         "a terminal device has no terminal name"},
        {kZuPemoErrMemoryFull, -52000, "kZuPemoErrMemoryFull", "out of memory"},
        {kZuPemoErrMutex, -52003, "kZuPemoErrMutex", "a mutex could not be created"},
        {kIniFileErrUnreadable, -313316, "kIniFileErrUnreadable", "an INI file could not be read"},
        {kGlobWarnNoMatch, 313300, "kGlobWarnNoMatch", "no file matches the pattern"},
        {kStateErrLockTimeout, -313329, "kStateErrLockTimeout",
         "another process held the lock of the PCI plug-in's state files too long"},
        {kStateErrNotRegularFile, -313330, "kStateErrNotRegularFile",
         "a state file of the PCI plug-in is a link, FIFO, directory or device"},
        {kZuPciBrdErrInvalidHandle, -313000, "kZuPciBrdErrInvalidHandle",
         "the PCI bridge library was given an invalid bridge or session"},
        {kZuPciBrdErrNotBound, -313008, "kZuPciBrdErrNotBound",
         "a function of the PCI bridge library is not bound"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(testCase.constant, testCase.value);
        EXPECT_STREQ(qorStatus_name(testCase.value), testCase.name);
        EXPECT_STREQ(qorStatus_describe(testCase.value), testCase.meaning);
    }
}

// The sign is part of a code: 388801 is a listed warning and -388801 a listed error, yet 388802
// and -388800 beside them are unknown. INT32_MIN has no positive counterpart in int32_t, so a
// look-up that negated its argument would overflow on it.
TEST(QorStatus, CodesOutsideTheListAreUnknown) {
    // Neighbours of listed codes, the bridge library's unused numbers and the extremes.
    const std::int32_t unknown[] = {1,      -1,      77,        -388800,  -388809,
                                    388802, -313006, -313007,   -313009,  -313331,
                                    313301, -52001,  INT32_MIN, INT32_MAX};
    for (const std::int32_t code : unknown) {
        SCOPED_TRACE(code);
        // An unlisted code yields this text from both look-ups, never a null pointer, which
        // EXPECT_STREQ would report as a mismatch.
        EXPECT_STREQ(qorStatus_name(code), "unknown status");
        EXPECT_STREQ(qorStatus_describe(code), "unknown status");
        EXPECT_STREQ(qorStatusTest_nameInC(code), "unknown status");
    }
}

TEST(QorStatus, EveryCodeAndNameIsListedOnce) {
    std::set<std::int32_t> codes;
    std::set<std::string> names;
    for (const sListEntry& entry : kList) {
        // insert returns false in second when the value is already in the set, so a repeat is
        // reported at its second entry and the loop goes on.
        EXPECT_TRUE(codes.insert(entry.code).second) << entry.code << " is listed twice";
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " is listed twice";
    }
}

// This relies on the codes being unique: if two entries shared a code, the look-up could return
// only one of their names and the other entry would fail here.
TEST(QorStatus, EveryEntryIsFoundByItsCode) {
    for (const sListEntry& entry : kList) {
        SCOPED_TRACE(entry.name);
        EXPECT_STREQ(qorStatus_name(entry.code), entry.name);
        EXPECT_STREQ(qorStatus_describe(entry.code), entry.meaning);
        // A listed code needs a meaning of its own; with the fallback text it could not be told
        // from an unlisted one.
        EXPECT_STRNE(entry.meaning, "");
        EXPECT_STRNE(entry.meaning, "unknown status");
    }
}

// Errors are negative, as kStateErrLockTimeout at -313329, and warnings positive, as
// kGlobWarnNoMatch at 313300. A name with neither "Err" nor "Warn" must have the success value 0.
TEST(QorStatus, NamesTellErrorsFromWarnings) {
    for (const sListEntry& entry : kList) {
        SCOPED_TRACE(entry.name);
        const std::string name = entry.name;
        if (name.find("Err") != std::string::npos)
            EXPECT_LT(entry.code, 0);
        else if (name.find("Warn") != std::string::npos)
            EXPECT_GT(entry.code, 0);
        else
            EXPECT_EQ(entry.code, kQorManSuccess);
    }
}

TEST(QorStatus, CSeesTheSameList) {
    // ASSERT ends the test on a mismatch, as the loop runs to the C count and would read past the
    // end of kList if that were larger.
    ASSERT_EQ(qorStatusTest_codeCountInC, sizeof kList / sizeof kList[0]);
    for (std::size_t index = 0; index < qorStatusTest_codeCountInC; ++index) {
        SCOPED_TRACE(kList[index].name);
        EXPECT_EQ(qorStatusTest_codesInC[index], kList[index].code);
        EXPECT_STREQ(qorStatusTest_nameInC(kList[index].code), kList[index].name);
        EXPECT_STREQ(qorStatusTest_describeInC(kList[index].code), kList[index].meaning);
    }
}

}  // namespace
