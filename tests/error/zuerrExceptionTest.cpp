/*
 * Checks in which form an error's code and origin survive as it moves between an Exception, a
 * Status and an nZUPEMO000::tStatus record. Raise macros and a ThrowingStatus leaving its scope
 * throw an Exception whose what() is a JSON description, and catchToStatus turns exceptions back
 * into codes. throwIfError converts a record into an exception, while callWithStatusAdapter lends
 * a record to a callback and carries data both ways. The helpers look up single members, so a test
 * need not fix the whole text.
 */
#include "error/tStatusConversion.h"
#include "error/zuerrCatch.h"
#include "error/zuerrDescriptionReader.h"
#include "error/zuerrRaise.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace ZUQOR_NAMESPACE;
using namespace ZUQOR_NAMESPACE::zuerr;

namespace {

std::string memberText(const char* description, const char* name) {
    const char* value = findMember(description, name);
    if (value == nullptr) return "<absent>";
    std::size_t length = 0;
    const char* raw = readStringValue(value, "<not a string>", &length);
    // The raw value is still escaped, and decoding does not lengthen it, so length + 1 zero bytes
    // hold the result and its NUL. Returning through c_str() drops the unused zeros.
    std::string decoded(length + 1, '\0');
    decodeString(raw, length, &decoded[0]);
    return decoded.c_str();
}

std::int32_t memberNumber(const char* description, const char* name) {
    const char* value = findMember(description, name);
    // An absent member and readIntValue's fallback share -12345, which also fails the check that a
    // line is above 0.
    return value ? readIntValue(value, -12345) : -12345;
}

TEST(Raise, DescribesCodeConstantSourceAndComponent) {
    try {
        ZUERR_RAISE_MESSAGE(kQorManErrInvalidParam, "Tried it.");
        FAIL() << "nothing thrown";
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.code(), kQorManErrInvalidParam);
        const char* text = exception.what();
        EXPECT_EQ(memberText(text, "error_constant"), "kQorManErrInvalidParam");
        EXPECT_EQ(memberText(text, "file"), "zuerrExceptionTest.cpp");
        EXPECT_GT(memberNumber(text, "line"), 0);
        EXPECT_EQ(memberText(text, "component"), ZUQOR_COMPONENT);
        EXPECT_EQ(memberText(text, "Message"), "Tried it.");
        EXPECT_STREQ(exception.descriptionText(), text);
    }
    try {
        ZUERR_RAISE_OUTSIDE(kZuPciBrdErrNotFound);
    } catch (const std::exception& exception) {  // also a standard exception
        EXPECT_EQ(memberText(exception.what(), "error_constant"), "l_MacroStatus");
    }
}

TEST(Exception, MovingTakesTheBufferOver) {
    Exception original;
    original.status().setError(-1, {"f", 1, nullptr, "k"});
    const char* buffer = original.status().description;
    Exception moved(std::move(original));
    // Equal pointers show that the buffer itself changed hands. The source must give its pointer
    // up, or two objects would own one buffer; its what() then yields an empty string.
    EXPECT_EQ(moved.status().description, buffer);
    EXPECT_EQ(original.status().description, nullptr);
    EXPECT_STREQ(original.what(), "");

    Exception copied(moved);
    EXPECT_NE(copied.status().description, buffer);
    EXPECT_STREQ(copied.what(), moved.what());
    EXPECT_EQ(copied.code(), -1);
}

// out_of_range and length_error both derive from std::logic_error yet give different codes, so the
// specific type must be told apart before any handler for the base. Lambdas that only throw name
// their return type, which would otherwise be deduced as void.
TEST(CatchLadder, TurnsEveryExceptionIntoACode) {
    EXPECT_EQ(catchToStatus([] { return kQorManWarnInitOptions; }), kQorManWarnInitOptions);
    EXPECT_EQ(catchToStatus([]() -> std::int32_t { ZUERR_RAISE(kQorManErrInvalidDevice); }),
              kQorManErrInvalidDevice);
    EXPECT_EQ(catchToStatus([]() -> std::int32_t { throw std::out_of_range("x"); }),
              kQorManErrInvalidParam);
    EXPECT_EQ(catchToStatus([]() -> std::int32_t { throw std::length_error("x"); }),
              kQorManErrSoftwareFault);
    EXPECT_EQ(catchToStatus([]() -> std::int32_t { throw 42; }), kQorManErrSoftwareFault);
}

TEST(ThrowingStatus, ThrowsAnErrorAtScopeEnd) {
    try {
        ThrowingStatus status;
        // The throw happens at the inner closing brace, so the Message appended after setError
        // still reaches the handler.
        status.setError(kZuPemoErrPlatform, {"dirs.cpp", 9, "zuqormgr", "e"});
        status.appendMember("Message", "no table");
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.code(), kZuPemoErrPlatform);
        EXPECT_EQ(memberText(exception.what(), "Message"), "no table");
    }
    EXPECT_EQ(catchToStatus([] {
                  ThrowingStatus warning;
                  warning.setCode(5);  // warnings are not thrown
                  return 0;
              }),
              0);
    // Leaving the scope through another exception keeps that exception.
    EXPECT_EQ(catchToStatus([]() -> std::int32_t {
                  // A second exception thrown during unwinding would end the program through
                  // std::terminate, so the status must stay silent: the code comes from
                  // out_of_range, not from -1.
                  ThrowingStatus status;
                  status.setCode(-1);
                  throw std::out_of_range("first");
              }),
              kQorManErrInvalidParam);
}

