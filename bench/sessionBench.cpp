// Opening and finalizing a session of the manager on generated trees of 17, 62, 127 and 252
// buses (3, 12, 25 and 50 boxes of four ports), so that the growth of the cost with the tree
// shows. Two families: one device per bridge ("cards"), and one device per box of five bridges,
// each linked to the port it hangs on ("boxes").
//
// Alone: no other session is open, so every open creates the manager (loading the plug-ins,
// binding the bridge library, reading the model files) and every finalize destroys it again,
// as for one run of a command-line tool. BesideAnother: one session stays open, so an open is
// the refresh of every plug-in and the build of the device cache.
//
// Every tree gets one session before the measurement, so that its terminal names are in the
// names file; each measured open then finds them stored, as on a machine after the first run.
#include "benchTrees.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

using zuqorBench::cStage;
using zuqorBench::cTree;
using zuqorBench::eFamily;

const unsigned kBoxCounts[] = {3, 12, 25, 50};

// Every tree built once, at first use, and the stage through which the manager sees them.
class cTrees {
public:
    static cTrees& get() {
        static cTrees trees;
        return trees;
    }

    const cTree& show(eFamily family, unsigned boxes) {
        const cTree& tree = *mTrees.at({family, boxes});
        mStage.show(tree);
        return tree;
    }

private:
    cTrees() {
        for (const eFamily family : {eFamily::cards, eFamily::boxes})
            for (const unsigned boxes : kBoxCounts)
                mTrees[{family, boxes}] = std::make_unique<cTree>(family, boxes);
    }

    cStage mStage;
    std::map<std::pair<eFamily, unsigned>, std::unique_ptr<const cTree>> mTrees;
};

std::int32_t openSession() {
    std::int32_t session = 0;
    if (zuqorBench::manager().initialize(kQorManInitDefault, &session) != 0)
        throw std::runtime_error("no session");
    return session;
}

// Shows the tree of the benchmark's argument, opens its first session and checks that the
// manager reports every device the tree holds.
bool prepare(benchmark::State& state, eFamily family) {
    const unsigned boxes = zuqorBench::boxesOf(static_cast<unsigned>(state.range(0)));
    try {
        const cTree& tree = cTrees::get().show(family, boxes);
        const std::int32_t session = openSession();
        const std::size_t devices = zuqorBench::deviceHandles(session).size();
        zuqorBench::manager().finalize(session);
        if (devices != zuqorBench::expectedDevices(family, boxes)) {
            state.SkipWithError("the manager reports another number of devices than expected");
            return false;
        }
        state.counters["buses"] = tree.buses();
        state.counters["devices"] = static_cast<double>(devices);
        // Time per bus: equal over the sizes when the cost grows linearly with the tree.
        state.counters["perBus"] =
            benchmark::Counter(tree.buses(), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
        return true;
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return false;
    }
}

void openAndFinalize(benchmark::State& state) {
    int failures = 0;
    for (auto _ : state) {
        std::int32_t session = 0;
        failures += zuqorBench::manager().initialize(kQorManInitDefault, &session) != 0;
        zuqorBench::manager().finalize(session);
    }
    if (failures != 0) state.SkipWithError("an open failed");
}

void Alone(benchmark::State& state, eFamily family) {
    if (!prepare(state, family)) return;
    openAndFinalize(state);
}

void BesideAnother(benchmark::State& state, eFamily family) {
    if (!prepare(state, family)) return;
    std::int32_t held = 0;
    if (zuqorBench::manager().initialize(kQorManInitDefault, &held) != 0) {
        state.SkipWithError("no session to hold open");
        return;
    }
    openAndFinalize(state);
    zuqorBench::manager().finalize(held);
}

void busCounts(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("buses");
    for (const unsigned boxes : kBoxCounts) benchmark->Arg(zuqorBench::busesOf(boxes));
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Alone, cards, eFamily::cards)->Apply(busCounts);
BENCHMARK_CAPTURE(BesideAnother, cards, eFamily::cards)->Apply(busCounts);
BENCHMARK_CAPTURE(Alone, boxes, eFamily::boxes)->Apply(busCounts);
BENCHMARK_CAPTURE(BesideAnother, boxes, eFamily::boxes)->Apply(busCounts);

}  // namespace

BENCHMARK_MAIN();
