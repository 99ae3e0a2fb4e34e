// Slot paths over arbitrary text. The input up to its first '\n' is a slot path text, the rest a
// relative steps text; both lie in heap blocks of their exact size, so that any read behind them
// is caught. The parse must agree with the literal algorithm (written with sscanf in the
// reference), the written text must parse back to the same path, and applying the steps to a copy
// must agree with the reference, leave the original alone and write a text that parses back.
#include "slotpath/cSlotPath.h"

#include "../tests/slotpath/slotPathReference.h"

#include <zuqor/qorStatus.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using ZUQOR_NAMESPACE::cSlotPath;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;
using ZUQOR_NAMESPACE::nZUPEMO000::tString;

void check(bool condition) {
    if (!condition) std::abort();
}

std::unique_ptr<char[]> exactCopy(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<char[]> copy(new char[size + 1]);
    if (size != 0) std::memcpy(copy.get(), data, size);
    copy[size] = '\0';
    return copy;
}

std::string textOf(const cSlotPath& path) {
    tStatus status;
    std::string text;
    check(path.toText(text, &status) && status.code == 0);
    tString platformText;
    check(path.toText(platformText, &status) && status.code == 0);
    check(text == platformText.c_str());
    std::string steps;
    check(path.stepsToText(steps, &status) && status.code == 0);
    check(text.size() >= 5 && text.compare(0, 2, "MR") == 0 && text[4] == ':' &&
          text.substr(5) == steps);
    return text;
}

// The written text of a path parses back to the same path, without error.
void checkRoundTrip(const cSlotPath& path, const std::string& text) {
    const std::unique_ptr<char[]> copy =
        exactCopy(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    tStatus status;
    cSlotPath again(copy.get(), &status);
    check(status.code == 0);
    check(again.rootBus() == path.rootBus() && again == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* newline =
        size != 0 ? static_cast<const std::uint8_t*>(std::memchr(data, '\n', size)) : nullptr;
    const std::size_t pathSize =
        newline != nullptr ? static_cast<std::size_t>(newline - data) : size;
    const std::size_t stepsOffset = newline != nullptr ? pathSize + 1 : size;
    const std::uint8_t* stepsData = size != 0 ? data + stepsOffset : data;
    const std::size_t stepsSize = size - stepsOffset;
    const std::unique_ptr<char[]> pathText = exactCopy(data, pathSize);
    const std::unique_ptr<char[]> stepsText = exactCopy(stepsData, stepsSize);

    tStatus status;
    cSlotPath path;
    const bool parsed = path.parse(pathText.get(), &status);
    check(parsed == (status.code == 0));
    check(status.code == 0 || status.code == kSlotPathErrSyntax ||
          status.code == kZuPemoErrMemoryFull);
    check(path.status().code == 0);
    const std::string text = textOf(path);

    // The reference sees the text up to its first NUL, as parse does.
    slotPathReference::sPath expected = slotPathReference::parse(pathText.get());
    if (status.code != kZuPemoErrMemoryFull)
        check(expected.text() == text && expected.code == status.code);
    if (status.code != 0) return 0;

    checkRoundTrip(path, text);

    cSlotPath copy(path);
    check(copy.status().code == 0 && copy == path);
    tStatus appendStatus;
    const bool applied = copy.appendSteps(stepsText.get(), stepsSize, &appendStatus);
    check(applied == (appendStatus.code == 0));
    check(appendStatus.code == 0 || appendStatus.code == kSlotPathErrNoStep ||
          appendStatus.code == kSlotPathErrSyntax || appendStatus.code == kZuPemoErrMemoryFull);
    check(textOf(path) == text);
    const std::string copyText = textOf(copy);
    checkRoundTrip(copy, copyText);

    // The std::string form gives the same; the reference agrees where the steps hold no NUL.
    cSlotPath second(path);
    tStatus secondStatus;
    second.appendSteps(std::string(stepsText.get(), stepsSize), &secondStatus);
    check(second == copy && secondStatus.code == appendStatus.code);
    if (std::memchr(stepsText.get(), '\0', stepsSize) == nullptr &&
        appendStatus.code != kZuPemoErrMemoryFull) {
        slotPathReference::appendSteps(expected, std::string(stepsText.get(), stepsSize));
        check(expected.text() == copyText && expected.code == appendStatus.code);
    }
    return 0;
}
