/*
 * Exercises the reader functions for JSON-like description text, from skipping a value and finding
 * an object's member to converting numbers and decoding strings. The functions pass plain pointers
 * into one text between them, so many expectations are byte offsets from its start. The larger
 * tests are tables run through a loop, with the row's text or label in the trace to name a failing
 * row. Texts usually go through exactText first, and the skip tables share checkSkip. One test
 * changes the process-wide numeric locale and relies on a guard to put it back.
 */
#include "error/zuerrDescriptionReader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace ZUQOR_NAMESPACE::zuerr;

namespace {

// Numbers outside the 32-bit range are expected to clamp to these two ends instead of wrapping or
// giving the fallback.
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Copies the text into a heap block of exactly its size plus the NUL, so that the address
// sanitizer catches any read behind the terminator.
std::vector<char> exactText(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

// Gives failure messages a readable kind. The switch has no default, so a compiler that checks
// enum switches can point at a kind added later and left out here.
const char* kindName(DescriptionError kind) {
    switch (kind) {
    case DescriptionError::None: return "None";
    case DescriptionError::ValueExpected: return "ValueExpected";
    case DescriptionError::StringMalformed: return "StringMalformed";
    case DescriptionError::ColonExpected: return "ColonExpected";
    case DescriptionError::CommaExpected: return "CommaExpected";
    case DescriptionError::TrailingComma: return "TrailingComma";
    case DescriptionError::UnexpectedEnd: return "UnexpectedEnd";
    }
    return "?";
}

// Repeats `open`, then `inner`, then `close`: "[", "" and "]" with depth 2 give "[[]]". An `open`
// such as "[{\"k\":" starts two containers per repetition, so the nesting is then twice the depth.
std::string nested(const std::string& open, const std::string& inner, const std::string& close,
                   int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += open;
    }
    text += inner;
    for (int i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

// Works on its own copy and turns a pair such as "}]" into "]}". Both `at` and `at` + 1 must lie
// inside the text.
std::string swapClosers(std::string text, std::size_t at) {
    std::swap(text[at], text[at + 1]);
    return text;
}

// A text that is well formed has `end` >= 0, the offset just behind the value; a malformed one
// has end -1 and the error kind with the offset where it is reported.
struct SkipCase {
    std::string text;
    long end;
    // The kind and errorAt are compared only when end is -1; well-formed rows just fill them with
    // kNone and 0.
    DescriptionError kind;
    long errorAt;
};

// Runs skipValue twice on the same copy, with and without an error record, since the record must
// not influence the result.
void checkSkip(const SkipCase& c) {
    SCOPED_TRACE("text: " + c.text.substr(0, 60) + (c.text.size() > 60 ? "..." : ""));
    std::vector<char> text = exactText(c.text);
    DescriptionParseError error;
    error.kind = DescriptionError::CommaExpected;  // must be reset on success
    // The position starts non-null for the same reason as the kind: a successful call has to clear
    // both, not merely leave them alone.
    error.position = text.data() + 1;
    const char* result = skipValue(text.data(), &error);
    if (c.end >= 0) {
        // A failed ASSERT returns from this helper only, so the loop in the calling test still
        // goes on to its next row.
        ASSERT_NE(result, nullptr)
            << "error " << kindName(error.kind) << " at " << (error.position - text.data());
        EXPECT_EQ(result - text.data(), c.end);
        EXPECT_EQ(error.kind, DescriptionError::None);
        EXPECT_EQ(error.position, nullptr);
    } else {
        // The streamed message is evaluated only when the check fails, that is when result is not
        // null and the subtraction has a meaning.
        EXPECT_EQ(result, nullptr) << "ended at " << (result - text.data());
        EXPECT_STREQ(kindName(error.kind), kindName(c.kind));
        ASSERT_NE(error.position, nullptr);
        EXPECT_EQ(error.position - text.data(), c.errorAt);
    }
    // Without an error record the outcome is the same.
    EXPECT_EQ(skipValue(text.data()), result);
}

constexpr DescriptionError kNone = DescriptionError::None;
constexpr DescriptionError kValue = DescriptionError::ValueExpected;
constexpr DescriptionError kString = DescriptionError::StringMalformed;
constexpr DescriptionError kColon = DescriptionError::ColonExpected;
constexpr DescriptionError kComma = DescriptionError::CommaExpected;
constexpr DescriptionError kTrailing = DescriptionError::TrailingComma;
constexpr DescriptionError kEnd = DescriptionError::UnexpectedEnd;

// Only the value itself is judged, not what follows it: "12x" ends at 2 and "null," at 4. Leading
// whitespace counts towards the offset, so four blanks and "false" give 4 + 5 = 9. Numbers are
// looser than in JSON, as "010" is accepted with its leading zero, and bytes from 0x80 up pass
// through strings unchecked.
TEST(DescriptionReaderSkipValue, WellFormedValuesEndJustBehindTheValue) {
    const SkipCase cases[] = {
        {"true", 4, kNone, 0},
        {" \t\r\nfalse \n", 9, kNone, 0},
        {"null,", 4, kNone, 0},
        {"0", 1, kNone, 0},
        {"-12.5e+3 ", 8, kNone, 0},
        {"1E-2", 4, kNone, 0},
        {"010", 3, kNone, 0},
        {"12x", 2, kNone, 0},
        {"\"\"", 2, kNone, 0},
        {"\"a\\\"b\\/\\\\\\b\\f\\n\\r\\t\\u00e9\\uABCD\"", 32, kNone, 0},
        {"\"\xc3\xa9\xff\x80\"", 6, kNone, 0},
        {"[]", 2, kNone, 0},
        {"{ }", 3, kNone, 0},
        {"[ 1 , [ ] , { } ]  ", 17, kNone, 0},
        {"{\"a\":1,\"b\":{\"c\":[true,null,\"]}\"]},\"d\":-0.5}", 43, kNone, 0},
        {"[[[{\"x\":[{}]}]]]", 16, kNone, 0},
        {"{\"k\\\"}\" : \"v\" } ]", 15, kNone, 0},
    };
    for (const SkipCase& c : cases) {
        checkSkip(c);
    }
}

// The position is the first byte that cannot continue the text, or the terminator when the text is
// cut short: "trUe" fails at 2, "tru" at 3. TrailingComma needs the closer that matches the
// container, as in "[1,]"; with the wrong closer, as in "[1,}", a value is expected instead. A
// missing member name also counts as ValueExpected, as in "{1:2}" at 1.
TEST(DescriptionReaderSkipValue, MalformedTextsReportKindAndPosition) {
    const SkipCase cases[] = {
        // nothing or something that cannot start a value
        {"", -1, kEnd, 0},
        {" \t ", -1, kEnd, 3},
        {"x", -1, kValue, 0},
        {".5", -1, kValue, 0},
        {"+1", -1, kValue, 0},
        {"\v1", -1, kValue, 0},
        {"True", -1, kValue, 0},
        // literals and numbers
        {"tru", -1, kEnd, 3},
        {"trUe", -1, kValue, 2},
        {"nul l", -1, kValue, 3},
        {"-", -1, kEnd, 1},
        {"-a", -1, kValue, 1},
        {"1.", -1, kEnd, 2},
        {"1.e5", -1, kValue, 2},
        {"1e", -1, kEnd, 2},
        {"1e+", -1, kEnd, 3},
        {"1e+x", -1, kValue, 3},
        // strings: raw control bytes, bad escapes, cut texts
        {"\"a\tb\"", -1, kString, 2},
        {"\"\x1f\"", -1, kString, 1},
        {"\"\\x\"", -1, kString, 2},
        {"\"\\'\"", -1, kString, 2},
        {"\"\\U0041\"", -1, kString, 2},
        {"\"\\u12G4\"", -1, kString, 5},
        {"\"\\u004\"", -1, kString, 6},
        {"\"ab", -1, kEnd, 3},
        {"\"a\\", -1, kEnd, 3},
        {"\"\\u12", -1, kEnd, 5},
        {"\"\\u", -1, kEnd, 3},
        // containers
        {"[", -1, kEnd, 1},
        {"[1", -1, kEnd, 2},
        {"[1,", -1, kEnd, 3},
        {"{", -1, kEnd, 1},
        {"{\"a\"", -1, kEnd, 4},
        {"{\"a\":", -1, kEnd, 5},
        {"{\"a\":1", -1, kEnd, 6},
        {"[\"abc", -1, kEnd, 5},
        {"[1,]", -1, kTrailing, 3},
        {"[1 , \n ]", -1, kTrailing, 7},
        {"{\"a\":1,}", -1, kTrailing, 7},
        {"{\"a\" 1}", -1, kColon, 5},
        {"{\"a\",1}", -1, kColon, 4},
        {"[1 2]", -1, kComma, 3},
        {"{\"a\":1 \"b\":2}", -1, kComma, 7},
        {"[1}", -1, kComma, 2},
        {"{\"a\":1]", -1, kComma, 6},
        {"[[1]}", -1, kComma, 4},
        {"{1:2}", -1, kValue, 1},
        {"{\"a\"::1}", -1, kValue, 5},
        {"{,}", -1, kValue, 1},
        {"[,1]", -1, kValue, 1},
        {"[1,}", -1, kValue, 3},
        {"{\"a\":1,]", -1, kValue, 7},
        {"[{]", -1, kValue, 2},
        {"[\"a\x01\"]", -1, kString, 3},
        {"{\"a\\q\":1}", -1, kString, 4},
        {"[tru]", -1, kValue, 4},
    };
    for (const SkipCase& c : cases) {
        checkSkip(c);
    }
}

// At most 512 containers may be open at once, and the opener of level 513 is reported as
// ValueExpected. With two levels per repetition, 255 repetitions and the inner "[]" make 511 and
// pass, while 256 make 513 and fail at the inner bracket, 256 * 6 = 1536. In the swapped row, 99
// good pairs of closers follow the "0", so the wrong "]" sits at 1530 + 1 + 198 = 1729. A run of
// "{" fails at 1 already, because a name must follow the first brace.
TEST(DescriptionReaderSkipValue, DeepNestingIsLimitedWithoutRecursion) {
    const SkipCase cases[] = {
        {nested("[", "", "]", 512), 1024, kNone, 0},
        {nested("{\"a\":", "1", "}", 512), 512 * 6 + 1, kNone, 0},
        {nested("[{\"k\":", "[]", "}]", 255), 255 * 8 + 2, kNone, 0},
        {nested("[{\"k\":", "[]", "}]", 256), -1, kValue, 256 * 6},
        // every level remembers its own kind: one swapped pair of closers deep inside
        {swapClosers(nested("[{\"k\":", "0", "}]", 255), 255 * 6 + 1 + 99 * 2), -1, kComma,
         255 * 6 + 1 + 99 * 2},
        {nested("[", "", "]", 513), -1, kValue, 512},
        {nested("{\"a\":", "{}", "}", 512), -1, kValue, 512 * 5},
        {std::string(100000, '['), -1, kValue, 512},
        {std::string(100000, '{'), -1, kValue, 1},
        {nested("[", "", "]", 400).substr(0, 799), -1, kEnd, 799},
    };
    for (const SkipCase& c : cases) {
        checkSkip(c);
    }
}

TEST(DescriptionReaderSkipValue, StopsAtTheTerminatorEvenWhenBytesFollowIt) {
    // The buffer goes on behind the NUL with text that would complete the value.
    const char text[] = "[\"ab\0\"]";
    DescriptionParseError error;
    EXPECT_EQ(skipValue(text, &error), nullptr);
    EXPECT_EQ(error.kind, DescriptionError::UnexpectedEnd);
    // The bracket, the quote and two letters take offsets 0 to 3, so the terminator is at 4.
    EXPECT_EQ(error.position, text + 4);
}

// A null text differs from an empty one: it reports ValueExpected, whereas "" reports
// UnexpectedEnd.
TEST(DescriptionReaderSkipValue, NullTextIsAnError) {
    DescriptionParseError error;
    EXPECT_EQ(skipValue(nullptr, &error), nullptr);
    EXPECT_EQ(error.kind, DescriptionError::ValueExpected);
}

struct FindCase {
    const char* label;
    std::string text;
    std::string name;
    // The offset is that of the value's first character, behind any whitespace after the colon.
    long valueAt;  // -1: no member found
};

TEST(DescriptionReaderFindMember, FindsTheValueOfTheFirstMatchingMember) {
    const FindCase cases[] = {
        {"plain", "{\"a\":1,\"b\":2}", "b", 11},
        {"leading whitespace", " \n{ \"a\" : \t7 }", "a", 11},
        {"escaped name", "{\"a\\u0062\":1}", "ab", 11},
        {"escapes in name", "{\"\\\"\\/\\\\\\b\\f\\n\\r\\t\":3}", "\"/\\\b\f\n\r\t", 20},
        {"surrogate pair name", "{\"\\ud83d\\ude00\":5}", "\xF0\x9F\x98\x80", 16},
        {"high bytes in name", "{\"\xc3\xa9\":1}", "\xc3\xa9", 6},
        {"empty name", "{\"x\":0,\"\":7}", "", 10},
        {"first of duplicates", "{\"a\":1,\"a\":2}", "a", 5},
        {"member after inner object", "{\"in\":{\"x\":1},\"x\":2}", "x", 18},
        {"member after string holding the name", "{\"k\":\"\\\"x\\\": 3\",\"x\":4}", "x", 20},
        {"member after array", "{\"l\":[{\"x\":1}],\"x\":[]}", "x", 19},
        {"inner member only", "{\"in\":{\"x\":1}}", "x", -1},
        {"absent", "{\"a\":1,\"b\":2}", "c", -1},
        {"name is a prefix", "{\"ab\":1}", "a", -1},
        {"name is longer", "{\"a\":1}", "ab", -1},
        {"decoded NUL in name", "{\"a\\u0000\":1}", "a", -1},
        {"case differs", "{\"A\":1}", "a", -1},
        {"escape not decoded literally", "{\"a\\u0062\":1}", "a\\u0062", -1},
        {"empty object", "{}", "a", -1},
        {"array", "[{\"a\":1}]", "a", -1},
        {"string", "\"a\"", "a", -1},
        {"number", "1", "a", -1},
        {"empty text", "", "a", -1},
        {"malformed after the member", "{\"a\":1,}", "a", -1},
        {"missing comma", "{\"a\":1 \"b\":2}", "b", -1},
        {"cut object", "{\"a\":1", "a", -1},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<char> text = exactText(c.text);
        const char* value = findMember(text.data(), c.name.c_str());
        if (c.valueAt < 0) {
            EXPECT_EQ(value, nullptr) << "found at " << (value - text.data());
        } else {
            // Here the ASSERT stands in the test body itself, so a failure ends the whole test and
            // the later rows are not run.
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value - text.data(), c.valueAt);
        }
    }
}

TEST(DescriptionReaderFindMember, NullArgumentsFindNothing) {
    EXPECT_EQ(findMember(nullptr, "a"), nullptr);
    EXPECT_EQ(findMember("{\"a\":1}", nullptr), nullptr);
}

TEST(DescriptionReaderReadString, ReturnsRawContentsOfAString) {
    struct Case {
        std::string text;
        long contentAt;
        std::size_t length;
    } const cases[] = {
        {"\"abc\"", 1, 3},         {" \t\n\"a\\nb\" ,", 4, 4}, {"\"\"", 1, 0},
        {"\"\\\"\\u0041\"", 1, 8}, {"\"\xc3\xa9\"", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<char> text = exactText(c.text);
        // The odd start value shows whether the call really writes the length.
        std::size_t length = 999;
        const char* content = readStringValue(text.data(), "fallback", &length);
        EXPECT_EQ(content - text.data(), c.contentAt);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(readStringValue(text.data(), "fallback", nullptr), content);
    }
}

// A malformed or unterminated string is treated like a value of another type. The length then
// describes the fallback, 4 for "dflt" and 0 for a null one.
TEST(DescriptionReaderReadString, NonStringsGiveTheFallback) {
    const char* const texts[] = {
        "123",   "null",     "[\"a\"]",  "{\"a\":\"b\"}", "",      "   ",
        "\"abc", "\"a\\x\"", "\"a\tb\"", "\"\\u12\"",     "'abc'",
    };
    const char kFallback[] = "dflt";
    for (const char* raw : texts) {
        SCOPED_TRACE(raw);
        std::vector<char> text = exactText(raw);
        std::size_t length = 999;
        // EXPECT_EQ compares the addresses here, so the fallback pointer itself has to come back,
        // not an equal text.
        EXPECT_EQ(readStringValue(text.data(), kFallback, &length), kFallback);
        EXPECT_EQ(length, 4u);
        length = 999;
        EXPECT_EQ(readStringValue(text.data(), nullptr, &length), nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(readStringValue(text.data(), kFallback, nullptr), kFallback);
    }
    std::size_t length = 999;
    EXPECT_EQ(readStringValue(nullptr, kFallback, &length), kFallback);
    EXPECT_EQ(length, 4u);
}

// A plain integer with a leading zero is read as octal up to the first digit that does not fit:
// "010" is 8, "0189" is 1 and "09" is 0. A fraction or exponent makes the number decimal, so
// "08.5" is 8. Fractions are cut towards zero, as 25e-1 = 2.5 gives 2, and this happens after the
// exponent is applied. Anything that is not a complete number gives the fallback, "1." and "1e+"
// included.
TEST(DescriptionReaderReadInt, ConvertsNumbersAndFallsBackOnOthers) {
    // No number in the table converts to -77, so a fallback cannot pass for a conversion.
    constexpr std::int32_t kFallback = -77;
    struct Case {
        std::string text;
        std::int32_t expected;
    } const cases[] = {
        {"8", 8},
        {"-8", -8},
        {" \r\n\t42 ,", 42},
        {"0", 0},
        {"-0", 0},
        {"010", 8},
        {"-010", -8},
        {"0777", 511},
        {"09", 0},
        {"0189", 1},
        {"0x10", 0},
        {std::string(100, '0') + "17", 15},
        {"-" + std::string(100, '0') + "17", -15},
        {"2147483647", kInt32Max},
        {"2147483648", kInt32Max},
        {"4294967297", kInt32Max},
        {"-2147483648", kInt32Min},
        {"-2147483649", kInt32Min},
        {"99999999999999999999999999", kInt32Max},
        {"-" + std::string(80, '9'), kInt32Min},
        {"2.9", 2},
        {"-2.9", -2},
        {"-0.5", 0},
        {"08.5", 8},
        {"1e3", 1000},
        {"1E3", 1000},
        {"-1.5e+2", -150},
        {"25e-1", 2},
        {"1.5e-400", 0},
        {"3e9", kInt32Max},
        {"-3e9", kInt32Min},
        {"1e400", kInt32Max},
        {"-1e400", kInt32Min},
        {"2147483647.9", kInt32Max},
        {"-2147483648.9", kInt32Min},
        {"true", kFallback},
        {"null", kFallback},
        {"\"5\"", kFallback},
        {"[5]", kFallback},
        {"", kFallback},
        {"  ", kFallback},
        {"-", kFallback},
        {"- 5", kFallback},
        {"+5", kFallback},
        {"1.", kFallback},
        {".5", kFallback},
        {"1.e3", kFallback},
        {"1e", kFallback},
        {"1e+", kFallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<char> text = exactText(c.text);
        EXPECT_EQ(readIntValue(text.data(), kFallback), c.expected);
    }
    EXPECT_EQ(readIntValue(nullptr, kFallback), kFallback);
}

// Restores the "C" numeric locale however the test ends.
struct NumericLocaleGuard {
    // The locale belongs to the whole process and would otherwise leak into later tests. The
    // destructor also runs when the test is skipped or an assertion returns early.
    ~NumericLocaleGuard() { std::setlocale(LC_NUMERIC, "C"); }
};

// Prints 1.5 under the current numeric locale and looks for the comma in the result. Having loaded
// a locale proves nothing by itself, since some of them write a point.
bool writesDecimalComma() {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    return std::strchr(probe, ',') != nullptr;
}

TEST(DescriptionReaderReadInt, FractionsDoNotDependOnTheLocaleDecimalSeparator) {
    // The guard must exist before the first setlocale call, because the search below already
    // changes the locale.
    NumericLocaleGuard guard;
    const char* const candidates[] = {
        "de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8", "fr_FR.utf8",  "de_DE",       "fr_FR",
        "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8", "C.UTF-8",
    };
    const char* chosen = nullptr;
    for (const char* name : candidates) {
        // For a locale that is not installed, setlocale returns null and leaves the current one in
        // place, so the search simply moves on.
        if (std::setlocale(LC_NUMERIC, name) != nullptr && writesDecimalComma()) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma is installed on this machine";
    }
    SCOPED_TRACE(chosen);
    struct Case {
        const char* text;
        std::int32_t expected;
    } const cases[] = {
        // Truncation hides a fraction read as its integer part alone; an exponent after the
        // fraction shows it.
        {"2.9", 2},    {"-2.9", -2}, {"1.5e2", 150}, {"-9.99e2", -999},
        {"1e3", 1000}, {"010", 8},   {"1.", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The fallback is -1, which the row "1." expects: an incomplete number stays one under a
        // comma locale too.
        EXPECT_EQ(readIntValue(c.text, -1), c.expected);
    }
}

struct DecodeCase {
    const char* label;
    // The raw text is what stands between the quotes, with its escapes still in place.
    std::string raw;
    std::string decoded;
};

TEST(DescriptionReaderDecodeString, DecodesEscapesAndKeepsOtherBytes) {
    const DecodeCase cases[] = {
        {"empty", "", ""},
        {"plain", "abc", "abc"},
        {"quote", "\\\"", "\""},
        {"solidus", "a\\/b", "a/b"},
        {"backslash", "\\\\", "\\"},
        {"backspace", "\\b", "\b"},
        {"form feed", "\\f", "\f"},
        {"line feed", "\\n", "\n"},
        {"carriage return", "\\r", "\r"},
        {"tab", "\\t", "\t"},
        {"all in a row", "x\\\"\\/\\\\\\b\\f\\n\\r\\ty", "x\"/\\\b\f\n\r\ty"},
        {"one-byte code point", "\\u0041", "A"},
        {"NUL code point", "a\\u0000b", std::string("a\0b", 3)},
        {"two-byte code point", "\\u00e9", "\xc3\xa9"},
        {"upper-case hex digits", "\\u00E9", "\xc3\xa9"},
        {"largest two-byte", "\\u07FF", "\xdf\xbf"},
        {"three-byte code point", "\\u20ac", "\xe2\x82\xac"},
        {"largest code point below surrogates", "\\uFFFF", "\xef\xbf\xbf"},
        {"surrogate pair", "\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
        {"highest surrogate pair", "\\uDBFF\\uDFFF", "\xf4\x8f\xbf\xbf"},
        {"lone high surrogate", "\\ud83d", "\xed\xa0\xbd"},
        {"lone low surrogate", "\\ude00", "\xed\xb8\x80"},
        {"high surrogate then text", "\\ud83dx", "\xed\xa0\xbdx"},
        {"high surrogate then other escape", "\\ud83d\\u0041",
         "\xed\xa0\xbd"
         "A"},
        {"two high surrogates", "\\ud83d\\ud83d", "\xed\xa0\xbd\xed\xa0\xbd"},
        {"low before high", "\\ude00\\ud83d", "\xed\xb8\x80\xed\xa0\xbd"},
        {"bytes from 0x80 pass", "\xc3\xa9\x80\xff", "\xc3\xa9\x80\xff"},
        {"unknown escape kept", "\\q", "\\q"},
        {"short \\u kept", "\\u12", "\\u12"},
        {"non-hex \\u kept", "\\u12G4", "\\u12G4"},
        {"trailing backslash kept", "ab\\", "ab\\"},
        {"high surrogate then short \\u", "\\ud83d\\ude0", "\xed\xa0\xbd\\ude0"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Neither buffer has a byte to spare, so an over-read or over-write is caught by the
        // address sanitizer; the raw contents have no terminator to stop at.
        std::vector<char> raw(c.raw.begin(), c.raw.end());
        std::vector<char> output(c.raw.size() + 1, 'X');
        decodeString(raw.data(), raw.size(), output.data());
        // This has to hold before the terminator check below, which would otherwise index past the
        // end of output.
        ASSERT_LE(c.decoded.size(), c.raw.size());
        // The comparison goes by length since a decoded text may hold a NUL, which would end a C
        // string comparison too early.
        EXPECT_EQ(std::string(output.data(), c.decoded.size()), c.decoded);
        EXPECT_EQ(output[c.decoded.size()], '\0');
    }
}

TEST(DescriptionReaderDecodeString, StopsAtTheGivenLength) {
    // The length cuts an escape; the rest of the text must stay unread.
    const char raw[] = "ab\\u0041cd";
    char output[8];
    std::memset(output, 'X', sizeof output);
    decodeString(raw, 5, output);
    EXPECT_STREQ(output, "ab\\u0");
    // The terminator belongs at index 5, so an untouched byte at 6 shows that nothing was written
    // behind it.
    EXPECT_EQ(output[6], 'X');
}

// Follows the usual order of calls: findMember gives the value, readStringValue its raw start and
// length, and decodeString fills a buffer sized from that length. Since raw points into text, text
// must outlive the decoding.
TEST(DescriptionReaderDecodeString, DecodesWhatReadStringValueFound) {
    const char text[] = "{\"msg\":\"caf\\u00e9 \\\"ok\\\"\\n\",\"n\":1}";
    const char* value = findMember(text, "msg");
    ASSERT_NE(value, nullptr);
    std::size_t length = 0;
    const char* raw = readStringValue(value, nullptr, &length);
    ASSERT_NE(raw, nullptr);
    // The 18 raw bytes plus the terminator are an upper bound; the decoded message takes 11.
    std::vector<char> output(length + 1);
    decodeString(raw, length, output.data());
    EXPECT_STREQ(output.data(), "caf\xc3\xa9 \"ok\"\n");
}

}  // namespace