TEST(RecordConversion, ThrowsTheRecordedError) {
    nZUPEMO000::tStatus record;
    EXPECT_NO_THROW(throwIfError(record));
    record.record(7, "zuqormgr", "w.cpp", 1);
    EXPECT_NO_THROW(throwIfError(record));  // a warning is not an error

    nZUPEMO000::tStatus error;
    error.record(kZuPemoErrMutex, "zuqormgr", "synchronization", 588);
    try {
        throwIfError(error);
        FAIL() << "nothing thrown";
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.code(), kZuPemoErrMutex);
        EXPECT_STREQ(exception.what(),
                     "{\"file\":\"synchronization\",\"line\":588,\"component\":\"zuqormgr\"}");
    }

    nZUPEMO000::tStatus small;
    small.structureSize = 16;
    small.record(-5, "zuqormgr", "x.cpp", 3);
    try {
        throwIfError(small);
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.code(), -5);
        EXPECT_STREQ(exception.what(), "");  // a short record carries its code only
    }
}

TEST(StatusAdapter, CarriesTheOriginIntoTheRecordAndBack) {
    Status status;
    status.setError(kZuPemoErrNoSuchDirectory,
                    {"C:\\dirs\\standardDirectories.cpp", 77, "zuqormgr", "e"});
    nZUPEMO000::tStatus seen;
    // Copying the record inside the callback lets it be examined after the call. Its file has
    // single backslashes again, although the description stores each one escaped as two.
    callWithStatusAdapter(status, [&](nZUPEMO000::tStatus* record) { seen = *record; });
    EXPECT_EQ(seen.code, kZuPemoErrNoSuchDirectory);
    EXPECT_STREQ(seen.component, "zuqormgr");
    EXPECT_STREQ(seen.file, "C:\\dirs\\standardDirectories.cpp");
    EXPECT_EQ(seen.line, 77);
    EXPECT_EQ(status.code, kZuPemoErrNoSuchDirectory);

    Status fresh;
    callWithStatusAdapter(fresh, [](nZUPEMO000::tStatus* record) {
        record->record(kZuPemoErrPlatform, "zuqorpci", "relocation.cpp", 12);
    });
    EXPECT_EQ(fresh.code, kZuPemoErrPlatform);
    EXPECT_STREQ(fresh.description,
                 "{\"file\":\"relocation.cpp\",\"line\":12,\"component\":\"zuqorpci\"}");
}

TEST(StatusAdapter, KeepsTheEndOfALongFileWithoutCuttingAnEscape) {
    // 121 bytes of raw text: the last 100 begin inside the escaped backslash, which is skipped.
    std::string file(19, 'a');
    file += '\\';
    file += std::string(99, 'b');
    Status status;
    status.setError(-1, {file.c_str(), 1, "zuqormgr", "e"});
    nZUPEMO000::tStatus seen;
    callWithStatusAdapter(status, [&](nZUPEMO000::tStatus* record) { seen = *record; });
    // The 100th escaped byte from the end is the second half of the backslash pair, meaningless
    // alone, so it is dropped and 99 characters remain.
    EXPECT_EQ(std::string(seen.file), std::string(99, 'b'));

    Status longComponent;
    longComponent.setError(-1, {"f", 1, "abcdefghijkl", "e"});
    callWithStatusAdapter(longComponent, [&](nZUPEMO000::tStatus* record) { seen = *record; });
    // A component is cut at the other end: the first nine of 12 letters stay, whereas a long file
    // keeps its tail.
    EXPECT_STREQ(seen.component, "abcdefghi");
}

TEST(StatusAdapter, ReadsTheLineInAnyNumberForm) {
    // A fraction is cut (2.9 gives 2), a leading zero means octal (010 gives 8), and a quoted
    // number or missing member gives 0.
    for (const auto& c : {std::pair<const char*, std::int64_t>{"{\"line\":2.9}", 2},
                          {"{\"line\":010}", 8},
                          {"{\"line\":\"7\"}", 0},
                          {"{}", 0}}) {
        Status status;
        // The code is set first because a replaced code resets the description to {}, which would
        // wipe the text.
        status.setCode(-1);
        status.setDescription(c.first);
        nZUPEMO000::tStatus seen;
        callWithStatusAdapter(status, [&](nZUPEMO000::tStatus* record) { seen = *record; });
        EXPECT_EQ(seen.line, c.second) << c.first;
    }
}

}  // namespace
