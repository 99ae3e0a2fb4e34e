/*
 * Checks how the string grows, and that a failed call leaves its text intact. Assign, append and
 * reserve return whether they succeeded and record the reason in the status, which must not have
 * failed beforehand.
 */
#include "platform/tString.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;
using ZUQOR_NAMESPACE::nZUPEMO000::tString;

// More memory than any test machine offers, yet a plausible request (64 TiB).
constexpr std::size_t kUnobtainable = std::size_t{1} << 46;

TEST(PlatformString, GrowsByTheLargestOfRequestMinimumAndHalfAgain) {
    tString text;
    EXPECT_STREQ(text.c_str(), "");
    tStatus status;
    ASSERT_TRUE(text.assign("abc", 3, &status));
    // Three characters need far less, so the minimum of 127 decides.
    EXPECT_EQ(text.capacity(), 127u);
    ASSERT_TRUE(text.reserve(128, &status));
    // Half again is 190.5, cut to 190, which exceeds the 128 asked for.
    EXPECT_EQ(text.capacity(), 190u);  // 127 * 1.5
    ASSERT_TRUE(text.reserve(1000, &status));
    // Here the request wins, as 190 * 1.5 is only 285.
    EXPECT_EQ(text.capacity(), 1000u);
    ASSERT_TRUE(text.reserve(10, &status));
    // A smaller request never shrinks the string.
    EXPECT_EQ(text.capacity(), 1000u);
    EXPECT_STREQ(text.c_str(), "abc");

    const std::string longText(300, 'x');
    ASSERT_TRUE(text.append(longText.data(), longText.size(), &status));
    // The 3 kept characters plus 300 new ones.
    EXPECT_EQ(text.length(), 303u);
    EXPECT_EQ(std::string(text.c_str()), "abc" + longText);
    EXPECT_EQ(status.code, 0);
}

TEST(PlatformString, AShortageKeepsTheTextAndRecordsMemoryFull) {
    tString text;
    tStatus status;
    ASSERT_TRUE(text.assign("keep", 4, &status));
    EXPECT_FALSE(text.reserve(kUnobtainable, &status));
    EXPECT_EQ(status.code, kZuPemoErrMemoryFull);
    EXPECT_STREQ(status.file, "Allocator");
    EXPECT_STREQ(text.c_str(), "keep");

    // This overload takes the status that carries a description, which must name the error
    // constant.
    ZUQOR_NAMESPACE::zuerr::Status described;
    EXPECT_FALSE(text.reserve(kUnobtainable, described));
    EXPECT_EQ(described.code, kZuPemoErrMemoryFull);
    EXPECT_NE(std::string(described.description).find("\"zupemoerr_memoryFull\""),
              std::string::npos);
}

TEST(PlatformString, DoesNothingForAFailedStatus) {
    tString text;
    tStatus status;
    status.record(-1, "x", "y", 1);
    // Memory would be available here; the earlier failure alone makes assign refuse.
    EXPECT_FALSE(text.assign("abc", 3, &status));
    EXPECT_STREQ(text.c_str(), "");
}

}  // namespace
