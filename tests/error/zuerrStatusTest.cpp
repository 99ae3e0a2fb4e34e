/*
 * Pins down how a Status keeps one code with a JSON description, and how members are written into
 * that text in place. setCode decides whether a new code wins, and a win resets the text; setError
 * and the append methods then fill the buffer, growing it through the status's reallocate function
 * when needed. The free append functions work on a bare position inside the buffer and cannot grow
 * it. After most changes expectLayout checks the buffer's padding and last byte, which every
 * writer has to preserve.
 */
#include "error/zuerrDescriptionWriter.h"
#include "error/zuerrStatus.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ZUQOR_NAMESPACE::zuerr;

namespace {

const SourceLocation kWhere{"cQorManager.cpp", 611, "zuqormgr", "kQorManErrInvalidParam"};

// The buffer invariant: text, NUL, zeros, and the sentinel 'J' as last byte.
void expectLayout(const Status& status) {
    ASSERT_NE(status.description, nullptr);
    ASSERT_GT(status.capacity, 0u);
    const std::size_t length = std::strlen(status.description);
    // The NUL and the sentinel need separate bytes, so a 512-byte buffer holds at most 510
    // characters. With "{}" in it, bytes 2 to 510 are zero and byte 511 is 'J'.
    ASSERT_LT(length + 1, status.capacity);
    for (std::size_t i = length; i + 1 < status.capacity; ++i) {
        ASSERT_EQ(status.description[i], '\0') << "at " << i;
    }
    EXPECT_EQ(status.description[status.capacity - 1], 'J');
}

TEST(Status, PrecedenceRule) {
    struct Case {
        std::int32_t first;
        std::int32_t second;
        std::int32_t expected;
        bool secondReplaces;
    };
    // The nine rows pair success, error and warning with each other. An error beats a warning,
    // both beat 0, and within one rank the first code stays, so -6 does not displace -5.
    const Case cases[] = {
        {0, 0, 0, false},  {-5, 0, -5, false},  {7, 0, 7, false},
        {0, -5, -5, true}, {0, 7, 7, true},     {-5, 7, -5, false},
        {7, -5, -5, true}, {-5, -6, -5, false}, {7, 8, 7, false},
    };
    for (const Case& c : cases) {
        Status status;
        status.setCode(c.first);
        EXPECT_EQ(status.setCode(c.second), c.secondReplaces) << c.first << " then " << c.second;
        EXPECT_EQ(status.code, c.expected) << c.first << " then " << c.second;
    }
}

TEST(Status, ReplacingTheCodeResetsTheDescription) {
    Status status;
    status.setCode(7);
    ASSERT_NE(status.setDescription("{\"a\":\"b\"}"), nullptr);
    EXPECT_FALSE(status.setCode(8));
    EXPECT_STREQ(status.description, "{\"a\":\"b\"}");
    // The old text described the warning, so it goes when the error takes over. The layout check
    // also proves that the longer text's leftover bytes were zeroed behind the new "{}".
    EXPECT_TRUE(status.setCode(-5));
    EXPECT_STREQ(status.description, "{}");
    expectLayout(status);
}

TEST(Status, SetErrorWritesTheMembersInOrder) {
    Status status;
    bool ok = false;
    // The return value tells whether the code was taken; ok tells separately whether the
    // description could be written. Without memory the two differ.
    EXPECT_TRUE(status.setError(kQorManErrInvalidParam, kWhere, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(status.code, kQorManErrInvalidParam);
    EXPECT_STREQ(status.description,
                 "{\"error_constant\":\"kQorManErrInvalidParam\",\"file\":\"cQorManager.cpp\","
                 "\"line\":611,\"component\":\"zuqormgr\"}");
    expectLayout(status);

    Status located;
    located.setLocation(-1, {"f.cpp", -3, nullptr, "ignored"});
    EXPECT_STREQ(located.description, "{\"file\":\"f.cpp\",\"line\":-3}");
}

TEST(Status, SetErrorOnAnErrorChangesNothing) {
    Status status;
    status.setError(-1, kWhere);
    const std::string before = status.description;
    EXPECT_FALSE(status.setError(-2, {"other.cpp", 1, "x", "y"}));
    EXPECT_EQ(status.code, -1);
    EXPECT_EQ(before, status.description);
}

TEST(Status, BufferGrowsToPowersOfTwoFrom512) {
    struct Case {
        std::uint32_t request;
        std::uint32_t capacity;
    };
    // The request counts the whole buffer in bytes, not just the text: 512 still fits the smallest
    // size, and 513 doubles it.
    const Case cases[] = {{1, 512}, {512, 512}, {513, 1024}, {1024, 1024}, {1025, 2048}};
    for (const Case& c : cases) {
        Status status;
        ASSERT_TRUE(reallocDescription(status, c.request));
        EXPECT_EQ(status.capacity, c.capacity) << c.request;
        EXPECT_STREQ(status.description, "{}");
        expectLayout(status);
    }

    Status status;
    ASSERT_NE(status.reserveDescription(100), nullptr);
    EXPECT_EQ(status.capacity, 512u);
    EXPECT_TRUE(reallocDescription(status, 300));  // already large enough
    EXPECT_EQ(status.capacity, 512u);
    EXPECT_FALSE(reallocDescription(status, 0x80000000u));  // negative as a signed size
    EXPECT_EQ(status.capacity, 512u);
    // A request of 0 releases the buffer, while the refused size before it left the buffer as it
    // was.
    EXPECT_TRUE(reallocDescription(status, 0));
    EXPECT_EQ(status.description, nullptr);
    EXPECT_EQ(status.capacity, 0u);
    EXPECT_EQ(status.reserveDescription(kMaxDescriptionText + 1), nullptr);
}

TEST(Status, GrowthKeepsTheTextAndTheSentinel) {
    Status status;
    status.setError(-1, kWhere);
    const std::string value(700, 'v');
    // The existing text has 102 bytes and the new member adds 713 with its comma, name and quotes.
    // With NUL and sentinel that makes 817, so 512 bytes must grow to 1024.
    ASSERT_TRUE(status.appendMember("Message", value.c_str()));
    EXPECT_EQ(status.capacity, 1024u);
    expectLayout(status);
    const std::string text = status.description;
    EXPECT_EQ(text.rfind(",\"Message\":\"" + value + "\"}"), text.size() - value.size() - 14);
    EXPECT_EQ(text.find("{\"error_constant\":"), 0u);

    // A missing value is refused at once instead of growing the buffer in vain.
    EXPECT_FALSE(status.appendMember("k", nullptr));
    EXPECT_FALSE(status.appendIntMember(nullptr, 1));
    EXPECT_EQ(status.capacity, 1024u);
    EXPECT_EQ(text, status.description);
}

TEST(DescriptionWriter, EscapesControlBytesQuotesAndBackslashes) {
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"a\tb\x01", "a\\tb\\u0001"},   {"\b\n\f\r", "\\b\\n\\f\\r"},
        {"\"q\" \\", "\\\"q\\\" \\\\"}, {"\x7f\x1f", "\\u007f\\u001f"},
        {"\xc3\xa9/", "\xc3\xa9/"},
    };
    for (const auto& c : cases) {
        Status status;
        ASSERT_TRUE(status.appendMember("k", c.value));
        EXPECT_EQ(std::string(status.description), "{\"k\":\"" + std::string(c.written) + "\"}");
        EXPECT_EQ(escapedLength(c.value), std::strlen(c.written));
    }
    Status status;
    ASSERT_TRUE(status.appendMember("t\tn", "v"));
    EXPECT_STREQ(status.description, "{\"t\\tn\":\"v\"}");
}

TEST(DescriptionWriter, AppendsChainBeforeTheClosingBrace) {
    Status status;
    char* position = status.setDescription("{ }");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(*position, '}');
    // Each append returns the new place of the closing brace, which the next one needs because the
    // old position is stale. The first member gets no comma, even with a blank after the opening
    // brace.
    position = appendMember(position, "a", "1");
    position = appendIntMember(position, "b", -2);
    position = appendUnsignedMember(position, "c", 18446744073709551615ull);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(*position, '}');
    EXPECT_STREQ(status.description, "{ \"a\":\"1\",\"b\":-2,\"c\":18446744073709551615}");
    expectLayout(status);
}

TEST(DescriptionWriter, AnAppendThatDoesNotFitChangesNothing) {
    Status status;
    char* position = status.reserveDescription(0);
    const std::string big(600, 'x');
    // This function receives a position and no Status, so it cannot enlarge the buffer as
    // Status::appendMember does; it has to refuse before writing anything.
    EXPECT_EQ(appendMember(position, "k", big.c_str()), nullptr);
    EXPECT_STREQ(status.description, "{}");
    expectLayout(status);

    // Exactly the free room fits: 512 bytes hold "{}", its NUL and the sentinel besides.
    const std::string exact(512 - 4 - 6, 'y');  // "k" in quotes, colon, value quotes
    // The value has 502 characters and its member 508. Inside the braces that gives 510, and NUL
    // and sentinel fill the 512 bytes.
    position = appendMember(position, "k", exact.c_str());
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(std::strlen(status.description), 510u);
    expectLayout(status);
    EXPECT_EQ(appendIntMember(position, "n", 1), nullptr);
}

TEST(DescriptionWriter, ANonObjectDescriptionRefusesAppends) {
    for (const char* text : {"[1,2]", "\"text\"", "17", "{\"a\":", "{} {}"}) {
        Status status;
        status.setCode(-1);
        char* position = status.setDescription(text);
        // An array yields a position at its bracket, but members go only before a closing brace.
        // The other texts yield null, which an append accepts and passes on as failure.
        if (text[0] == '[') {
            ASSERT_NE(position, nullptr);
            EXPECT_EQ(*position, ']');
        } else {
            EXPECT_EQ(position, nullptr) << text;
        }
        EXPECT_EQ(appendMember(position, "k", "v"), nullptr) << text;
        EXPECT_FALSE(status.appendMember("k", "v")) << text;
        EXPECT_STREQ(status.description, text);
    }
}

TEST(Status, TakeCopyAndAssign) {
    Status source;
    source.setError(-7, kWhere);
    const std::string text = source.description;

    Status copy;
    EXPECT_TRUE(copy.copyFrom(source));
    EXPECT_EQ(copy.code, -7);
    EXPECT_EQ(text, copy.description);
    EXPECT_NE(copy.description, source.description);

    Status taker;
    char* buffer = source.description;
    EXPECT_TRUE(taker.takeFrom(source));
    EXPECT_EQ(taker.description, buffer);
    EXPECT_EQ(source.description, nullptr);
    EXPECT_EQ(source.capacity, 0u);

    Status error;
    error.setCode(-1);
    EXPECT_FALSE(error.takeFrom(taker));  // an error keeps its first error
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(taker.description, buffer);

    // A buffer with another manager is copied, not taken.
    Status foreign;
    // The lambda behaves like the default but is a different function, and a buffer may only move
    // between statuses with the same manager.
    foreign.reallocate = [](Status& s, std::uint32_t size) { return reallocDescription(s, size); };
    EXPECT_TRUE(foreign.takeFrom(taker));
    EXPECT_EQ(text, foreign.description);
    EXPECT_EQ(taker.description, buffer);

    Status assigned;
    assigned.setCode(-1);
    // Unlike setCode, copyFrom's rule of precedence does not hold for assign: -7 replaces the
    // error -1, and a source without a description leaves none behind.
    EXPECT_TRUE(assigned.assign(copy));
    EXPECT_EQ(assigned.code, -7);
    EXPECT_EQ(text, assigned.description);
    Status empty;
    empty.code = 3;
    EXPECT_TRUE(assigned.assign(empty));
    EXPECT_EQ(assigned.code, 3);
    EXPECT_EQ(assigned.description, nullptr);
}

TEST(Status, AppendFailsWithoutMemoryButKeepsTheCode) {
    Status status;
    status.reallocate = [](Status& s, std::uint32_t size) {
        // Growth fails here, but size 0 is still forwarded so that a buffer could be released. The
        // error must survive without its text, hence true from setError and false in ok.
        return size == 0 ? reallocDescription(s, 0) : false;
    };
    bool ok = true;
    EXPECT_TRUE(status.setError(-9, kWhere, &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(status.code, -9);
    EXPECT_EQ(status.description, nullptr);
}

}  // namespace
