#include "slotpath/cSlotPath.h"

#include "error/zuerrCodes.h"
#include "platform/tAllocation.h"

#include <climits>
#include <cstring>
#include <new>

namespace ZUQOR_NAMESPACE {
namespace {

using nZUPEMO000::tStatus;

constexpr const char kSource[] = "cSlotPath";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kNoWidth = SIZE_MAX;

bool fail(tStatus* status, std::int32_t code, int line) {
    if (status != nullptr) status->record(code, ZUQOR_COMPONENT, kSource, line);
    return false;
}

// The numbers of the text forms are read the way glibc's scanf reads them, over the bounded
// range [p, end) so that nothing behind the text is ever looked at:
// - leading white space (the C locale's: blank, \t, \n, \v, \f, \r) is skipped and does not count
//   in the field width;
// - an optional "+" or "-" counts in the width;
// - a leading "0" counts in the width; for base 16 an "x" or "X" right after it is taken as the
//   prefix when width remains, and counts too: "%02X" on "0x5" gives 0 and leaves "5";
// - then digits of the base, as far as the width allows;
// - the conversion fails when no digit was taken (nothing, or a sign alone).
// The value is what strtoul/strtol make of the characters taken (see the readers below).
// A NUL inside a counted range is an ordinary character that matches nothing.
bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digitValue(char c, unsigned base) {
    int value;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    } else {
        return -1;
    }
    return value < static_cast<int>(base) ? value : -1;
}

struct sNumber {
    bool negative = false;
    bool overflow = false;  // the magnitude does not fit into 64 bits
    std::uint64_t magnitude = 0;
};

// One numeric conversion; on success `p` moves behind the characters taken.
bool scanNumber(const char*& p, const char* end, unsigned base, std::size_t width,
                sNumber& number) {
    const char* q = p;
    while (q < end && isCSpace(*q)) ++q;
    if (q == end) return false;
    sNumber result;
    if (*q == '-' || *q == '+') {
        result.negative = *q == '-';
        ++q;
        --width;
    }
    bool haveDigit = false;
    if (width != 0 && q < end && *q == '0') {
        haveDigit = true;
        ++q;
        --width;
        if (base == 16 && width != 0 && q < end && (*q == 'x' || *q == 'X')) {
            ++q;
            --width;
        }
    }
    int digit;
    while (width != 0 && q < end && (digit = digitValue(*q, base)) >= 0) {
        haveDigit = true;
        const std::uint64_t value = static_cast<std::uint64_t>(digit);
        if (result.magnitude > (UINT64_MAX - value) / base) {
            result.overflow = true;
        } else {
            result.magnitude = result.magnitude * base + value;
        }
        ++q;
        --width;
    }
    if (!haveDigit) return false;
    p = q;
    number = result;
    return true;
}

// strtoul: an overflow gives ULONG_MAX whatever the sign, else a minus negates modulo 2^64.
std::uint64_t unsignedValue(const sNumber& number) {
    if (number.overflow) return UINT64_MAX;
    return number.negative ? 0 - number.magnitude : number.magnitude;
}

// "%02X" stored through an unsigned int and kept as a step or bus number: the low 8 bits.
bool scanHexByte(const char* p, const char* end, std::uint8_t& value) {
    sNumber number;
    if (!scanNumber(p, end, 16, 2, number)) return false;
    value = static_cast<std::uint8_t>(unsignedValue(number));
    return true;
}

// "%hhu": strtoul, then the low 8 bits.
bool scanDecimalByte(const char*& p, const char* end, std::uint8_t& value) {
    sNumber number;
    if (!scanNumber(p, end, 10, kNoWidth, number)) return false;
    value = static_cast<std::uint8_t>(unsignedValue(number));
    return true;
}

// "%d": strtol (saturating at LONG_MIN and LONG_MAX), stored through an int: the low 32 bits.
bool scanInt(const char*& p, const char* end, int& value) {
    sNumber number;
    if (!scanNumber(p, end, 10, kNoWidth, number)) return false;
    constexpr std::uint64_t kLongMaxMagnitude = static_cast<std::uint64_t>(LONG_MAX);
    std::uint64_t bits;
    if (!number.negative) {
        bits = number.overflow || number.magnitude > kLongMaxMagnitude ? kLongMaxMagnitude
                                                                       : number.magnitude;
    } else {
        bits = number.overflow || number.magnitude > kLongMaxMagnitude + 1 ? kLongMaxMagnitude + 1
                                                                           : 0 - number.magnitude;
    }
    value = static_cast<int>(static_cast<std::uint32_t>(bits));
    return true;
}

// The item read with "d%df%d%c" gives exactly two conversions: "d", a number, "f", a number and
// nothing after.
bool scanDeviceFunction(const char* p, const char* end, int& device, int& function) {
    if (p == end || *p != 'd') return false;
    ++p;
    if (!scanInt(p, end, device)) return false;
    if (p == end || *p != 'f') return false;
    ++p;
    return scanInt(p, end, function) && p == end;
}

// The item read with "f%d%c" gives exactly one conversion: "f", a number and nothing after.
bool scanFunction(const char* p, const char* end, int& function) {
    if (p == end || *p != 'f') return false;
    ++p;
    return scanInt(p, end, function) && p == end;
}

std::uint8_t stepOf(int device, int function) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(device) << 3) |
                                     static_cast<unsigned>(function));
}

