// Generated machines for the benchmarks of the manager: switch box trees from `qorsim generate`
// whose bridges carry identifiers that the shipped model files match, so that the manager
// reports devices for them, and one stage directory through which a process sees one of them at
// a time as its root.
#ifndef ZUQOR_BENCH_BENCHTREES_H
#define ZUQOR_BENCH_BENCHTREES_H

#include "../tests/support/managerApi.h"
#include "../tests/support/qorsimSandbox.h"

#include <zuqor/qorManager.h>

#include <memory>
#include <string>
#include <vector>

namespace zuqorBench {

enum class eFamily {
    // Every bridge, the root port included, carries the identifiers of the one-bridge card model
    // (its anchor is its own downstream port): one device per bridge, none linked to another.
    cards,
    // Each box is an instance of the switch box model with four x4 ports: one device per box,
    // the boxes linked to the ports they hang on.
    boxes,
};

// Both families use four downstream ports per box, the switch box model's port count, and x4
// links. Every port that leads to no box has one endpoint behind it, as on a machine.
constexpr unsigned kFanout = 4;

// The buses of a tree of `boxes` boxes: the root bus, the root port's secondary bus and, per
// box, its internal bus and one bus per downstream port.
constexpr unsigned busesOf(unsigned boxes) { return 2 + boxes * (kFanout + 1); }
// The boxes of a tree with `buses` buses (one of the values busesOf gives).
constexpr unsigned boxesOf(unsigned buses) { return (buses - 2) / (kFanout + 1); }
// The devices that the manager must report for the tree.
unsigned expectedDevices(eFamily family, unsigned boxes);
const char* familyName(eFamily family);

// A sandbox of the generated tree, with the endpoints, the PCI plug-in registered and the
// shipped model files.
class cTree {
public:
    // Throws std::runtime_error with qorsim's message when generating or building fails.
    cTree(eFamily family, unsigned boxes);

    eFamily family() const { return mFamily; }
    unsigned boxes() const { return mBoxes; }
    unsigned buses() const { return busesOf(mBoxes); }
    const std::string& root() const { return mSandbox->root(); }

private:
    eFamily mFamily;
    unsigned mBoxes;
    std::unique_ptr<zuqorTest::cQorsimSandbox> mSandbox;
};

// A directory whose "sys", "usr" and "var" are links into one tree at a time. It becomes the
// working directory for good, and the sandbox manager library is loaded inside it: the library
// takes its standard directories from the working directory once, when it is loaded, so one
// loaded library can be pointed at trees of every size.
class cStage {
public:
    cStage();
    cStage(const cStage&) = delete;
    cStage& operator=(const cStage&) = delete;

    // Points the stage at `tree`; the manager must hold no session then.
    void show(const cTree& tree);

private:
    zuqorTest::cTemporaryDirectory mDirectory;
};

// The exported functions of the sandbox manager library, loaded into the process on first use.
// The working directory must be the stage by then.
const sManagerApi& manager();

// The device handles of an open session; throws std::runtime_error when the manager fails.
std::vector<std::int32_t> deviceHandles(std::int32_t session);

}  // namespace zuqorBench

#endif
