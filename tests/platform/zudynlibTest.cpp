/*
 * Exercises loading, symbol lookup and unloading of shared libraries through a status that is
 * passed from call to call. A failed call returns null, sets the code and attaches a JSON
 * description, which the tests read by member path and in places as raw text. The status carries
 * over: once it holds an error, later calls with it do no work, while a warning does not stop
 * them.
 */
#include "platform/zudynlib.h"

#include "../support/descriptionMember.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ZUQOR_NAMESPACE::nZUPEMO000;
using ZUQOR_NAMESPACE::zuerr::Status;
namespace zuerr = ZUQOR_NAMESPACE::zuerr;

const std::string kLibrary = std::string(ZUQOR_TEST_LIBRARY_DIR) + "/libnoRelocationSymbol.so";

using zuqorTest::member;

TEST(DynamicLoading, LoadsBindsAndUnloads) {
    Status status;
    void* library = zudynlib_load(kLibrary.c_str(), kDynamicLibraryFlags, status);
    ASSERT_NE(library, nullptr);
    auto function = reinterpret_cast<int (*)()>(zudynlib_symbol(library, "somethingElse", status));
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function(), 1);
    EXPECT_EQ(status.code, 0);
    // Success leaves no description behind, so a null one is the normal state of a good status.
    EXPECT_EQ(status.description, nullptr);
    zudynlib_unload(library);
}

TEST(DynamicLoading, AFailedLoadDescribesPathAndLoaderTextInOrder) {
    // The quote, the backslash and the control character each need escaping in JSON. The hex
    // escape ends at the dot, which is no hex digit.
    const std::string path = "/nonexistent/a\"b\\c\x01.so";
    Status status;
    EXPECT_EQ(zudynlib_load(path.c_str(), kDynamicLibraryFlags, status), nullptr);
    EXPECT_EQ(status.code, kZuPemoErrInvalidParameter);
    // dlerror hands out an error once and then returns null, so null here shows that the load has
    // already fetched the text.
    EXPECT_EQ(dlerror(), nullptr) << "the loader's error is cleared";

    const char* text = status.description;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(member(text, "error_constant"), "zupemoerr_invalidParameter");
    EXPECT_EQ(member(text, "file"), "dynload");
    EXPECT_EQ(member(text, "component"), ZUQOR_COMPONENT);
    EXPECT_EQ(member(text, "zudynlib_debug/debug"), "failed to zudynlib_load library");
    EXPECT_EQ(member(text, "zudynlib_debug/path"), path);
    EXPECT_EQ(member(text, "internal_error/api"), "dlerror");
    EXPECT_NE(member(text, "internal_error/string").find("cannot open shared object file"),
              std::string::npos);
    const std::string raw = text;
    EXPECT_NE(raw.find(R"("path":"/nonexistent/a\"b\\c\u0001.so")"), std::string::npos) << raw;
    EXPECT_LT(raw.find("\"component\""), raw.find("\"zudynlib_debug\""));
    EXPECT_LT(raw.find("\"zudynlib_debug\""), raw.find("\"internal_error\""));
}

TEST(DynamicLoading, AMissingSymbolIsNamed) {
    Status status;
    void* library = zudynlib_load(kLibrary.c_str(), kDynamicLibraryFlags, status);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(zudynlib_symbol(library, "get_relocated_dir", status), nullptr);
    EXPECT_EQ(status.code, kZuPemoErrInvalidParameter);
    EXPECT_EQ(dlerror(), nullptr);
    EXPECT_EQ(member(status.description, "zudynlib_debug/debug"), "failed to get symbol");
    EXPECT_EQ(member(status.description, "zudynlib_debug/zudynlib_symbol"), "get_relocated_dir");
    // A lookup has just a handle and no path, and the description says so with a placeholder.
    EXPECT_EQ(member(status.description, "zudynlib_debug/path"), "<absent>");
    zudynlib_unload(library);
}

TEST(DynamicLoading, TheFirstFailureIsTheOnlyOneDescribed) {
    Status status;
    EXPECT_EQ(zudynlib_load("/nonexistent/first.so", kDynamicLibraryFlags, status), nullptr);
    // Copied as text, so that the comparison at the end would notice a description rewritten in
    // place.
    const std::string first = status.description;
    // An already failed status makes later calls do nothing, even ones that would succeed.
    EXPECT_EQ(zudynlib_load(kLibrary.c_str(), kDynamicLibraryFlags, status), nullptr);
    EXPECT_EQ(zudynlib_symbol(nullptr, "x", status), nullptr);
    EXPECT_EQ(status.description, first);
}

TEST(DynamicLoading, AFailureReplacesAWarning) {
    Status status;
    // A warning is not a failure, so the load still runs and its error takes the place of the
    // warning.
    status.setCode(kGlobWarnNoMatch);
    EXPECT_EQ(zudynlib_load("/nonexistent/x.so", kDynamicLibraryFlags, status), nullptr);
    EXPECT_EQ(status.code, kZuPemoErrInvalidParameter);
    EXPECT_EQ(member(status.description, "zudynlib_debug/path"), "/nonexistent/x.so");
}

}  // namespace
