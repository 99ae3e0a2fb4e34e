/*
 * Checks the allocation functions' contract with the status passed to them: success leaves it
 * alone, a shortage returns null and records an error, and a status that has already failed
 * prevents the allocation.
 */
#include "platform/tAllocation.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;
namespace platform = ZUQOR_NAMESPACE::nZUPEMO000;

// More memory than any test machine offers, yet a plausible request (64 TiB).
constexpr std::size_t kUnobtainable = std::size_t{1} << 46;

TEST(Allocation, GivesMemoryAndReleasesIt) {
    tStatus status;
    unsigned char* array = platform::allocateArray(255, &status);
    ASSERT_NE(array, nullptr);
    // Writes the last of the 255 bytes, to show that the full size is usable.
    array[254] = 1;
    platform::releaseArray(array);
    void* object = platform::allocateObject(24, &status);
    ASSERT_NE(object, nullptr);
    platform::releaseObject(object);
    EXPECT_EQ(status.code, 0);
}

TEST(Allocation, RecordsAShortageAsMemoryFull) {
    tStatus status;
    EXPECT_EQ(platform::allocateArray(kUnobtainable, &status), nullptr);
    EXPECT_EQ(status.code, kZuPemoErrMemoryFull);
    EXPECT_STREQ(status.component, ZUQOR_COMPONENT);
    EXPECT_STREQ(status.file, "memoryAllocation");

    // A fresh status is needed, because the one above has failed and would block this request
    // before any memory was asked for.
    tStatus objectStatus;
    EXPECT_EQ(platform::allocateObject(kUnobtainable, &objectStatus), nullptr);
    EXPECT_EQ(objectStatus.code, kZuPemoErrMemoryFull);
}

TEST(Allocation, AllocatesNothingForAFailedStatus) {
    tStatus status;
    status.record(-7, "x", "y", 1);
    EXPECT_EQ(platform::allocateArray(16, &status), nullptr);
    EXPECT_EQ(platform::allocateObject(16, &status), nullptr);
    // The first error survives; neither refused call replaces -7 with its own code.
    EXPECT_EQ(status.code, -7);
}

}  // namespace
