// Our bridge library on the largest tree of one PCI domain that qorsim generates: 84 switch boxes
// with two downstream ports each, 254 buses. Measures taking a session's snapshot, the sessions of
// one manager session, and the queries that discovery makes for every bridge.
#include "../tests/support/qorsimSandbox.h"
#include "pciBrdWrapper/zuPciBrd.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Generates the topology and builds it once; the process then works inside the sandbox.
class cLargeTree {
public:
    cLargeTree() {
        zuqorTest::cTemporaryDirectory scratch;
        const auto generated = zuqorTest::runQorsim({"generate", "--boxes", "84"}, scratch.path());
        if (generated.exitStatus != 0) throw std::runtime_error(generated.err);
        mSandbox = std::make_unique<zuqorTest::cQorsimSandbox>(generated.out);
        if (chdir(mSandbox->root().c_str()) != 0) throw std::runtime_error("cannot enter sandbox");
    }

private:
    std::unique_ptr<zuqorTest::cQorsimSandbox> mSandbox;
};

void enterLargeTree() { static cLargeTree tree; }

std::uint32_t openSession(benchmark::State& state) {
    std::uint32_t session = 0;
    if (ZuPciBrd_OpenSession(0, &session) != 0) state.SkipWithError("no session");
    return session;
}

void OpenAndCloseSession(benchmark::State& state) {
    enterLargeTree();
    for (auto _ : state) {
        std::uint32_t session = 0;
        benchmark::DoNotOptimize(ZuPciBrd_OpenSession(0, &session));
        ZuPciBrd_CloseSession(session);
    }
}
BENCHMARK(OpenAndCloseSession)->Unit(benchmark::kMillisecond);

// What one manager session asks of the library: the manager opens a session, the PCI plug-in
// opens its own right after (which shares the snapshot), finds the bridges of a model by their
// identifiers (the downstream ports of the boxes, reading those files once) and closes; the
// manager's session closes last.
void ManagerAndPluginSessions(benchmark::State& state) {
    enterLargeTree();
    const std::uint16_t vendor = 0x1e5a, device = 0x0101, subVendor = 0x1e5a, sub = 0x0001;
    std::vector<std::uint32_t> found(256);
    std::uint32_t count = 0;
    for (auto _ : state) {
        std::uint32_t manager = 0, plugin = 0;
        benchmark::DoNotOptimize(ZuPciBrd_OpenSession(0, &manager));
        benchmark::DoNotOptimize(ZuPciBrd_OpenSession(0, &plugin));
        count = static_cast<std::uint32_t>(found.size());
        benchmark::DoNotOptimize(ZuPciBrd_FindBridgesByPciIds(plugin, &vendor, &device, &subVendor,
                                                              &sub, found.data(), &count));
        ZuPciBrd_CloseSession(plugin);
        ZuPciBrd_CloseSession(manager);
    }
    state.counters["ports"] = count;
}
BENCHMARK(ManagerAndPluginSessions)->Unit(benchmark::kMillisecond);

// Every bridge's slot path through the size protocol, then the bridge found again by it.
void SlotPathRoundTripOfEveryBridge(benchmark::State& state) {
    enterLargeTree();
    const std::uint32_t session = openSession(state);
    std::uint32_t bridges = 0;
    while (ZuPciBrd_GetBridgeAddress(session, bridges, nullptr, nullptr, nullptr) == 0) ++bridges;
    std::vector<char> text;
    for (auto _ : state) {
        for (std::uint32_t handle = 0; handle < bridges; ++handle) {
            std::uint32_t size = 0;
            ZuPciBrd_GetBridgeSlotPath(session, handle, nullptr, &size);
            text.resize(size);
            ZuPciBrd_GetBridgeSlotPath(session, handle, text.data(), &size);
            std::uint32_t found = 0;
            ZuPciBrd_FindBridgeBySlotPath(session, text.data(), &found);
            benchmark::DoNotOptimize(found);
        }
    }
    state.counters["bridges"] = bridges;
    ZuPciBrd_CloseSession(session);
}
BENCHMARK(SlotPathRoundTripOfEveryBridge)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
