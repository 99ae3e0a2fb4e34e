// How a test scripts the fake bridge library and reads what it was called with. The test reaches
// the fake's one record through the fake's exported kFakeControlFunction.
#ifndef ZUQOR_TESTS_PCIBRDWRAPPER_FAKEPCIBRDCONTROL_H
#define ZUQOR_TESTS_PCIBRDWRAPPER_FAKEPCIBRDCONTROL_H

#include <cstdint>

// One scripted answer, taken by one call that returns a status; when none is left, a call
// returns 0 and writes zeros.
struct sFakeAnswer {
    std::int32_t result = 0;
    std::uint32_t count = 0;  // stored through a count or size pointer
    std::uint32_t fill = 0;  // elements written into a given list buffer (value, value + 1, ...) or
                             // bytes of `text` written into a given text buffer
    std::uint32_t value = 0;  // stored through the single output; an address is bus = value,
                              // device = value + 1, function = value + 2, identifiers likewise
    const char* text = nullptr;
};

// What one call received. `arguments` are the numbers after the session in order, with the
// values behind the identifier pointers and the count or size pointer (0 for a null one); bit i of
// `given` is set when the i-th pointer argument, counted from 0, was not null. Void functions are
// logged too.
struct sFakeCall {
    char function[32];  // without the "ZuPciBrd_" prefix
    std::uint32_t session;
    std::uint32_t arguments[6];
    std::uint32_t given;
    char text[64];  // the slot path text received
};

struct sFakePciBrd {
    static constexpr unsigned kMaxAnswers = 8;
    static constexpr unsigned kMaxCalls = 16;
    sFakeAnswer answers[kMaxAnswers];
    unsigned answerCount;
    unsigned nextAnswer;
    sFakeCall calls[kMaxCalls];  // the first kMaxCalls calls
    unsigned callCount;
};

// sFakePciBrd* fakePciBrd_control(int reset): the record, emptied first when `reset` is not 0.
constexpr const char kFakeControlFunction[] = "fakePciBrd_control";
using tFakeControlFunction = sFakePciBrd* (*)(int reset);

#endif
