// A scripted stand-in for the PCI bridge library: every function logs its arguments, and those
// that return a status answer with the next scripted answer (fakePciBrdControl.h). Built complete
// and in variants that break the binding: FAKE_WITHOUT_EEPROM lacks ZuPciBrd_EepromUpdate,
// FAKE_NULL_EEPROM exports it as an absolute symbol of address 0.
#include "pciBrdWrapper/zuPciBrd.h"

#include "fakePciBrdControl.h"

#include <cstring>
#include <initializer_list>

// C linkage keeps the names unmangled, so that a lookup by name in the loaded library finds them,
// and default visibility exports them even in a build that hides symbols by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Holds both the script and the log. The functions below use it without locking, so calls must
// come from one thread at a time.
sFakePciBrd gFake;

// Appends one call to the log. Numbers and pointers keep the order in which the caller lists them,
// and the tests address them by position, so reordering a list below changes what arguments[n] and
// the bits of given mean.
void logCall(const char* function, std::uint32_t session,
             std::initializer_list<std::uint32_t> arguments,
             std::initializer_list<const void*> pointers = {}, const char* text = nullptr) {
    // A full log drops further calls, which are still answered as usual.
    if (gFake.callCount == sFakePciBrd::kMaxCalls) return;
    sFakeCall& call = gFake.calls[gFake.callCount++];
    // Clearing the entry makes everything the call does not supply read as 0 or empty. It also
    // ends function and text with a NUL, since the copies below stop one byte short of the array.
    call = sFakeCall{};
    std::strncpy(call.function, function, sizeof call.function - 1);
    call.session = session;
    std::uint32_t* argument = call.arguments;
    // The list must fit arguments; the longest one here has six numbers, from EepromUpdate.
    for (std::uint32_t value : arguments) *argument++ = value;
    unsigned bit = 0;
    // The first pointer sets bit 0, the second bit 1, and so on. FindBridgesByPciIds with a null
    // third identifier and a null buffer gives bits 0, 1, 3 and 5, which is 0x2B.
    for (const void* pointer : pointers) call.given |= (pointer != nullptr ? 1u : 0u) << bit++;
    if (text != nullptr) std::strncpy(call.text, text, sizeof call.text - 1);
}

// Answers are used up in order, one for each call that returns a status. The void functions take
// none, so a script must not count them. After the last answer a default one is given.
sFakeAnswer nextAnswer() {
    if (gFake.nextAnswer < gFake.answerCount) return gFake.answers[gFake.nextAnswer++];
    return sFakeAnswer{};
}

// A null output is skipped. Narrow types keep the low bits of the value.
template <class tValue>
void store(tValue* out, std::uint32_t value) {
    if (out != nullptr) *out = static_cast<tValue>(value);
}

// Writes consecutive values: fill 2 and value 10 give 10 and 11. The count the caller passed is
// not consulted, so a script must keep fill within the announced size.
template <class tElement>
void fillList(tElement* buffer, const sFakeAnswer& answer) {
    if (buffer == nullptr) return;
    for (std::uint32_t i = 0; i < answer.fill; ++i) {
        buffer[i] = static_cast<tElement>(answer.value + i);
    }
}

// strncpy writes exactly fill bytes. With fill 11 the ten characters of MR00:00,E0 are followed by
// a NUL; with fill 7 the text MR00:E0 takes all the bytes and gets none.
void fillText(char* buffer, const sFakeAnswer& answer) {
    if (buffer != nullptr && answer.text != nullptr) std::strncpy(buffer, answer.text, answer.fill);
}

// Lets a null input be logged as 0; the bits of given tell it from a real 0.
template <class tValue>
std::uint32_t valueOf(const tValue* in) {
    return in != nullptr ? *in : 0;
}

}  // namespace

// Hands out the state itself, so that answers can be scripted and the log read through the
// pointer. A nonzero reset first clears both, including the position in the script.
FAKE_EXPORT sFakePciBrd* fakePciBrd_control(int reset) {
    if (reset != 0) gFake = sFakePciBrd{};
    return &gFake;
}

// There is no session to log yet, so 0 takes its place. The value is stored whatever the result
// is, which lets a test script a failure that still leaves a session behind.
FAKE_EXPORT std::int32_t ZuPciBrd_OpenSession(std::uint32_t options, std::uint32_t* session) {
    logCall("OpenSession", 0, {options}, {session});
    const sFakeAnswer answer = nextAnswer();
    store(session, answer.value);
    return answer.result;
}

FAKE_EXPORT void ZuPciBrd_CloseSession(std::uint32_t session) {
    logCall("CloseSession", session, {});
}

