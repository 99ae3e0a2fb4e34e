// What the tests of the bridge binding share: the fake libraries, the fake's record kept
// reachable across the binding's lifetime, and readers of error descriptions.
#ifndef ZUQOR_TESTS_PCIBRDWRAPPER_PCIBRDTESTSUPPORT_H
#define ZUQOR_TESTS_PCIBRDWRAPPER_PCIBRDTESTSUPPORT_H

#include "../support/descriptionMember.h"
#include "../support/thrownDescription.h"
#include "error/zuerrException.h"
#include "fakePciBrdControl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pciBrdTest {

const std::string kLibraryDir = ZUQOR_TEST_LIBRARY_DIR;
const std::string kCompleteFake = kLibraryDir + "/libfakePciBrd.so";
const std::string kFakeWithoutEeprom = kLibraryDir + "/libfakePciBrdWithoutEeprom.so";
const std::string kFakeWithNullEeprom = kLibraryDir + "/libfakePciBrdNullEeprom.so";
const std::string kAbsentLibrary = kLibraryDir + "/libabsentPciBrd.so.1";

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Holds a fake open, so that its record outlives the bindings made in a test, and empties the
// record.
class cFakeLibrary {
public:
    explicit cFakeLibrary(const std::string& path = kCompleteFake)
        : mHandle(dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        if (mHandle == nullptr) {
            ADD_FAILURE() << dlerror();
            return;
        }
        auto control = reinterpret_cast<tFakeControlFunction>(dlsym(mHandle, kFakeControlFunction));
        if (control != nullptr) mFake = control(1);
        EXPECT_NE(mFake, nullptr);
    }
    ~cFakeLibrary() {
        if (mHandle != nullptr) dlclose(mHandle);
    }
    cFakeLibrary(const cFakeLibrary&) = delete;
    cFakeLibrary& operator=(const cFakeLibrary&) = delete;

    bool ready() const { return mFake != nullptr; }
    // The answers of the following calls, in order.
    void script(const std::vector<sFakeAnswer>& answers) {
        ASSERT_LE(answers.size(), sFakePciBrd::kMaxAnswers);
        mFake->answerCount = 0;
        mFake->nextAnswer = 0;
        for (const sFakeAnswer& answer : answers) mFake->answers[mFake->answerCount++] = answer;
    }
    std::vector<sFakeCall> calls() const {
        return std::vector<sFakeCall>(mFake->calls, mFake->calls + mFake->callCount);
    }
    std::vector<std::string> callNames() const {
        std::vector<std::string> names;
        for (const sFakeCall& call : calls()) names.push_back(call.function);
        return names;
    }
    void forgetCalls() { mFake->callCount = 0; }

private:
    void* mHandle;
    sFakePciBrd* mFake = nullptr;
};

using zuqorTest::member;
using zuqorTest::thrownDescription;

// Runs `operation`, which must pass on the library's `code` as the wrapper raises it: with
// "l_MacroStatus", the wrapper's source and the deliverable's component.
template <class tOperation>
void expectPassedOn(std::int32_t code, tOperation operation) {
    const std::string description = thrownDescription(code, operation);
    EXPECT_EQ(member(description.c_str(), "error_constant"), "l_MacroStatus") << description;
    EXPECT_EQ(member(description.c_str(), "file"), "cPciBrdWrapper_ex.cpp") << description;
    EXPECT_EQ(member(description.c_str(), "component"), ZUQOR_COMPONENT) << description;
}

}  // namespace pciBrdTest

#endif
