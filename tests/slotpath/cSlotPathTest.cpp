/*
 * Exercises cSlotPath: parsing texts such as "MR1A:00,08", writing them back, applying relative
 * steps, handling single steps, copying, and reporting errors through a tStatus. Expected results
 * come from tables of worked cases and from slotPathReference, which gets the same input, so
 * class, table and reference are held against each other. Small helpers parse or write with a
 * fresh status and return plain values, which keeps the tests to string comparisons. The shortage
 * tests first check that the allocator hook is effective, then hold a tAllocationLimit around the
 * call under test. That limit lives in one global counter, so only one may be active at a time.
 */
#include "slotpath/cSlotPath.h"

#include "../support/testAllocator.h"
#include "slotPathReference.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// Memory shortage on demand: while a limit is set, that many more allocations succeed and every
// further one fails.
namespace {

// Read and changed without synchronization, so code that runs under a limit must allocate from one
// thread only.
long gAllocationsLeft = -1;  // -1: no limit

// Policy for testAllocator: true lets a request through, false makes it fail. With 1 left, the
// first request passes and brings the counter to 0; the second and all later ones fail.
bool allowAllocation() {
    if (gAllocationsLeft < 0) return true;
    // Has to come before the decrement: going from 0 to -1 would mean "no limit" and let the next
    // request through.
    if (gAllocationsLeft == 0) return false;
    --gAllocationsLeft;
    return true;
}

// Keeps the limit for the length of a scope and lifts it however the scope is left. It doesn't
// nest, because the end of an inner one lifts the outer one's limit too. Anything else allocated
// in the scope uses up the allowance, so inputs are built before it.
class tAllocationLimit {
public:
    explicit tAllocationLimit(long allowed) {
        // The counter is set before the policy is installed, so that the hook doesn't start with
        // an old count.
        gAllocationsLeft = allowed;
        testAllocator::setPolicy(allowAllocation);
    }
    ~tAllocationLimit() {
        testAllocator::setPolicy(nullptr);
        gAllocationsLeft = -1;
    }
    // The destructor of a copy would lift the limit while the first object is still in scope.
    tAllocationLimit(const tAllocationLimit&) = delete;
    tAllocationLimit& operator=(const tAllocationLimit&) = delete;
};

// A macro and not a function because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave only the helper and the test would run on.
#define SKIP_WITHOUT_ALLOCATION_LIMIT()                                         \
    if (!testAllocator::effective()) {                                          \
        GTEST_SKIP() << "a memory checker replaces operator new; no shortages"; \
    }

}  // namespace

