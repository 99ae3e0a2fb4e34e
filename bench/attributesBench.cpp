// Attribute reads on an open session of the manager with 251 devices (the 252-bus tree of cards,
// one device per bridge), at 1, 2, 4 and 8 threads reading the same session at once. Each
// iteration is one read; the reads go round every device and a few attributes that every
// device has a value for. Throughput is items_per_second over all threads, in real time.
//
// CachedNumber and CachedText read values the session copied when it was opened. LiveTerminalName
// reads the terminal device name, which the manager asks of the plug-in at the time of the query.
// CachedNumberUnderSharedMutex is CachedNumber with a read lock of one process-wide shared mutex
// taken around every read: what the queries would cost if they took such a lock instead of
// running in read sections (it counts the section as well, a few nanoseconds).
#include "benchTrees.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <vector>

namespace {

constexpr unsigned kBoxes = 50;

// The session, opened at first use and kept open until the process ends.
class cOpenSession {
public:
    static const cOpenSession& get() {
        static const cOpenSession session;
        return session;
    }

    std::int32_t session() const { return mSession; }
    const std::vector<std::int32_t>& handles() const { return mHandles; }

private:
    cOpenSession() : mTree(zuqorBench::eFamily::cards, kBoxes) {
        mStage.show(mTree);
        if (zuqorBench::manager().initialize(kQorManInitDefault, &mSession) != 0)
            throw std::runtime_error("no session");
        mHandles = zuqorBench::deviceHandles(mSession);
        if (mHandles.size() != zuqorBench::expectedDevices(zuqorBench::eFamily::cards, kBoxes))
            throw std::runtime_error("the session lacks devices of the tree");
    }

    zuqorBench::cStage mStage;
    zuqorBench::cTree mTree;
    std::int32_t mSession = 0;
    std::vector<std::int32_t> mHandles;
};

const cOpenSession* openSession(benchmark::State& state) {
    try {
        return &cOpenSession::get();
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return nullptr;
    }
}

// Reads `attributes` in turn over every device of the session; `read` makes one call and
// returns its status.
template <class tRead>
void readRound(benchmark::State& state, const std::vector<std::uint32_t>& attributes, tRead read) {
    const cOpenSession* open = openSession(state);
    if (open == nullptr) return;
    const std::vector<std::int32_t>& handles = open->handles();
    // Threads start at different devices, so that they do not read the same one in step.
    std::size_t device = static_cast<std::size_t>(state.thread_index()) * 31 % handles.size();
    std::size_t attribute = 0;
    int failures = 0;
    for (auto _ : state) {
        failures += read(open->session(), handles[device], attributes[attribute]) != 0;
        if (++device == handles.size()) device = 0;
        if (++attribute == attributes.size()) attribute = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    if (failures != 0) state.SkipWithError("a read failed");
}

const std::vector<std::uint32_t> kNumbers = {kQorManAttrDsPortCount, kQorManAttrDeviceCategory,
                                             kQorManAttrDepth};

std::int32_t readNumber(std::int32_t session, std::int32_t handle, std::uint32_t attribute) {
    std::int32_t value = 0;
    const std::int32_t status =
        zuqorBench::manager().getDeviceAttributeI32(session, handle, attribute, &value);
    benchmark::DoNotOptimize(value);
    return status;
}

void CachedNumber(benchmark::State& state) { readRound(state, kNumbers, readNumber); }

void CachedNumberUnderSharedMutex(benchmark::State& state) {
    static std::shared_mutex mutex;
    readRound(state, kNumbers,
              [](std::int32_t session, std::int32_t handle, std::uint32_t attribute) {
                  const std::shared_lock<std::shared_mutex> lock(mutex);
                  return readNumber(session, handle, attribute);
              });
}

std::int32_t readText(std::int32_t session, std::int32_t handle, std::uint32_t attribute) {
    char value[kQorManTextBufferSize];
    const std::int32_t status =
        zuqorBench::manager().getDeviceAttributeUTF8(session, handle, attribute, value);
    benchmark::DoNotOptimize(value);
    return status;
}

void CachedText(benchmark::State& state) {
    readRound(state, {kQorManAttrModelName, kQorManAttrDsPortName, kQorManAttrDsPortSlotPath},
              readText);
}

void LiveTerminalName(benchmark::State& state) {
    readRound(state, {kQorManAttrTerminalDeviceName}, readText);
}

BENCHMARK(CachedNumber)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(CachedNumberUnderSharedMutex)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(CachedText)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(LiveTerminalName)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
