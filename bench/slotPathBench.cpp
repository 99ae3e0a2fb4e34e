// Slot paths of 1, 4, 8 and 16 steps: reading the text form, writing it, and the step that
// discovery takes for every bridge of a model (a copy of the anchor's path with a traversal map
// applied).
#include "slotpath/cSlotPath.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

namespace zq = ZUQOR_NAMESPACE;
using zq::nZUPEMO000::tStatus;

// "MR00:" and `steps` steps of varying devices and functions.
std::string slotPathText(int steps) {
    std::string text = "MR00:";
    for (int step = 0; step < steps; ++step) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", (step * 13 + 8) & 0xFF);
        text += (step == 0 ? "" : ",") + std::string(digits);
    }
    return text;
}

void stepCounts(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("steps")->Arg(1)->Arg(4)->Arg(8)->Arg(16);
}

void Parse(benchmark::State& state) {
    const std::string text = slotPathText(static_cast<int>(state.range(0)));
    zq::cSlotPath path;
    for (auto _ : state) {
        tStatus status;
        if (!path.parse(text.c_str(), &status)) {
            state.SkipWithError("cannot parse");
            break;
        }
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(Parse)->Apply(stepCounts);

void ToText(benchmark::State& state) {
    const std::string text = slotPathText(static_cast<int>(state.range(0)));
    tStatus status;
    const zq::cSlotPath path(text.c_str(), &status);
    std::string written;
    for (auto _ : state) {
        if (!path.toText(written, &status)) {
            state.SkipWithError("cannot write");
            break;
        }
        benchmark::DoNotOptimize(written);
    }
    if (written != text) state.SkipWithError("the text written is not the text read");
}
BENCHMARK(ToText)->Apply(stepCounts);

void CopyAndAppendMap(benchmark::State& state) {
    const std::string text = slotPathText(static_cast<int>(state.range(0)));
    tStatus status;
    const zq::cSlotPath anchor(text.c_str(), &status);
    const std::string map = "d1f0";
    for (auto _ : state) {
        zq::cSlotPath bridge(anchor);
        if (!bridge.appendSteps(map, &status)) {
            state.SkipWithError("cannot apply the map");
            break;
        }
        benchmark::DoNotOptimize(bridge);
    }
}
BENCHMARK(CopyAndAppendMap)->Apply(stepCounts);

}  // namespace

BENCHMARK_MAIN();
