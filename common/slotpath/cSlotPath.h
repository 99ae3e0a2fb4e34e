// A slot path: a position in the PCI hierarchy named by a root bus and the device/function steps
// that lead from it down through the bridges, independent of enumerated bus numbers. Converts to
// and from the text form "MR<bus>:<step>,<step>,..." and applies relative steps texts (maps).
#ifndef ZUQOR_COMMON_SLOTPATH_CSLOTPATH_H
#define ZUQOR_COMMON_SLOTPATH_CSLOTPATH_H

#include "error/tStatus.h"
#include "platform/tString.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZUQOR_NAMESPACE {

class cSlotPath {
public:
    // Root bus 0, no steps, own status empty.
    cSlotPath() = default;
    // As above, then parse(text, status).
    cSlotPath(const char* text, nZUPEMO000::tStatus* status);
    // The target's own status starts empty; root bus and steps are copied in order. The source's
    // own error, or a shortage of memory for a step, is recorded into the target's own status
    // (the steps copied so far stay).
    cSlotPath(const cSlotPath& other);
    cSlotPath& operator=(const cSlotPath& other);
    virtual ~cSlotPath();

    // Every operation that takes a status returns at once when it already holds an error. Those
    // that read, write or extend the path then copy the path's own error into it, doing nothing.
    // The ones returning bool return whether the status holds no error afterwards.

    // Replaces root bus and steps by those of `text` (null counts as ""). A step that is not
    // hexadecimal records -313325, keeping the steps read before it.
    bool parse(const char* text, nZUPEMO000::tStatus* status);
    // "MR", root bus as two upper-case hexadecimal digits, ":", stepsToText. Shortage: -52000,
    // `out` unchanged.
    bool toText(std::string& out, nZUPEMO000::tStatus* status) const;
    bool toText(nZUPEMO000::tString& out, nZUPEMO000::tStatus* status) const;
    // The steps from first to last, two upper-case hexadecimal digits each, separated by ",".
    bool stepsToText(std::string& out, nZUPEMO000::tStatus* status) const;
    bool stepsToText(nZUPEMO000::tString& out, nZUPEMO000::tStatus* status) const;

    // Applies a relative steps text: items "d<device>f<function>", "-" and "f<function>",
    // separated by ",". Steps applied before a failure stay applied.
    bool appendSteps(const std::string& text, nZUPEMO000::tStatus* status);
    // The same over `length` bytes at `text` (no NUL needed; a NUL byte is an ordinary character).
    bool appendSteps(const char* text, std::size_t length, nZUPEMO000::tStatus* status);

    // Adds the step device * 8 | function (low 8 bits) as the new first step.
    bool pushFrontStep(int device, int function, nZUPEMO000::tStatus* status);
    // The first (deepest) step; -1 with -313324 when there is none.
    int frontStep(nZUPEMO000::tStatus* status) const;
    void removeFrontStep();
    bool isEmpty() const { return mSteps.first == nullptr; }
    void clearSteps();

    std::uint8_t rootBus() const { return mRootBus; }
    void setRootBus(std::uint8_t rootBus) { mRootBus = rootBus; }
    // The path's own status: holds the error of a failed copy into the path.
    const nZUPEMO000::tStatus& status() const { return mStatus; }

    // Same root bus and the same steps in the same order; the own statuses are not compared.
    bool operator==(const cSlotPath& other) const;
    bool operator!=(const cSlotPath& other) const { return !(*this == other); }

private:
    struct sStep {
        sStep* next;
        sStep* previous;
        std::uint8_t value;
    };
    // Doubly linked, from the first (deepest) step to the last (on the root bus); every element
    // is allocated through the platform layer's allocation with a status.
    struct sStepList {
        sStep* first = nullptr;
        sStep* last = nullptr;
    };

    // Both record -52000 into `status` and add nothing when no element can be had.
    bool addFirst(std::uint8_t value, nZUPEMO000::tStatus* status);
    bool addLast(std::uint8_t value, nZUPEMO000::tStatus* status);
    static sStep* newStep(std::uint8_t value, nZUPEMO000::tStatus* status);
    static void releaseAll(sStepList& list);
    // Copies `other` into this path, whose own status is empty and which has no steps.
    void copyContents(const cSlotPath& other);
    // Returns at once on the caller's error; copies the own error into the caller's status.
    bool refuses(nZUPEMO000::tStatus* status) const;
    std::size_t stepsTextLength() const;
    // Writes the steps text into stepsTextLength() bytes whose separators are already ",".
    void writeSteps(char* target) const;

    sStepList mSteps;
    std::uint8_t mRootBus = 0;
    nZUPEMO000::tStatus mStatus;
};

}  // namespace ZUQOR_NAMESPACE

#endif
