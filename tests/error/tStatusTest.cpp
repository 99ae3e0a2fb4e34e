/*
 * Pins down how the status record takes errors: which code may replace which, how the text fields
 * are cut to size, and how structureSize limits what is carried. The tests fill local records
 * through record or copyFrom and read the public fields back. The expected lengths are fixed
 * numbers, so a change of the layout shows up here.
 */
#include "error/tStatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;

namespace {

TEST(PlatformStatus, StartsEmptyAndFullSize) {
    tStatus status;
    EXPECT_EQ(status.structureSize, 216u);
    EXPECT_EQ(status.code, 0);
    EXPECT_STREQ(status.component, "");
    EXPECT_STREQ(status.file, "");
    EXPECT_EQ(status.line, 0);
    EXPECT_STREQ(status.reserved, "");
}

// A positive code gives way to a later error while a negative one stays: 5 is replaced by
// -6000000000, after which -7 is refused with false and changes nothing.
TEST(PlatformStatus, RecordKeepsTheFirstError) {
    tStatus status;
    std::snprintf(status.reserved, sizeof status.reserved, "old");
    EXPECT_TRUE(status.record(5, "zuqormgr", "a.cpp", 1));
    EXPECT_STREQ(status.reserved, "");
    EXPECT_TRUE(status.record(-6000000000LL, "zuqorpci", "b.cpp", 2));  // 64-bit codes
    EXPECT_FALSE(status.record(-7, "x", "c.cpp", 3));
    EXPECT_EQ(status.code, -6000000000LL);
    EXPECT_STREQ(status.component, "zuqorpci");
    EXPECT_STREQ(status.file, "b.cpp");
    EXPECT_EQ(status.line, 2);
}

TEST(PlatformStatus, BoundsComponentAndShortensLongFileNames) {
    std::string name150;
    // The letters cycle so that a wrong cut shows: 150 characters become the first 49, two dots
    // and the last 49, which start at 150 - 49 = 101.
    for (int i = 0; i < 150; ++i) name150 += static_cast<char>('a' + i % 26);
    const std::string name100(100, 'n');
    const std::string name101(101, 'm');

    tStatus status;
    status.record(-1, "componentTooLong", name150.c_str(), 9);
    EXPECT_STREQ(status.component, "component");
    const std::string stored = status.file;
    ASSERT_EQ(stored.size(), 100u);
    EXPECT_EQ(stored.substr(49, 2), "..");
    EXPECT_EQ(stored.substr(0, 49), name150.substr(0, 49));
    EXPECT_EQ(stored.substr(51), name150.substr(101));

    tStatus exact;
    exact.record(-1, "c", name100.c_str(), 1);
    EXPECT_EQ(std::string(exact.file), name100);
    tStatus over;
    over.record(-1, "c", name101.c_str(), 1);
    EXPECT_EQ(std::string(over.file), std::string(49, 'm') + ".." + std::string(49, 'm'));
}

TEST(PlatformStatus, AShortRecordCarriesTheCodeOnly) {
    tStatus small;
    small.structureSize = 16;
    EXPECT_TRUE(small.record(-3, "zuqormgr", "a.cpp", 4));
    EXPECT_EQ(small.code, -3);
    EXPECT_STREQ(small.file, "");

    tStatus copy;
    EXPECT_TRUE(copy.copyFrom(small));
    EXPECT_EQ(copy.code, -3);
    EXPECT_STREQ(copy.file, "");
    EXPECT_EQ(copy.line, 0);
}

TEST(PlatformStatus, CopyFromTakesOriginAndReservedText) {
    tStatus source;
    source.record(-2, "zuqorpci", "s.cpp", 8);
    std::snprintf(source.reserved, sizeof source.reserved, "0123456789abcdef");
    tStatus target;
    EXPECT_TRUE(target.copyFrom(source));
    EXPECT_EQ(target.code, -2);
    EXPECT_STREQ(target.component, "zuqorpci");
    EXPECT_STREQ(target.file, "s.cpp");
    EXPECT_EQ(target.line, 8);
    EXPECT_STREQ(target.reserved, "0123456789");

    tStatus error;
    error.record(-1, "a", "b", 1);
    // A target that already holds an error keeps it, just as with record.
    EXPECT_FALSE(error.copyFrom(source));
    EXPECT_EQ(error.code, -1);
    EXPECT_STREQ(error.file, "b");
}

}  // namespace
