// The description that a failing operation throws, for tests that check its members.
#ifndef ZUQOR_TESTS_SUPPORT_THROWNDESCRIPTION_H
#define ZUQOR_TESTS_SUPPORT_THROWNDESCRIPTION_H

#include "error/zuerrException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zuqorTest {

// Runs `operation`, which must throw zuerr::Exception with `code`; returns its description.
template <class tOperation>
std::string thrownDescription(std::int32_t code, tOperation operation) {
    try {
        operation();
    } catch (const ZUQOR_NAMESPACE::zuerr::Exception& exception) {
        EXPECT_EQ(exception.code(), code);
        return exception.what();
    }
    ADD_FAILURE() << "nothing was thrown";
    return "";
}

}  // namespace zuqorTest

#endif