FAKE_EXPORT std::int32_t ZuPciBrd_FindBridgesByPciIds(
    std::uint32_t session, const std::uint16_t* vendorId, const std::uint16_t* deviceId,
    const std::uint16_t* subsystemVendorId, const std::uint16_t* subsystemId,
    std::uint32_t* bridges, std::uint32_t* count) {
    // The incoming count is logged before the answer overwrites it, so the log shows the capacity
    // the caller offered.
    logCall("FindBridgesByPciIds", session,
            {valueOf(vendorId), valueOf(deviceId), valueOf(subsystemVendorId), valueOf(subsystemId),
             valueOf(count)},
            {vendorId, deviceId, subsystemVendorId, subsystemId, bridges, count});
    const sFakeAnswer answer = nextAnswer();
    fillList(bridges, answer);
    store(count, answer.count);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_FindBridgeByAddress(std::uint32_t session, std::uint8_t bus,
                                                      std::uint8_t device, std::uint8_t function,
                                                      std::uint32_t* bridge) {
    logCall("FindBridgeByAddress", session, {bus, device, function}, {bridge});
    const sFakeAnswer answer = nextAnswer();
    store(bridge, answer.value);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_FindBridgeBySlotPath(std::uint32_t session, const char* slotPath,
                                                       std::uint32_t* bridge) {
    // The path goes into the text field and no numbers are logged; bit 0 of given is the path, bit
    // 1 the output.
    logCall("FindBridgeBySlotPath", session, {}, {slotPath, bridge}, slotPath);
    const sFakeAnswer answer = nextAnswer();
    store(bridge, answer.value);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_FindParentBridgeForBus(std::uint32_t session, std::uint8_t bus,
                                                         std::uint32_t* bridge) {
    logCall("FindParentBridgeForBus", session, {bus}, {bridge});
    const sFakeAnswer answer = nextAnswer();
    store(bridge, answer.value);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_GetBridgeParent(std::uint32_t session, std::uint32_t bridge,
                                                  std::uint32_t* parent) {
    logCall("GetBridgeParent", session, {bridge}, {parent});
    const sFakeAnswer answer = nextAnswer();
    store(parent, answer.value);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_GetBridgeChildren(std::uint32_t session, std::uint32_t bridge,
                                                    std::uint32_t* bridges, std::uint32_t* count) {
    logCall("GetBridgeChildren", session, {bridge, valueOf(count)}, {bridges, count});
    const sFakeAnswer answer = nextAnswer();
    // The list is filled even when the scripted result is an error.
    fillList(bridges, answer);
    store(count, answer.count);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_GetBusChildren(std::uint32_t session, std::uint8_t bus,
                                                 std::uint32_t* bridges, std::uint32_t* count) {
    logCall("GetBusChildren", session, {bus, valueOf(count)}, {bridges, count});
    const sFakeAnswer answer = nextAnswer();
    fillList(bridges, answer);
    store(count, answer.count);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_GetRootBuses(std::uint32_t session, std::uint8_t* buses,
                                               std::uint32_t* count) {
    logCall("GetRootBuses", session, {valueOf(count)}, {buses, count});
    const sFakeAnswer answer = nextAnswer();
    fillList(buses, answer);
    store(count, answer.count);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_GetBridgeAddress(std::uint32_t session, std::uint32_t bridge,
                                                   std::uint8_t* bus, std::uint8_t* device,
                                                   std::uint8_t* function) {
    logCall("GetBridgeAddress", session, {bridge}, {bus, device, function});
    const sFakeAnswer answer = nextAnswer();
    // One scripted value yields distinct parts: 0x21 gives bus 0x21, device 0x22 and function
    // 0x23.
    store(bus, answer.value);
    store(device, answer.value + 1);
    store(function, answer.value + 2);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_GetBridgeSlotPath(std::uint32_t session, std::uint32_t bridge,
                                                    char* text, std::uint32_t* size) {
    logCall("GetBridgeSlotPath", session, {bridge, valueOf(size)}, {text, size});
    const sFakeAnswer answer = nextAnswer();
    fillText(text, answer);
    store(size, answer.count);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_GetBridgeIds(std::uint32_t session, std::uint32_t bridge,
                                               std::uint16_t* vendorId, std::uint16_t* deviceId,
                                               std::uint16_t* subsystemVendorId,
                                               std::uint16_t* subsystemId) {
    logCall("GetBridgeIds", session, {bridge},
            {vendorId, deviceId, subsystemVendorId, subsystemId});
    const sFakeAnswer answer = nextAnswer();
    store(vendorId, answer.value);
    store(deviceId, answer.value + 1);
    store(subsystemVendorId, answer.value + 2);
    store(subsystemId, answer.value + 3);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_SetAttributeU32(std::uint32_t session, std::uint32_t bridge,
                                                  std::uint32_t attribute, std::uint32_t value) {
    logCall("SetAttributeU32", session, {bridge, attribute, value});
    return nextAnswer().result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_GetAttributeU32(std::uint32_t session, std::uint32_t bridge,
                                                  std::uint32_t attribute, std::uint32_t* value) {
    // The attribute is logged but does not choose the answer; the script alone does.
    logCall("GetAttributeU32", session, {bridge, attribute}, {value});
    const sFakeAnswer answer = nextAnswer();
    store(value, answer.value);
    return answer.result;
}

FAKE_EXPORT std::int32_t ZuPciBrd_OpenBridge(std::uint32_t session, std::uint32_t bridge) {
    logCall("OpenBridge", session, {bridge});
    return nextAnswer().result;
}

FAKE_EXPORT void ZuPciBrd_CloseBridge(std::uint32_t session, std::uint32_t bridge) {
    logCall("CloseBridge", session, {bridge});
}

#if defined(FAKE_NULL_EEPROM)
// Present in the symbol table, but at address 0: the loader finds it and answers null.
asm(".globl ZuPciBrd_EepromUpdate\n.set ZuPciBrd_EepromUpdate, 0");
#elif !defined(FAKE_WITHOUT_EEPROM)
// Compiled only into the complete library. Of the data, the log shows just whether the pointer was
// null; the bytes are not read.
FAKE_EXPORT std::int32_t ZuPciBrd_EepromUpdate(std::uint32_t session, std::uint32_t bridge,
                                               std::uint16_t vendorId, std::uint16_t deviceId,
                                               std::uint32_t offset, std::uint32_t length,
                                               std::uint32_t flags, const void* data) {
    logCall("EepromUpdate", session, {bridge, vendorId, deviceId, offset, length, flags}, {data});
    return nextAnswer().result;
}
#endif
