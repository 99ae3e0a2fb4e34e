/*
 * Checks how session keys are chosen, first by calling the choosing function with a last key and a
 * table of open keys, then through a manager that opens, closes and looks up sessions.
 */
#include "cQorManager.h"
#include "error/zuerrException.h"

#include <gtest/gtest.h>

using namespace ZUQOR_NAMESPACE;

namespace {

TEST(SessionKey, SkipsOpenKeysAndWraps) {
    const auto sessions = [](std::initializer_list<std::uint32_t> keys) {
        tSessions table;
        for (std::uint32_t key : keys) table.emplace(key, nullptr);
        return table;
    };
    struct Case {
        std::uint32_t last;
        tSessions open;
        std::uint32_t expected;
    };
    // The search starts one past the last key and takes the first gap: after 2 with 3, 4 and 6
    // open it gives 5. Past 4294967295 it goes on at 0, which is an ordinary key.
    const Case cases[] = {
        {0, sessions({}), 1},           {2, sessions({2}), 3},
        {2, sessions({3, 4, 6}), 5},    {4294967294u, sessions({}), 4294967295u},
        {4294967295u, sessions({}), 0}, {4294967294u, sessions({4294967295u, 0, 1}), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseSessionKey(c.last, c.open), c.expected) << c.last;
}

TEST(Manager, OpensListsAndClosesSessions) {
    cQorManager manager;
    EXPECT_EQ(manager.createSession(), 1u);
    EXPECT_EQ(manager.createSession(), 2u);
    EXPECT_TRUE(manager.destroySession(1));
    EXPECT_FALSE(manager.destroySession(1));
    // Key 1 is free again but is not reused, since the search goes on from 2.
    EXPECT_EQ(manager.createSession(), 3u);
    EXPECT_NE(manager.getSession(2), nullptr);
    EXPECT_THROW(manager.getSession(1), zuerr::Exception);
}

}  // namespace
