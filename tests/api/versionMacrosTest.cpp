// The header's version macros against the project's version, which the library carries too.
#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <string>

extern "C" const char* zuqorVersionSeenFromC(void);
extern "C" int zuqorVersionNumberSeenFromC(void);

namespace {

TEST(VersionMacros, AreTheProjectsVersion) {
    const std::string text = std::to_string(ZUQOR_VERSION_MAJOR) + "." +
                             std::to_string(ZUQOR_VERSION_MINOR) + "." +
                             std::to_string(ZUQOR_VERSION_PATCH);
    EXPECT_EQ(text, ZUQOR_PROJECT_VERSION);
    EXPECT_STREQ(ZUQOR_VERSION_TEXT, ZUQOR_PROJECT_VERSION);
    EXPECT_EQ(ZUQOR_VERSION_NUMBER,
              ZUQOR_VERSION_MAJOR * 10000 + ZUQOR_VERSION_MINOR * 100 + ZUQOR_VERSION_PATCH);
    // The library that applications link: libzuqormgr.so.<version> with the soname of the major.
    EXPECT_EQ(std::string(ZUQOR_MANAGER_FILE_NAME), "libzuqormgr.so." + text);
    EXPECT_EQ(std::string(ZUQOR_MANAGER_SONAME),
              "libzuqormgr.so." + std::to_string(ZUQOR_VERSION_MAJOR));
}

TEST(VersionMacros, AreUsableInStrictC) {
    EXPECT_STREQ(zuqorVersionSeenFromC(), ZUQOR_PROJECT_VERSION);
    EXPECT_EQ(zuqorVersionNumberSeenFromC(), ZUQOR_VERSION_NUMBER);
}

}  // namespace