void putHex(char* target, std::uint8_t value) {
    target[0] = kHexDigits[value >> 4];
    target[1] = kHexDigits[value & 0x0F];
}

}  // namespace

// ----- construction and copies -----

cSlotPath::cSlotPath(const char* text, tStatus* status) { parse(text, status); }

cSlotPath::cSlotPath(const cSlotPath& other) { copyContents(other); }

cSlotPath& cSlotPath::operator=(const cSlotPath& other) {
    if (&other == this) return *this;
    clearSteps();
    mRootBus = 0;
    mStatus = tStatus();
    copyContents(other);
    return *this;
}

cSlotPath::~cSlotPath() { releaseAll(mSteps); }

void cSlotPath::copyContents(const cSlotPath& other) {
    mRootBus = other.mRootBus;
    // The steps are copied even from a source that holds an error; the error then makes this path
    // refuse to be read, written or extended, like the source.
    tStatus copyStatus;
    for (const sStep* step = other.mSteps.first; step != nullptr; step = step->next) {
        if (!addLast(step->value, &copyStatus)) break;
    }
    mStatus.copyFrom(other.mStatus);
    mStatus.copyFrom(copyStatus);
}

// ----- the list -----

cSlotPath::sStep* cSlotPath::newStep(std::uint8_t value, tStatus* status) {
    tStatus allocation;
    void* memory = nZUPEMO000::allocateObject(sizeof(sStep), &allocation);
    if (memory == nullptr) {
        fail(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
        return nullptr;
    }
    return new (memory) sStep{nullptr, nullptr, value};
}

bool cSlotPath::addFirst(std::uint8_t value, tStatus* status) {
    sStep* step = newStep(value, status);
    if (step == nullptr) return false;
    step->next = mSteps.first;
    if (mSteps.first != nullptr) {
        mSteps.first->previous = step;
    } else {
        mSteps.last = step;
    }
    mSteps.first = step;
    return true;
}

bool cSlotPath::addLast(std::uint8_t value, tStatus* status) {
    sStep* step = newStep(value, status);
    if (step == nullptr) return false;
    step->previous = mSteps.last;
    if (mSteps.last != nullptr) {
        mSteps.last->next = step;
    } else {
        mSteps.first = step;
    }
    mSteps.last = step;
    return true;
}

void cSlotPath::releaseAll(sStepList& list) {
    sStep* step = list.first;
    while (step != nullptr) {
        sStep* next = step->next;
        step->~sStep();
        nZUPEMO000::releaseObject(step);
        step = next;
    }
    list.first = nullptr;
    list.last = nullptr;
}

void cSlotPath::removeFrontStep() {
    sStep* step = mSteps.first;
    if (step == nullptr) return;
    mSteps.first = step->next;
    if (mSteps.first != nullptr) {
        mSteps.first->previous = nullptr;
    } else {
        mSteps.last = nullptr;
    }
    step->~sStep();
    nZUPEMO000::releaseObject(step);
}

void cSlotPath::clearSteps() { releaseAll(mSteps); }

bool cSlotPath::refuses(tStatus* status) const {
    if (nZUPEMO000::holdsError(status)) return true;
    if (!mStatus.isError()) return false;
    if (status != nullptr) status->copyFrom(mStatus);
    return true;
}

bool cSlotPath::pushFrontStep(int device, int function, tStatus* status) {
    if (refuses(status)) return false;
    return addFirst(stepOf(device, function), status);
}

int cSlotPath::frontStep(tStatus* status) const {
    if (refuses(status)) return -1;
    if (mSteps.first == nullptr) {
        fail(status, zuerr::kSlotPathErrNoStep, __LINE__);
        return -1;
    }
    return mSteps.first->value;
}

bool cSlotPath::operator==(const cSlotPath& other) const {
    if (mRootBus != other.mRootBus) return false;
    const sStep* mine = mSteps.first;
    const sStep* theirs = other.mSteps.first;
    while (mine != nullptr && theirs != nullptr) {
        if (mine->value != theirs->value) return false;
        mine = mine->next;
        theirs = theirs->next;
    }
    return mine == nullptr && theirs == nullptr;
}

// ----- the text form -----

// The parse follows the scanf-based reading of the text form with bounded reads (see the readers
// above). Where that algorithm would look behind the end of the text it sees the end instead:
// - "MR", one or two hexadecimal digits and ":" (the ":" is not needed for the conversion to
//   count): the steps begin five characters after the start of the text, as for well-formed
//   texts; a text shorter than five characters ("MR1:", "MR1", "MR 1") has no steps. A longer
//   text with a one-digit bus is read literally at that place too ("MR1:0A" gives the step 0x0A),
//   because the document settles it.
// - A step is taken with "%02X" (one or two digits, after optional white space, sign or "0x");
//   the next step follows only when the character two places after the start of this step is ","
//   and a character follows that comma; anything else ends the steps without error. A last step
//   of one digit ("MR00:E0,8", "MR00:E") is read as that value.
bool cSlotPath::parse(const char* text, tStatus* status) {
    if (refuses(status)) return false;
    clearSteps();
    if (text == nullptr) text = "";
    const char* const end = text + std::strlen(text);
    const std::size_t length = static_cast<std::size_t>(end - text);

    std::uint8_t value = 0;
    const char* rest = text;
    const char* behindNumber = text;
    if (length >= 2 && text[0] == 'M' && text[1] == 'R' && scanHexByte(text + 2, end, value)) {
        mRootBus = value;
        rest = length >= 5 ? text + 5 : end;
    } else if (scanDecimalByte(behindNumber, end, value) && behindNumber < end &&
               *behindNumber == ':') {
        mRootBus = value;
        rest = behindNumber + 1;
    } else {
        mRootBus = 0;
    }

    if (rest == end) return true;
    for (;;) {
        if (!scanHexByte(rest, end, value))
            return fail(status, zuerr::kSlotPathErrSyntax, __LINE__);
        if (!addLast(value, status)) return false;
        if (end - rest < 4 || rest[2] != ',') return true;
        rest += 3;
    }
}

std::size_t cSlotPath::stepsTextLength() const {
    std::size_t length = 0;
    for (const sStep* step = mSteps.first; step != nullptr; step = step->next) length += 3;
    return length == 0 ? 0 : length - 1;
}

void cSlotPath::writeSteps(char* target) const {
    for (const sStep* step = mSteps.first; step != nullptr; step = step->next, target += 3) {
        putHex(target, step->value);
    }
}

bool cSlotPath::stepsToText(std::string& out, tStatus* status) const {
    if (refuses(status)) return false;
    try {
        std::string text(stepsTextLength(), ',');
        writeSteps(&text[0]);
        out.swap(text);
    } catch (const std::bad_alloc&) {
        return fail(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
    }
    return true;
}

bool cSlotPath::toText(std::string& out, tStatus* status) const {
    if (refuses(status)) return false;
    try {
        std::string text(5 + stepsTextLength(), ',');
        text[0] = 'M';
        text[1] = 'R';
        putHex(&text[2], mRootBus);
        text[4] = ':';
        writeSteps(&text[5]);
        out.swap(text);
    } catch (const std::bad_alloc&) {
        return fail(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
    }
    return true;
}

// The platform string forms copy the std::string forms; a shortage leaves `out` as it was.
bool cSlotPath::stepsToText(nZUPEMO000::tString& out, tStatus* status) const {
    std::string text;
    if (!stepsToText(text, status)) return false;
    tStatus growth;
    return out.assign(text.data(), text.size(), &growth) ||
           fail(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
}

bool cSlotPath::toText(nZUPEMO000::tString& out, tStatus* status) const {
    std::string text;
    if (!toText(text, status)) return false;
    tStatus growth;
    return out.assign(text.data(), text.size(), &growth) ||
           fail(status, zuerr::kZuPemoErrMemoryFull, __LINE__);
}

// ----- relative steps -----

bool cSlotPath::appendSteps(const std::string& text, tStatus* status) {
    return appendSteps(text.data(), text.size(), status);
}

// Follows the scanf-based reading of the items; they are read with the bounded readers above, so a
// NUL byte inside an item is a character after the number ("d1f0\0" is no item). An "f" item on a
// path whose own status holds an error removes the first step and then is refused adding the new
// one, as the order of the item's operations has it (the path is unreadable anyway).
bool cSlotPath::appendSteps(const char* text, std::size_t length, tStatus* status) {
    if (text == nullptr) length = 0;
    const char* rest = text;
    const char* const end = text + length;
    while (rest != end && !nZUPEMO000::holdsError(status)) {
        const char* comma = static_cast<const char*>(std::memchr(rest, ',', end - rest));
        const char* itemEnd = comma != nullptr ? comma : end;
        int device = 0;
        int function = 0;
        if (scanDeviceFunction(rest, itemEnd, device, function)) {
            pushFrontStep(device, function, status);
        } else if (itemEnd - rest == 1 && *rest == '-') {
            if (isEmpty()) return fail(status, zuerr::kSlotPathErrSyntax, __LINE__);
            removeFrontStep();
        } else if (scanFunction(rest, itemEnd, function)) {
            const int first = frontStep(status);
            if (isEmpty()) break;
            removeFrontStep();
            pushFrontStep(first >> 3, function, status);
        } else {
            return fail(status, zuerr::kSlotPathErrSyntax, __LINE__);
        }
        if (comma == nullptr) break;
        rest = comma + 1;
    }
    return !nZUPEMO000::holdsError(status);
}

}  // namespace ZUQOR_NAMESPACE