namespace {

using ZUQOR_NAMESPACE::cSlotPath;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;
using ZUQOR_NAMESPACE::nZUPEMO000::tString;

// Deleting a derived object through a cSlotPath pointer is defined only with a virtual destructor;
// losing it stops the build here.
static_assert(std::has_virtual_destructor<cSlotPath>::value, "the destructor is virtual");

// The text in a heap block of exactly its length and the NUL, so that AddressSanitizer catches
// any read behind it.
std::unique_ptr<char[]> exactCopy(const std::string& text) {
    // For "3:08" the block has 5 bytes: four characters and the NUL that c_str() guarantees behind
    // them.
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

// Only for paths that can be written: a path with an error of its own fails the calling test here.
// EXPECT doesn't end the function, so after a failure the caller compares against "unchanged" and
// the report shows that nothing was written.
std::string textOf(const cSlotPath& path) {
    tStatus status;
    std::string text = "unchanged";
    EXPECT_TRUE(path.toText(text, &status));
    EXPECT_EQ(status.code, 0);
    return text;
}

// As textOf, but without the root bus: "MR1A:00,08" gives "00,08", and a path without steps gives
// an empty text.
std::string stepsOf(const cSlotPath& path) {
    tStatus status;
    std::string text = "unchanged";
    EXPECT_TRUE(path.stepsToText(text, &status));
    EXPECT_EQ(status.code, 0);
    return text;
}

// Checks the origin as well as the code, so a status filled by some other recorder with the same
// code doesn't pass.
void expectRecorded(const tStatus& status, long code) {
    EXPECT_EQ(status.code, code);
    EXPECT_STREQ(status.component, ZUQOR_COMPONENT);
    EXPECT_STREQ(status.file, "cSlotPath");
    EXPECT_GT(status.line, 0);
}

// Calls `check` with every text of up to `longest` characters over `alphabet`, shortest first,
// until it returns false.
template <typename tCheck>
void forEveryShortText(const std::string& alphabet, std::size_t longest, tCheck check) {
    // Works as an odometer of indexes into the alphabet, with the fastest digit first: length 2
    // over "ab" gives "aa", "ba", "ab", "bb". The alphabet needs at least one character, or a
    // digit would never meet its size.
    std::vector<std::size_t> digits;
    for (std::size_t length = 0; length <= longest; ++length) {
        // For length 0 there are no digits: the empty text is checked once and the loop ends, as
        // position and length are both 0.
        digits.assign(length, 0);
        for (;;) {
            std::string text;
            for (std::size_t digit : digits) text += alphabet[digit];
            // Leaves both loops, so one mismatch gives one report and not one for each of the
            // remaining texts.
            if (!check(text)) return;
            std::size_t position = 0;
            // Carries: a digit that reaches the alphabet's size returns to 0 and the next one is
            // raised. Over two characters {1,0} becomes {0,1}. The test of position comes first
            // and keeps the index inside the vector.
            while (position < length && ++digits[position] == alphabet.size()) {
                digits[position++] = 0;
            }
            // The carry ran past the last digit, so all texts of this length have been checked.
            if (position == length) break;
        }
    }
}

// The path's text and the status of a parse or an edit, as the reference gives them.
bool matchesReference(const cSlotPath& path, const tStatus& status,
                      const slotPathReference::sPath& expected, const std::string& input) {
    // Stays empty if toText fails, which then shows up as a mismatch with the expected text.
    std::string written;
    tStatus writeStatus;
    path.toText(written, &writeStatus);
    if (written == expected.text() && status.code == expected.code) return true;
    ADD_FAILURE() << "\"" << input << "\": " << written << " " << status.code << ", expected "
                  << expected.text() << " " << expected.code;
    return false;
}

cSlotPath parsed(const char* text) {
    tStatus status;
    // This block is freed on return, so a path that kept a pointer into the text would be caught
    // by AddressSanitizer when it is used later.
    const std::unique_ptr<char[]> copy = exactCopy(text);
    cSlotPath path(copy.get(), &status);
    EXPECT_EQ(status.code, 0) << text;
    return path;
}

// A path whose own status holds kZuPemoErrMemoryFull: its copy found no memory for the second
// step.
cSlotPath failedCopyOf(const cSlotPath& source) {
    // The optional lets the copy be constructed inside the limited scope and outlive it. The
    // source needs at least two steps: the single allowed allocation serves the first, and with no
    // second step the copy would succeed.
    std::optional<cSlotPath> copy;
    {
        tAllocationLimit limit(1);
        copy.emplace(source);
    }
    return *copy;  // copying the failed path keeps its error
}

// ----- parsing and writing -----

struct sParseCase {
    const char* text;
    unsigned rootBus;
    const char* steps;  // stepsToText afterwards
    // 0 if parse must return true, otherwise the code it must record. The other fields hold in
    // both cases, because steps read before a syntax error stay.
    long code;
    const char* written;  // toText afterwards
};

// Steps go on only if a comma stands two characters after the start of the current one. In "E,08"
// that place holds '0', so 0E is the last step; in " E0,08" the counting starts at the space and
// meets '0' again. In "MR1:0A" the fifth character after the start is 'A', which is read as 0A.
const sParseCase kParseCases[] = {
    {"MR00:E0", 0x00, "E0", 0, "MR00:E0"},
    {"MR1A:00,08,10", 0x1A, "00,08,10", 0, "MR1A:00,08,10"},
    {"MR0A:08,10", 0x0A, "08,10", 0, "MR0A:08,10"},
    {"MR00:00,E0", 0x00, "00,E0", 0, "MR00:00,E0"},
    {"3:08", 0x03, "08", 0, "MR03:08"},
    {"08,10", 0x00, "08,10", 0, "MR00:08,10"},
    {"MR00:", 0x00, "", 0, "MR00:"},
    {"", 0x00, "", 0, "MR00:"},
    {"MR00:E0;junk", 0x00, "E0", 0, "MR00:E0"},
    {"MR00:E0,ZZ", 0x00, "E0", kSlotPathErrSyntax, "MR00:E0"},
    {"MR1a:0a,ff,e0", 0x1A, "0A,FF,E0", 0, "MR1A:0A,FF,E0"},
    {"MRff:Ab", 0xFF, "AB", 0, "MRFF:AB"},
    {"MR00:E0,", 0x00, "E0", 0, "MR00:E0"},
    {"MR00:,", 0x00, "", kSlotPathErrSyntax, "MR00:"},
    {"MR00:ZZ", 0x00, "", kSlotPathErrSyntax, "MR00:"},
    {"junk", 0x00, "", kSlotPathErrSyntax, "MR00:"},
    {"mr00:E0", 0x00, "", kSlotPathErrSyntax, "MR00:"},
    {"255:01", 0xFF, "01", 0, "MRFF:01"},
    {"256:01", 0x00, "01", 0, "MR00:01"},  // %hhu keeps the low 8 bits
    {"-1:01", 0xFF, "01", 0, "MRFF:01"},   // a minus negates modulo 2^64
    {" 7:01", 0x07, "01", 0, "MR07:01"},   // %hhu skips white space
    {"7 :01", 0x00, "07", 0, "MR00:07"},   // no ":" right behind the number: steps
    {"3:", 0x03, "", 0, "MR03:"},
    {"MR00:E0,08 trailing", 0x00, "E0,08", 0, "MR00:E0,08"},
    {"MR00:E008", 0x00, "E0", 0, "MR00:E0"},  // no "," two places after the step
    // Forms with one digit, and the scanf details of "%02X".
    {"MR1:", 0x01, "", 0, "MR01:"},
    {"MR1", 0x01, "", 0, "MR01:"},
    {"MR", 0x00, "", kSlotPathErrSyntax, "MR00:"},
    {"MR0", 0x00, "", 0, "MR00:"},
    {"MR1:0A", 0x01, "0A", 0, "MR01:0A"},  // the steps begin five characters after the start
    {"MR00:E0,8", 0x00, "E0,08", 0, "MR00:E0,08"},
    {"MR00:E0,8,", 0x00, "E0,08", 0, "MR00:E0,08"},
    {"MR00:E", 0x00, "0E", 0, "MR00:0E"},
    {"MR00:E,08", 0x00, "0E", 0, "MR00:0E"},
    {"E", 0x00, "0E", 0, "MR00:0E"},
    {"5:E", 0x05, "0E", 0, "MR05:0E"},
    {"MR0x:05", 0x00, "05", 0, "MR00:05"},  // "0x" fills the width of two
    {"MR00:0x,05", 0x00, "00,05", 0, "MR00:00,05"},
    {"MR00:-1,05", 0x00, "FF,05", 0, "MR00:FF,05"},
    {"MR00:+F,05", 0x00, "0F,05", 0, "MR00:0F,05"},
    {"MR00:-", 0x00, "", kSlotPathErrSyntax, "MR00:"},
    {"MR00:+", 0x00, "", kSlotPathErrSyntax, "MR00:"},
    {"MR00: E0", 0x00, "E0", 0, "MR00:E0"},  // white space before a step is skipped
    {"MR00:\t\n E0", 0x00, "E0", 0, "MR00:E0"},
    {"MR00: E0,08", 0x00, "E0", 0, "MR00:E0"},  // ... but the look-ahead stays at the start
    {"MR 1:05", 0x01, "05", 0, "MR01:05"},
};

TEST(SlotPath, ParsesAndWritesTheDocumentedTexts) {
    for (const sParseCase& c : kParseCases) {
        // Names the row in a failure report, since all rows share the same assertions.
        SCOPED_TRACE(c.text);
        const std::unique_ptr<char[]> text = exactCopy(c.text);
        tStatus status;
        cSlotPath path;
        const bool ok = path.parse(text.get(), &status);
        EXPECT_EQ(ok, c.code == 0);
        EXPECT_EQ(path.rootBus(), c.rootBus);
        EXPECT_EQ(stepsOf(path), c.steps);
        EXPECT_EQ(textOf(path), c.written);
        EXPECT_EQ(path.isEmpty(), c.steps[0] == '\0');
        if (c.code != 0) {
            expectRecorded(status, c.code);
        } else {
            EXPECT_EQ(status.code, 0);
        }
        // A syntax error goes to the caller's status only; the path's own status stays 0 and the
        // path stays usable.
        EXPECT_EQ(path.status().code, 0);

        // The tString overloads must give the same texts as the std::string ones, also after a
        // failed parse.
        tString platformText;
        tStatus platformStatus;
        EXPECT_TRUE(path.toText(platformText, &platformStatus));
        EXPECT_STREQ(platformText.c_str(), c.written);
        tString platformSteps;
        EXPECT_TRUE(path.stepsToText(platformSteps, &platformStatus));
        EXPECT_STREQ(platformSteps.c_str(), c.steps);
        EXPECT_EQ(platformStatus.code, 0);

        // The reference (the literal algorithm with sscanf) agrees.
        const slotPathReference::sPath expected = slotPathReference::parse(c.text);
        EXPECT_EQ(expected.text(), c.written);
        EXPECT_EQ(expected.code, c.code);
    }
}

TEST(SlotPath, ParsingReplacesTheWholePath) {
    cSlotPath path = parsed("MR1A:00,08,10");
    tStatus status;
    EXPECT_TRUE(path.parse("08", &status));
    EXPECT_EQ(textOf(path), "MR00:08");
    // A failed parse doesn't restore the former path: root bus 05 and step 01 are taken, and the
    // old step 08 is gone.
    EXPECT_FALSE(path.parse("MR05:01,ZZ", &status));
    EXPECT_EQ(textOf(path), "MR05:01");
    EXPECT_EQ(status.code, kSlotPathErrSyntax);
    // The other status now holds an error and would stop the next call before it did anything.
    tStatus again;
    // A null pointer counts as an empty text: no error, root bus 0 and no steps.
    EXPECT_TRUE(path.parse(nullptr, &again));
    EXPECT_EQ(textOf(path), "MR00:");
}

TEST(SlotPath, ANewPathIsEmpty) {
    const cSlotPath path;
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(path.rootBus(), 0);
    EXPECT_EQ(path.status().code, 0);
    EXPECT_EQ(textOf(path), "MR00:");
    EXPECT_EQ(stepsOf(path), "");
}

// Every text up to five characters over an alphabet of the interesting characters, each at the
// end of a heap block of its exact size, against the literal algorithm.
TEST(SlotPath, ParsesEveryShortTextLikeTheLiteralAlgorithm) {
    // Thirteen characters give 402,234 texts, counting the empty one. The result of parse is not
    // checked here; the comparison uses the status code and the written text.
    forEveryShortText("MR0aF:,x -+g\t", 5, [](const std::string& text) {
        const std::unique_ptr<char[]> copy = exactCopy(text);
        tStatus status;
        cSlotPath path;
        path.parse(copy.get(), &status);
        return matchesReference(path, status, slotPathReference::parse(text), text);
    });
}

TEST(SlotPath, WritesEveryStepValue) {
    cSlotPath path;
    tStatus status;
    // Counts down because each step goes in front of the earlier ones, which makes the text ascend
    // from 00 to FF. The upper five bits are the device and the lower three the function: E0 is
    // device 28, function 0.
    for (int value = 255; value >= 0; --value) {
        ASSERT_TRUE(path.pushFrontStep(value >> 3, value & 7, &status));
    }
    path.setRootBus(0xC3);
    const std::string text = textOf(path);
    // Five characters for "MRC3:", three for each step with its comma, less the comma missing
    // after the last: 772. An ASSERT, because the substr positions below rely on this length.
    ASSERT_EQ(text.size(), 5u + 256u * 3u - 1u);
    EXPECT_EQ(text.substr(0, 14), "MRC3:00,01,02,");
    EXPECT_EQ(text.substr(text.size() - 8), "FD,FE,FF");

    const std::unique_ptr<char[]> copy = exactCopy(text);
    cSlotPath again(copy.get(), &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(again == path);
}

// ----- relative steps -----

struct sAppendCase {
    const char* start;
    // Items separated by commas: "d1f0" puts device 1, function 0 in front, "-" removes the front
    // step, and "f2" gives the front step another function.
    const char* steps;
    // 0, or the code of the item that failed. Items before it stay applied and those after it are
    // not reached.
    long code;
    const char* result;
};

// A step is the low 8 bits of device << 3 OR function: d1f0 gives 08, d-1f0 gives -8 and so F8,
// and d32f0 gives 256 and so 00. 4294967297 is 2^32 + 1, which an int holds as 1; this row needs a
// 64-bit long. LONG_MAX becomes -1 in the int, hence F8 again. An empty item between commas is an
// error, but one comma at the end is not.
const sAppendCase kAppendCases[] = {
    {"MR00:E0", "d0f0,d1f0", 0, "MR00:08,00,E0"},
    {"MR00:08,00,E0", "-", 0, "MR00:00,E0"},
    {"MR00:00,E0", "f2", 0, "MR00:02,E0"},
    {"MR00:E0", "d0f0,d1f0,-,f2", 0, "MR00:02,E0"},
    {"MR00:", "-", kSlotPathErrSyntax, "MR00:"},
    {"MR00:", "f1", kSlotPathErrNoStep, "MR00:"},
    {"MR00:", "d1f0,,d2f0", kSlotPathErrSyntax, "MR00:08"},
    {"MR00:", "d1f0,", 0, "MR00:08"},
    {"MR00:", "d1f0x", kSlotPathErrSyntax, "MR00:"},
    {"MR00:", "d1f0 ", kSlotPathErrSyntax, "MR00:"},
    {"MR00:", "", 0, "MR00:"},
    {"MR00:", ",", kSlotPathErrSyntax, "MR00:"},
    {"MR00:", "d1", kSlotPathErrSyntax, "MR00:"},
    {"MR00:", "d1f", kSlotPathErrSyntax, "MR00:"},
    {"MR00:", "df0", kSlotPathErrSyntax, "MR00:"},
    {"MR00:", "D1F0", kSlotPathErrSyntax, "MR00:"},
    {"MR00:", "--", kSlotPathErrSyntax, "MR00:"},
    {"MR00:", "d31f7", 0, "MR00:FF"},
    {"MR00:", "d32f0", 0, "MR00:00"},  // low 8 bits
    {"MR00:", "d1f9", 0, "MR00:09"},   // device << 3 OR function
    {"MR00:", "d-1f0", 0, "MR00:F8"},
    {"MR00:", "d 1f 2", 0, "MR00:0A"},  // %d skips white space
    {"MR00:", "d+1f+0", 0, "MR00:08"},
    {"MR00:", "d99999999999999999999f0", 0, "MR00:F8"},   // strtol saturates at LONG_MAX
    {"MR00:", "d-99999999999999999999f7", 0, "MR00:07"},  // ... and at LONG_MIN
    {"MR00:", "d4294967297f0", 0, "MR00:08"},             // stored through an int
    {"MR00:E0", "f9", 0, "MR00:E9"},
    {"MR00:E0", "f 1", 0, "MR00:E1"},
    {"MR00:E0", "f1x", kSlotPathErrSyntax, "MR00:E0"},
    {"MR00:E0", "f", kSlotPathErrSyntax, "MR00:E0"},
    {"MR00:E0,08", "-,-,-", kSlotPathErrSyntax, "MR00:"},
    {"MR00:E0", "-,d3f1", 0, "MR00:19"},
    {"MR00:E0", "-,f1", kSlotPathErrNoStep, "MR00:"},
    {"MR00:E0", "d1f0,junk,d2f0", kSlotPathErrSyntax, "MR00:08,E0"},
};

TEST(SlotPath, AppliesRelativeSteps) {
    for (const sAppendCase& c : kAppendCases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.steps);
        cSlotPath path = parsed(c.start);
        tStatus status;
        EXPECT_EQ(path.appendSteps(std::string(c.steps), &status), c.code == 0);
        EXPECT_EQ(textOf(path), c.result);
        if (c.code != 0) {
            expectRecorded(status, c.code);
        } else {
            EXPECT_EQ(status.code, 0);
        }

        // Held against the table, not against the path, so a wrong row is found even if the class
        // agrees with it.
        slotPathReference::sPath expected = slotPathReference::parse(c.start);
        slotPathReference::appendSteps(expected, c.steps);
        EXPECT_EQ(expected.text(), c.result);
        EXPECT_EQ(expected.code, c.code);

        // The counted form reads the same bytes from a block of their exact size.
        const std::size_t length = std::strlen(c.steps);
        // No NUL follows these bytes, so the call has to stop at the given length. For an empty
        // text the block has one unset byte, which must not be taken as input.
        std::unique_ptr<char[]> exact(new char[length == 0 ? 1 : length]);
        std::memcpy(exact.get(), c.steps, length);
        cSlotPath counted = parsed(c.start);
        tStatus countedStatus;
        counted.appendSteps(exact.get(), length, &countedStatus);
        EXPECT_TRUE(counted == path);
        EXPECT_EQ(countedStatus.code, status.code);
    }
}

TEST(SlotPath, AppliesTheDocumentedSequence) {
    cSlotPath path = parsed("MR00:E0");
    // One status serves all three calls; that works only as long as each succeeds, since an error
    // would stop the later ones.
    tStatus status;
    EXPECT_TRUE(path.appendSteps("d0f0,d1f0", &status));
    EXPECT_EQ(textOf(path), "MR00:08,00,E0");
    EXPECT_TRUE(path.appendSteps("-", &status));
    EXPECT_EQ(textOf(path), "MR00:00,E0");
    EXPECT_TRUE(path.appendSteps("f2", &status));
    EXPECT_EQ(textOf(path), "MR00:02,E0");
    EXPECT_EQ(status.code, 0);
}

TEST(SlotPath, ANulByteInAnItemIsACharacter) {
    cSlotPath path;
    tStatus status;
    // The explicit length 5 keeps the NUL in the string; without it the string would end after
    // "d1f0", a valid item. Here the NUL is a stray character behind the item, like the x in
    // "d1f0x".
    EXPECT_FALSE(path.appendSteps(std::string("d1f0\0", 5), &status));
    EXPECT_EQ(status.code, kSlotPathErrSyntax);
    EXPECT_TRUE(path.isEmpty());
}

// Every relative steps text up to five characters over an alphabet of the interesting
// characters, on a path with two steps, against the literal algorithm.
TEST(SlotPath, AppliesEveryShortStepsTextLikeTheLiteralAlgorithm) {
    // Ten characters give 111,111 texts. With two steps on the path, "-,-,-" fits into five
    // characters and removes one step more than there is.
    forEveryShortText("df1-,x 0+9", 5, [](const std::string& text) {
        cSlotPath path = parsed("MR00:E0,08");
        tStatus status;
        path.appendSteps(text, &status);
        slotPathReference::sPath expected = slotPathReference::parse("MR00:E0,08");
        slotPathReference::appendSteps(expected, text);
        return matchesReference(path, status, expected, text);
    });
}

// ----- single steps -----

TEST(SlotPath, PushesReadsAndRemovesTheFirstStep) {
    cSlotPath path;
    tStatus status;
    // -1 lies outside 0 to 255, so it can't be mistaken for a step.
    EXPECT_EQ(path.frontStep(&status), -1);
    expectRecorded(status, kSlotPathErrNoStep);

    // The first status now holds an error, and pushing with it would be refused.
    tStatus fresh;
    EXPECT_TRUE(path.pushFrontStep(28, 0, &fresh));
    EXPECT_TRUE(path.pushFrontStep(0, 0, &fresh));
    // 0x121 << 3 is 0x908, and OR with 0x107 makes it 0x90F.
    EXPECT_TRUE(path.pushFrontStep(0x121, 0x107, &fresh));  // low 8 bits of 0x90F
    EXPECT_EQ(path.frontStep(&fresh), 0x0F);
    EXPECT_EQ(stepsOf(path), "0F,00,E0");
    path.removeFrontStep();
    EXPECT_EQ(path.frontStep(&fresh), 0x00);
    path.removeFrontStep();
    path.removeFrontStep();
    EXPECT_TRUE(path.isEmpty());
    // Removing from an empty path has no effect; the call takes no status and so has nowhere to
    // report it.
    path.removeFrontStep();
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(fresh.code, 0);

    EXPECT_TRUE(path.pushFrontStep(1, 2, &fresh));
    path.clearSteps();
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(textOf(path), "MR00:");
}

// ----- copies -----

TEST(SlotPath, CopiesAreIndependent) {
    const cSlotPath original = parsed("MR1A:00,08,10");
    cSlotPath copy(original);
    EXPECT_TRUE(copy == original);
    copy.removeFrontStep();
    EXPECT_EQ(textOf(copy), "MR1A:08,10");
    EXPECT_EQ(textOf(original), "MR1A:00,08,10");

    cSlotPath assigned = parsed("MR05:01");
    // The target already has a step, which the assignment must replace and not extend.
    assigned = original;
    EXPECT_EQ(textOf(assigned), "MR1A:00,08,10");
    tStatus status;
    assigned.pushFrontStep(1, 1, &status);
    assigned.setRootBus(2);
    EXPECT_EQ(textOf(assigned), "MR02:09,00,08,10");
    EXPECT_EQ(textOf(original), "MR1A:00,08,10");
    EXPECT_EQ(copy.status().code, 0);
    EXPECT_EQ(assigned.status().code, 0);

    cSlotPath& self = assigned;
    // An assignment that dropped its own steps before reading the source would end up empty here.
    assigned = self;
    EXPECT_EQ(textOf(assigned), "MR02:09,00,08,10");

    assigned = cSlotPath();
    EXPECT_TRUE(assigned.isEmpty());
    EXPECT_EQ(assigned.rootBus(), 0);
}

// ----- statuses -----

TEST(SlotPath, AFailedStatusOnEntryDoesNothing) {
    cSlotPath path = parsed("MR1A:00,08");
    tStatus failed;
    // Negative codes are errors and stop an operation; the next test uses a positive one, a
    // warning.
    failed.record(-7, "other", "elsewhere", 3);

    EXPECT_FALSE(path.parse("MR00:E0", &failed));
    std::string text = "unchanged";
    EXPECT_FALSE(path.toText(text, &failed));
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(path.stepsToText(text, &failed));
    EXPECT_EQ(text, "unchanged");
    tString platformText;
    EXPECT_FALSE(path.toText(platformText, &failed));
    EXPECT_FALSE(path.stepsToText(platformText, &failed));
    EXPECT_STREQ(platformText.c_str(), "");
    EXPECT_FALSE(path.appendSteps("d1f0,-,-", &failed));
    EXPECT_FALSE(path.appendSteps("junk", &failed));
    EXPECT_FALSE(path.pushFrontStep(1, 0, &failed));
    EXPECT_EQ(path.frontStep(&failed), -1);
    cSlotPath constructed("MR05:01", &failed);
    EXPECT_TRUE(constructed.isEmpty());
    EXPECT_EQ(constructed.rootBus(), 0);

    // The first error survives all these calls with its code and origin, so a caller can run
    // several operations and look at the status once at the end.
    EXPECT_EQ(failed.code, -7);
    EXPECT_STREQ(failed.file, "elsewhere");
    EXPECT_EQ(textOf(path), "MR1A:00,08");
}

TEST(SlotPath, AWarningOnEntryDoesNotStopTheOperation) {
    cSlotPath path;
    tStatus warned;
    warned.record(5, "other", "elsewhere", 3);
    EXPECT_TRUE(path.parse("MR00:E0", &warned));
    EXPECT_EQ(path.frontStep(&warned), 0xE0);
    // Success doesn't reset the status to 0, so the warning is still there for the caller.
    EXPECT_EQ(warned.code, 5);
    // The path has one step: the first "-" removes E0 and the second finds nothing to remove.
    EXPECT_FALSE(path.appendSteps("-,-", &warned));
    expectRecorded(warned, kSlotPathErrSyntax);  // an error replaces a warning
}

TEST(SlotPath, AFailedCopyRecordsTheShortageInItsOwnStatus) {
    SKIP_WITHOUT_ALLOCATION_LIMIT();
    const cSlotPath original = parsed("MR1A:00,08,10");
    const cSlotPath failed = failedCopyOf(original);
    expectRecorded(failed.status(), kZuPemoErrMemoryFull);
    // The root bus is carried over even though the steps are incomplete.
    EXPECT_EQ(failed.rootBus(), 0x1A);
    EXPECT_FALSE(failed.isEmpty());  // the step copied before the shortage stays
    EXPECT_EQ(original.status().code, 0);
}

TEST(SlotPath, APathWithAnOwnErrorRefusesToBeReadWrittenOrExtended) {
    SKIP_WITHOUT_ALLOCATION_LIMIT();
    cSlotPath failed = failedCopyOf(parsed("MR1A:00,08,10"));
    ASSERT_EQ(failed.status().code, kZuPemoErrMemoryFull);

    tStatus status;
    std::string text = "unchanged";
    EXPECT_FALSE(failed.toText(text, &status));
    EXPECT_EQ(text, "unchanged");
    expectRecorded(status, kZuPemoErrMemoryFull);

    // Runs one operation with a fresh status and expects the path's own error to arrive in it. A
    // status shared between the calls would already be failed after the first and would hide
    // whether the path itself refuses.
    const auto refuses = [](const char* what, auto operation) {
        SCOPED_TRACE(what);
        tStatus caller;
        operation(&caller);
        expectRecorded(caller, kZuPemoErrMemoryFull);
    };
    refuses("stepsToText", [&](tStatus* s) { failed.stepsToText(text, s); });
    refuses("tString toText", [&](tStatus* s) {
        tString platformText;
        failed.toText(platformText, s);
        EXPECT_STREQ(platformText.c_str(), "");
    });
    refuses("tString stepsToText", [&](tStatus* s) {
        tString platformText;
        failed.stepsToText(platformText, s);
    });
    refuses("frontStep", [&](tStatus* s) { EXPECT_EQ(failed.frontStep(s), -1); });
    refuses("pushFrontStep", [&](tStatus* s) { EXPECT_FALSE(failed.pushFrontStep(1, 0, s)); });
    // Parsing is no way to repair such a path: it is refused before the root bus changes.
    refuses("parse", [&](tStatus* s) {
        EXPECT_FALSE(failed.parse("MR00:E0", s));
        EXPECT_EQ(failed.rootBus(), 0x1A);
    });
    refuses("appendSteps", [&](tStatus* s) { EXPECT_FALSE(failed.appendSteps("d1f0", s)); });
    EXPECT_EQ(failed.status().code, kZuPemoErrMemoryFull);

    // A copy of it holds the source's error; a copy from a sound path clears it.
    const cSlotPath copy(failed);
    EXPECT_EQ(copy.status().code, kZuPemoErrMemoryFull);
    EXPECT_TRUE(copy == failed);
    cSlotPath assigned;
    assigned = failed;
    EXPECT_EQ(assigned.status().code, kZuPemoErrMemoryFull);
    assigned = parsed("MR05:01");
    EXPECT_EQ(assigned.status().code, 0);
    EXPECT_EQ(textOf(assigned), "MR05:01");

    // The operations without a status still work.
    failed.clearSteps();
    // Dropping the steps leaves the error in place, as the last check of this test shows; above,
    // assigning a sound path removed it.
    EXPECT_TRUE(failed.isEmpty());
    failed.removeFrontStep();
    EXPECT_EQ(failed.status().code, kZuPemoErrMemoryFull);
}

TEST(SlotPath, RecordsAShortageOfMemoryForAStep) {
    SKIP_WITHOUT_ALLOCATION_LIMIT();
    cSlotPath path = parsed("MR00:E0");
    tStatus status;
    {
        // With no allocation allowed the new step can't be stored, and the path must stay as it
        // was.
        tAllocationLimit limit(0);
        EXPECT_FALSE(path.pushFrontStep(1, 0, &status));
    }
    expectRecorded(status, kZuPemoErrMemoryFull);
    EXPECT_EQ(textOf(path), "MR00:E0");

    tStatus parseStatus;
    // Copied before the limit starts, so that this block doesn't use up the one allocation meant
    // for a step.
    const std::unique_ptr<char[]> text = exactCopy("MR03:01,02,03");
    {
        // The allocation serves step 01 and fails for 02. The path keeps what was read so far,
        // "MR03:01", and doesn't return to "MR00:E0".
        tAllocationLimit limit(1);
        EXPECT_FALSE(path.parse(text.get(), &parseStatus));
    }
    expectRecorded(parseStatus, kZuPemoErrMemoryFull);
    EXPECT_EQ(textOf(path), "MR03:01");

    tStatus appendStatus;
    // Built outside the limit, so that the string can't take from the allowance.
    const std::string steps = "d1f0,d2f0,d3f0";
    {
        // d1f0 gets the allocation and puts 08 in front; d2f0 fails, and d3f0 is not reached.
        tAllocationLimit limit(1);
        EXPECT_FALSE(path.appendSteps(steps, &appendStatus));
    }
    expectRecorded(appendStatus, kZuPemoErrMemoryFull);
    EXPECT_EQ(textOf(path), "MR03:08,01");
    // A shortage in a parse or an append is the caller's error only, unlike one in a copy, which
    // marks the new path itself.
    EXPECT_EQ(path.status().code, 0);
}

TEST(SlotPath, RecordsAShortageOfMemoryForAText) {
    SKIP_WITHOUT_ALLOCATION_LIMIT();
    // Long enough that std::string allocates.
    const cSlotPath path = parsed("MR00:01,02,03,04,05,06,07,08,09,0A");

    std::string text = "unchanged";
    tStatus status;
    {
        // The output must be replaced only when the whole text is ready, hence "unchanged" after
        // the failure.
        tAllocationLimit limit(0);
        EXPECT_FALSE(path.toText(text, &status));
    }
    expectRecorded(status, kZuPemoErrMemoryFull);
    EXPECT_EQ(text, "unchanged");

    tStatus stepsStatus;
    {
        tAllocationLimit limit(0);
        EXPECT_FALSE(path.stepsToText(text, &stepsStatus));
    }
    expectRecorded(stepsStatus, kZuPemoErrMemoryFull);
    EXPECT_EQ(text, "unchanged");

    tString platformText;
    tStatus platformStatus;
    {
        tAllocationLimit limit(0);
        EXPECT_FALSE(path.toText(platformText, &platformStatus));
    }
    expectRecorded(platformStatus, kZuPemoErrMemoryFull);
    EXPECT_STREQ(platformText.c_str(), "");

    tStatus platformStepsStatus;
    {
        tAllocationLimit limit(0);
        EXPECT_FALSE(path.stepsToText(platformText, &platformStepsStatus));
    }
    expectRecorded(platformStepsStatus, kZuPemoErrMemoryFull);
    EXPECT_EQ(path.status().code, 0);

    // Without the limit the platform string holds the text.
    tStatus fine;
    // The path and the string that took part in the failures are used again, which shows that
    // neither was damaged.
    EXPECT_TRUE(path.toText(platformText, &fine));
    EXPECT_STREQ(platformText.c_str(), "MR00:01,02,03,04,05,06,07,08,09,0A");
}

}  // namespace
