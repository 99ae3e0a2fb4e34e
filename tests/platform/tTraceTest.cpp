/*
 * Checks the process-wide trace and its destination as they stand with nothing configured, then
 * the length limits of the text that destinations hand out or print.
 */
#include "platform/tTrace.h"

#include <gtest/gtest.h>

#include <string>

using namespace ZUQOR_NAMESPACE::nZUPEMO000;

namespace {

TEST(Trace, GlobalInstancesExistAndAreBound) {
    EXPECT_EQ(&globalTrace().destination(), &globalTraceDestination());
    EXPECT_EQ(globalTrace().level(), 50);
    EXPECT_FALSE(globalTrace().enabled());
    EXPECT_TRUE(globalTraceDestination().isAvailable());
    EXPECT_STREQ(globalTraceDestination().name(), "zusdbg_printf");
}

TEST(Trace, DescribeIsBoundedByTheBuffer) {
    char buffer[32];
    EXPECT_EQ(globalTraceDestination().describe(buffer, sizeof buffer), 20u);
    EXPECT_STREQ(buffer, " --destination pemo");
    char small[6];
    // The result is the full need, 19 characters and the terminator, even when the buffer is
    // smaller. Six bytes keep five characters and the terminator.
    EXPECT_EQ(globalTraceDestination().describe(small, sizeof small), 20u);
    EXPECT_STREQ(small, " --de");
}

TEST(Trace, ConsolePrintsToStandardErrorCutTo511) {
    tConsoleTraceDestination console;
    testing::internal::CaptureStderr();
    console.print("one ");
    console.printCounted("two three", 3);
    // Of the 600 characters 511 come out; the rest is dropped.
    console.print(std::string(600, 'x').c_str());
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "one two" + std::string(511, 'x'));
}

}  // namespace
