// Every call that a clean run makes into the bridge library, failed in turn with each of the
// library's status codes: the application sees the status or the skip that belongs to the
// failing call, nothing crashes or leaks, the PCI plug-in's lock is free whenever a call has
// returned, every opened bridge is closed, and the names file keeps every name it held. Through
// the manager library on the demo machine, with one session and with a second one opened while
// the first is open, and through the PCI plug-in's own functions on a machine with a device that
// only the plug-in reports.
#include "faultSandbox.h"
#include "pciBrdWrapper/zuPciBrd.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace faultTest {
namespace {

using eDriver = cFaultSandbox::eDriver;

const std::string kManager = "libzuqormgr.so";
const std::string kPlugin = "libzuqorpci.so";

// What the failure of one bridge call comes to. The code does not change it: every code is
// raised unchanged, and the one that the binding maps, kZuPciBrdErrNotFound from a lookup, yields
// the handle -1, on which the next call fails (the manager's map and bus lookups, the plug-in's
// anchor and address lookups), or an absent port, which in the shipped models leaves a connector
// label over and so fails the instance too.
enum class eOutcome {
    kSessionFails,   // initialize answers the code; neither session nor manager remains
    kPluginSkipped,  // the PCI plug-in's initialization answers the code: none of its devices
    kModelCut,       // discovery abandons the model it is at, from the instance it is at
    kOneDeviceLost,  // the manager leaves out the device it is building
    kUnchanged,      // a void call that did nothing: as the clean run
    // A port's maximum that the bridge library does not know (kZuPciBrdErrUnknownAttribute):
    // discovery reads it as 0 and counts the port's labels by its current width. A port at its
    // full width gives the same devices; the width of one below it (the demo box's empty and
    // degraded ports) leaves labels over, and the model is cut there.
    kMaximumUnknown,
};

bool readsAMaximum(const sBridgeCall& call) {
    return call.function == "GetAttributeU32" &&
           (call.attribute == std::uint32_t{kZuPciBrdAttrMaxLinkWidth} ||
            call.attribute == std::uint32_t{kZuPciBrdAttrMaxLinkGeneration});
}

std::optional<eOutcome> expectedOutcome(const sBridgeCall& call, std::int32_t code) {
    const bool voidCall = call.function == "CloseSession" || call.function == "CloseBridge";
    if (call.caller == kManager) {
        if (call.function == "OpenSession") return eOutcome::kSessionFails;
        return voidCall ? eOutcome::kUnchanged : eOutcome::kOneDeviceLost;
    }
    if (call.caller == kPlugin) {
        if (call.function == "OpenSession") return eOutcome::kPluginSkipped;
        if (readsAMaximum(call) && code == kZuPciBrdErrUnknownAttribute)
            return eOutcome::kMaximumUnknown;
        return voidCall ? eOutcome::kUnchanged : eOutcome::kModelCut;
    }
    return std::nullopt;
}

std::string planFor(const sBridgeCall& call, std::int32_t code) {
    return "call " + std::to_string(call.number) + " fails with code " + std::to_string(code) +
           "\n";
}

// The model names of the shipped model files: the devices that the PCI plug-in reports.
std::set<std::string> pciModels() {
    std::set<std::string> models;
    for (const auto& entry : std::filesystem::directory_iterator(ZUQOR_EXAMPLE_MODELS)) {
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);)
            if (line.rfind("Model=", 0) == 0) models.insert(line.substr(6));
    }
    return models;
}

// Instances of the PCI plug-in's models in the order in which discovery records them: a device
// and its model name.
using tInstances = std::vector<std::pair<std::string, std::string>>;

// At most one model has lost instances, and only its last ones: discovery gives a model up from
// the instance at which a call failed, and keeps the others.
::testing::AssertionResult oneModelCut(const sBridgeCall& call, const tInstances& faulty,
                                       const tInstances& clean) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> before, after;
    for (const auto& [device, model] : clean) {
        if (before.count(model) == 0) order.push_back(model);
        before[model].push_back(device);
    }
    for (const auto& [device, model] : faulty) after[model].push_back(device);
    int cut = 0;
    for (const std::string& model : order) {
        const std::vector<std::string>& all = before[model];
        const std::vector<std::string>& left = after[model];
        if (left == all) continue;
        ++cut;
        if (left.size() >= all.size() || !std::equal(left.begin(), left.end(), all.begin()))
            return ::testing::AssertionFailure() << model << ": " << left.size() << " of "
                                                 << all.size() << " instances left, not the first";
    }
    tInstances kept;
    std::copy_if(clean.begin(), clean.end(), std::back_inserter(kept), [&](const auto& instance) {
        return std::find(faulty.begin(), faulty.end(), instance) != faulty.end();
    });
    if (kept != faulty) return ::testing::AssertionFailure() << "instances unlike the clean run's";
    // A failed search for the anchors of a model without instances cuts nothing visible.
    if (cut == 1 || (cut == 0 && call.function == "FindBridgesByPciIds"))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << cut << " models cut";
}

// Every bridge that a library opened and that opened, closed again by the same library.
::testing::AssertionResult bridgesClosed(const std::vector<sBridgeCall>& calls) {
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const sBridgeCall& open = calls[k];
        if (open.function != "OpenBridge" || open.failedWith) continue;
        const auto closed = std::find_if(calls.begin() + k, calls.end(), [&](const auto& call) {
            return call.function == "CloseBridge" && call.caller == open.caller &&
                   call.session == open.session && call.bridge == open.bridge;
        });
        if (closed == calls.end())
            return ::testing::AssertionFailure() << describe(open) << " never closed";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult locksFree(const sTranscript& transcript,
                                     const std::vector<std::string>& points) {
    for (const std::string& point : points) {
        const auto found = transcript.locks.find(point);
        if (found == transcript.locks.end() || found->second != "free")
            return ::testing::AssertionFailure()
                   << "lock after " << point << ": "
                   << (found == transcript.locks.end() ? "not looked at" : found->second);
    }
    return ::testing::AssertionSuccess();
}

bool allRead(const sRun& run) {
    return std::all_of(run.parts.begin(), run.parts.end(),
                       [](const sTranscript& part) { return part.unknown.empty(); });
}

// Runs the clean run and then, for every call it made, the run in which that call fails with
// `code`, and hands each to `check` with the call; the run's common duties are checked here.
template <class tCheck>
void sweep(const cFaultSandbox& sandbox, eDriver driver, std::int32_t code, tCheck check) {
    const sRun clean = sandbox.run("", driver);
    ASSERT_EQ(clean.program.exitStatus, 0) << clean.program.err;
    ASSERT_EQ(clean.transcript.initialize, kQorManSuccess);
    ASSERT_TRUE(allRead(clean)) << clean.program.out;
    ASSERT_FALSE(clean.calls.empty());
    ASSERT_TRUE(bridgesClosed(clean.calls));
    const std::string names = sandbox.namesFile();
    ASSERT_FALSE(namesOf(names).empty()) << "the clean run gave no names";
    check(clean, nullptr, clean);
    if (::testing::Test::HasFatalFailure()) return;

    for (const sBridgeCall& call : clean.calls) {
        SCOPED_TRACE(describe(call) + " fails with " + std::to_string(code));
        sandbox.writeNamesFile(names);
        const sRun faulty = sandbox.run(planFor(call, code), driver);
        ASSERT_EQ(faulty.program.exitStatus, 0) << faulty.program.err;
        EXPECT_TRUE(allRead(faulty)) << faulty.program.out;
        ASSERT_GE(faulty.calls.size(), call.number);
        const sBridgeCall& failed = faulty.calls[call.number - 1];
        ASSERT_EQ(failed.function + " " + failed.caller, call.function + " " + call.caller)
            << "the run before the fault went differently";
        EXPECT_EQ(failed.failedWith, code);
        EXPECT_TRUE(bridgesClosed(faulty.calls));
        EXPECT_EQ(namesOf(sandbox.namesFile()), namesOf(names));
        check(faulty, &call, clean);
    }
}

// The manager's view of a device that does not depend on the other devices: the answers that
// come from its own plug-in alone.
struct sDevice {
    std::string model;
    tAnswer category;
    tAnswer ports;
    bool operator==(const sDevice& other) const {
        return model == other.model && category == other.category && ports == other.ports;
    }
};
using tDevices = std::map<std::int32_t, sDevice>;

tDevices devicesOf(const sTranscript& transcript) {
    tDevices devices;
    for (const std::int32_t handle : transcript.handles) {
        const auto answers = transcript.attributes.find(handle);
        if (answers == transcript.attributes.end()) continue;
        const auto answer = [&](std::uint32_t attribute) {
            const auto found = answers->second.find(attribute);
            return found == answers->second.end() ? tAnswer{1, "not asked"} : found->second;
        };
        devices[handle] = {answer(kQorManAttrModelName).second, answer(kQorManAttrDeviceCategory),
                           answer(kQorManAttrDsPortCount)};
    }
    return devices;
}

// The manager lists devices in ascending handle order, which for the shipped models is the
// order in which discovery finds the instances of one model.
tInstances pciInstancesOf(const tDevices& devices) {
    const std::set<std::string> models = pciModels();
    tInstances instances;
    for (const auto& [handle, device] : devices)
        if (models.count(device.model) != 0)
            instances.emplace_back(std::to_string(handle), device.model);
    return instances;
}

tDevices othersOf(const tDevices& devices) {
    const std::set<std::string> models = pciModels();
    tDevices others;
    for (const auto& [handle, device] : devices)
        if (models.count(device.model) == 0) others[handle] = device;
    return others;
}

// The outcome of opening one session: its initialize, its devices and the lock meanwhile.
::testing::AssertionResult managerOutcome(eOutcome outcome, const sBridgeCall& call,
                                          std::int32_t code, const sTranscript& run,
                                          const sTranscript& clean) {
    if (outcome == eOutcome::kSessionFails) {
        if (run.initialize != code || run.handlesStatus)
            return ::testing::AssertionFailure()
                   << "initialize " << run.initialize.value_or(0) << ", expected " << code;
        return locksFree(run, {"initialize"});
    }
    if (run.initialize != kQorManSuccess || run.handlesStatus != kQorManSuccess)
        return ::testing::AssertionFailure() << "initialize " << run.initialize.value_or(1)
                                             << ", handles " << run.handlesStatus.value_or(1);
    const ::testing::AssertionResult locks = locksFree(run, {"initialize", "queries"});
    if (!locks) return locks;
    const tDevices devices = devicesOf(run);
    const tDevices before = devicesOf(clean);
    for (const auto& [handle, device] : devices) {
        const auto found = before.find(handle);
        if (found == before.end() || !(found->second == device))
            return ::testing::AssertionFailure()
                   << "device " << handle << " (" << device.model << ") unlike the clean run";
    }
    switch (outcome) {
    case eOutcome::kPluginSkipped:
        if (!pciInstancesOf(devices).empty() || othersOf(devices) != othersOf(before))
            return ::testing::AssertionFailure() << "not exactly the PCI plug-in's devices gone";
        return ::testing::AssertionSuccess();
    case eOutcome::kModelCut:
        if (othersOf(devices) != othersOf(before))
            return ::testing::AssertionFailure() << "the other plug-in's devices changed";
        return oneModelCut(call, pciInstancesOf(devices), pciInstancesOf(before));
    case eOutcome::kOneDeviceLost:
        if (devices.size() + 1 != before.size())
            return ::testing::AssertionFailure()
                   << devices.size() << " of " << before.size() << " devices left";
        return ::testing::AssertionSuccess();
    case eOutcome::kUnchanged:
        if (run.handles != clean.handles || run.attributes != clean.attributes)
            return ::testing::AssertionFailure() << "the devices differ from the clean run";
        return ::testing::AssertionSuccess();
    case eOutcome::kMaximumUnknown:
        if (run.handles == clean.handles && devices == before) return ::testing::AssertionSuccess();
        if (call.attribute == std::uint32_t{kZuPciBrdAttrMaxLinkWidth} &&
            othersOf(devices) == othersOf(before))
            return oneModelCut(call, pciInstancesOf(devices), pciInstancesOf(before));
        return ::testing::AssertionFailure() << "not the clean run's devices and ports";
    case eOutcome::kSessionFails: break;
    }
    return ::testing::AssertionFailure() << "no outcome";
}

::testing::AssertionResult pluginOutcome(eOutcome outcome, const sBridgeCall& call,
                                         std::int32_t code, const sTranscript& run,
                                         const sTranscript& clean) {
    const ::testing::AssertionResult locks = locksFree(run, {"initialize", "finalize"});
    if (!locks) return locks;
    if (outcome == eOutcome::kPluginSkipped) {
        if (run.initialize != code || run.countStatus != kQorManErrSoftwareFault ||
            !run.devices.empty())
            return ::testing::AssertionFailure() << "initialize " << run.initialize.value_or(0)
                                                 << ", expected " << code << " and no device table";
        return ::testing::AssertionSuccess();
    }
    if (run.initialize != kQorManSuccess || run.countStatus != kQorManSuccess)
        return ::testing::AssertionFailure() << "initialize " << run.initialize.value_or(1)
                                             << ", count " << run.countStatus.value_or(1);
    if (outcome == eOutcome::kUnchanged || outcome == eOutcome::kMaximumUnknown) {
        if (run.devices != clean.devices)
            return ::testing::AssertionFailure() << "the devices differ from the clean run";
        return ::testing::AssertionSuccess();
    }
    if (outcome != eOutcome::kModelCut)
        return ::testing::AssertionFailure() << "a call that only the manager makes";
    // "BB:DD.F TERMINALNAME MODEL": the model is what follows the second blank.
    const auto instances = [](const std::vector<std::string>& devices) {
        tInstances all;
        for (const std::string& device : devices) {
            const std::size_t model = device.find(' ', device.find(' ') + 1);
            all.emplace_back(device, model == std::string::npos ? "" : device.substr(model + 1));
        }
        return all;
    };
    return oneModelCut(call, instances(run.devices), instances(clean.devices));
}

// A session that opened closes with 0 and the lock free; at the end no manager is left.
::testing::AssertionResult closedCleanly(const sTranscript& run) {
    if (run.initialize.value_or(-1) >= 0) {
        if (run.finalize != kQorManSuccess)
            return ::testing::AssertionFailure() << "finalize " << run.finalize.value_or(1);
        const ::testing::AssertionResult locks = locksFree(run, {"finalize"});
        if (!locks) return locks;
    }
    if (run.after && run.after != kQorManErrSoftwareFault)
        return ::testing::AssertionFailure() << "a manager left: " << *run.after;
    return ::testing::AssertionSuccess();
}

// The names that a device asks of its plug-ins when it is queried, not when it was built.
const std::set<std::uint32_t> kLiveNames = {kQorManAttrDeviceName, kQorManAttrTerminalDeviceName,
                                            kQorManAttrUpstreamDeviceName};

std::string hexText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// What becomes of the first session's answers when the second one's enumeration is made: they
// stay, but for the names asked at query time, which fail with kQorManErrInvalidParam for a device
// that the new enumeration lacks, and for every device when the enumeration failed at its start.
enum class eAgain { kSame, kLiveMayFail, kLiveFail };

::testing::AssertionResult readAgain(const sTranscript& again, const sTranscript& first,
                                     eAgain expected) {
    for (const auto& [handle, answers] : first.attributes) {
        const auto read = again.attributes.find(handle);
        if (read == again.attributes.end())
            return ::testing::AssertionFailure() << "device " << handle << " not read again";
        for (const auto& [attribute, answer] : answers) {
            const auto now = read->second.find(attribute);
            if (now == read->second.end())
                return ::testing::AssertionFailure() << "device " << handle << " not all read";
            const bool live = kLiveNames.count(attribute) != 0 && expected != eAgain::kSame;
            const bool failed = now->second.first == kQorManErrInvalidParam;
            const bool mustFail = live && expected == eAgain::kLiveFail && answer.first == 0;
            if (mustFail ? failed : now->second == answer || (live && failed)) continue;
            return ::testing::AssertionFailure()
                   << "device " << handle << " attribute " << hexText(attribute) << ": "
                   << now->second.first << " " << now->second.second << " after " << answer.first
                   << " " << answer.second;
        }
    }
    return locksFree(again, {"queries"});
}

bool sameSession(const sTranscript& one, const sTranscript& other) {
    return one.initialize == other.initialize && one.handles == other.handles &&
           one.attributes == other.attributes;
}

class BridgeCallFaults : public ::testing::TestWithParam<std::int32_t> {};

// The demo machine: two host cards, an ExpressCard and a switch box, with devices of the
// built-in plug-in behind them, found through ports, maps and buses.
TEST_P(BridgeCallFaults, ThroughTheManagerGiveTheOutcomeOfTheFailingCall) {
    const std::int32_t code = GetParam();
    const cFaultSandbox sandbox(ZUQOR_EXAMPLE_DEMO "/demo.json", ZUQOR_EXAMPLE_MODELS);
    sweep(sandbox, eDriver::kManager, code,
          [&](const sRun& run, const sBridgeCall* call, const sRun& clean) {
              if (call == nullptr) {
                  const tDevices devices = devicesOf(clean.transcript);
                  ASSERT_TRUE(locksFree(clean.transcript, {"initialize", "queries"}));
                  ASSERT_TRUE(closedCleanly(clean.transcript));
                  ASSERT_FALSE(pciInstancesOf(devices).empty()) << "no device of the PCI plug-in";
                  ASSERT_FALSE(othersOf(devices).empty()) << "no device of the built-in plug-in";
                  return;
              }
              const std::optional<eOutcome> outcome = expectedOutcome(*call, code);
              ASSERT_TRUE(outcome) << "a call from an unexpected caller";
              EXPECT_TRUE(managerOutcome(*outcome, *call, code, run.transcript, clean.transcript));
              EXPECT_TRUE(closedCleanly(run.transcript));
          });
}

// A host card and a switch box found through their bridges, and a link adapter found among the
// kernel driver's devices, which the manager would leave out (it has neither ports nor an
// upstream port), so the plug-in's own functions are asked.
TEST_P(BridgeCallFaults, ThroughThePluginGiveTheOutcomeOfTheFailingCall) {
    const std::int32_t code = GetParam();
    const cFaultSandbox sandbox(
        std::string(ZUQOR_EXAMPLE_TOPOLOGIES) + "/hostCardAndSwitchBox.json", ZUQOR_EXAMPLE_MODELS);
    sweep(sandbox, eDriver::kPlugin, code,
          [&](const sRun& run, const sBridgeCall* call, const sRun& clean) {
              if (call == nullptr) {
                  ASSERT_TRUE(locksFree(clean.transcript, {"initialize", "finalize"}));
                  const auto& devices = clean.transcript.devices;
                  ASSERT_TRUE(std::any_of(devices.begin(), devices.end(),
                                          [](const auto& device) {
                                              return device.find("QOR Link Adapter A1") !=
                                                     std::string::npos;
                                          }))
                      << "the link adapter is not found: " << clean.program.out;
                  return;
              }
              const std::optional<eOutcome> outcome = expectedOutcome(*call, code);
              ASSERT_TRUE(outcome) << "a call from an unexpected caller";
              EXPECT_TRUE(pluginOutcome(*outcome, *call, code, run.transcript, clean.transcript));
          });
}

// Two sessions on the demo machine, the second opened while the first is open, so that the
// plug-in manager closes and opens its bridge session and finalizes and initializes every
// plug-in again: a failure while the first opens leaves the second as in the clean run; a failure
// while the second opens leaves the first as it was, but for its names asked at query time.
TEST_P(BridgeCallFaults, InASecondSessionGiveTheOutcomeOfTheFailingCall) {
    const std::int32_t code = GetParam();
    const cFaultSandbox sandbox(ZUQOR_EXAMPLE_DEMO "/demo.json", ZUQOR_EXAMPLE_MODELS);
    enum { kFirst = 1, kSecond, kAgain, kCloseSecond, kCloseFirst, kParts };
    std::uint64_t secondStarts = 0;
    sweep(sandbox, eDriver::kManagerTwice, code,
          [&](const sRun& run, const sBridgeCall* call, const sRun& clean) {
              ASSERT_EQ(run.parts.size(), std::size_t{kParts}) << run.program.out;
              const sTranscript& first = run.parts[kFirst];
              const sTranscript& second = run.parts[kSecond];
              const sTranscript& cleanFirst = clean.parts[kFirst];
              const sTranscript& cleanSecond = clean.parts[kSecond];
              EXPECT_TRUE(closedCleanly(run.parts[kCloseSecond]));
              EXPECT_TRUE(closedCleanly(run.parts[kCloseFirst]));
              if (call == nullptr) {
                  // The second session's enumeration begins where the manager closes its bridge
                  // session.
                  for (const sBridgeCall& made : clean.calls)
                      if (secondStarts == 0 && made.caller == kManager &&
                          made.function == "CloseSession")
                          secondStarts = made.number;
                  ASSERT_NE(secondStarts, 0u);
                  ASSERT_EQ(cleanFirst.initialize, kQorManSuccess);
                  ASSERT_TRUE(sameSession(cleanSecond, cleanFirst));
                  ASSERT_TRUE(readAgain(run.parts[kAgain], cleanFirst, eAgain::kSame));
                  return;
              }
              const std::optional<eOutcome> outcome = expectedOutcome(*call, code);
              ASSERT_TRUE(outcome) << "a call from an unexpected caller";
              if (call->number < secondStarts) {
                  EXPECT_TRUE(managerOutcome(*outcome, *call, code, first, cleanFirst));
                  EXPECT_TRUE(sameSession(second, cleanSecond)) << "the second did not recover";
                  EXPECT_TRUE(readAgain(run.parts[kAgain], first, eAgain::kSame));
              } else {
                  EXPECT_TRUE(sameSession(first, cleanFirst));
                  EXPECT_TRUE(managerOutcome(*outcome, *call, code, second, cleanSecond));
                  const bool unchanged =
                      *outcome == eOutcome::kMaximumUnknown && sameSession(second, cleanSecond);
                  const eAgain again = *outcome == eOutcome::kSessionFails ? eAgain::kLiveFail
                                       : *outcome == eOutcome::kUnchanged ||
                                               *outcome == eOutcome::kOneDeviceLost || unchanged
                                           ? eAgain::kSame
                                           : eAgain::kLiveMayFail;
                  EXPECT_TRUE(readAgain(run.parts[kAgain], first, again));
              }
          });
}

// A few of the runs above under memcheck: the clean one and the first failure of each kind of
// call, each without memory errors or memory definitely lost.
TEST(BridgeCallFaultsUnderMemcheck, LeaveNoMemoryErrorAndNoLeak) {
#ifdef ZUQOR_FAULTS_SANITIZED
    GTEST_SKIP() << "a sanitizer build: the sanitizers watch the runs of the sweeps";
#endif
    const cFaultSandbox sandbox(ZUQOR_EXAMPLE_DEMO "/demo.json", ZUQOR_EXAMPLE_MODELS);
    if (zuqorTest::runProgram({"valgrind", "--version"}, sandbox.root()).exitStatus != 0)
        GTEST_SKIP() << "no valgrind";
    const std::vector<std::string> memcheck = {"valgrind",
                                               "--quiet",
                                               "--error-exitcode=99",
                                               "--leak-check=full",
                                               "--errors-for-leak-kinds=definite",
                                               "--show-leak-kinds=definite",
                                               "--suppressions=" ZUQOR_VALGRIND_SUPPRESSIONS};
    const sRun clean = sandbox.run("", eDriver::kManager, memcheck);
    ASSERT_EQ(clean.program.exitStatus, 0) << clean.program.err;
    const std::string names = sandbox.namesFile();

    std::set<std::string> kinds;
    for (const sBridgeCall& call : clean.calls) {
        const std::optional<eOutcome> outcome = expectedOutcome(call, kZuPciBrdErrTreeUnreadable);
        ASSERT_TRUE(outcome) << describe(call);
        if (!kinds.insert(call.caller + " " + std::to_string(static_cast<int>(*outcome))).second)
            continue;
        SCOPED_TRACE(describe(call));
        sandbox.writeNamesFile(names);
        const sRun faulty =
            sandbox.run(planFor(call, kZuPciBrdErrTreeUnreadable), eDriver::kManager, memcheck);
        EXPECT_EQ(faulty.program.exitStatus, 0) << faulty.program.err;
        EXPECT_TRUE(managerOutcome(*outcome, call, kZuPciBrdErrTreeUnreadable, faulty.transcript,
                                   clean.transcript));
        EXPECT_TRUE(closedCleanly(faulty.transcript));
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, BridgeCallFaults,
                         ::testing::Values(kZuPciBrdErrInvalidHandle, kZuPciBrdErrNullArgument,
                                           kZuPciBrdErrBufferTooSmall, kZuPciBrdErrNotFound,
                                           kZuPciBrdErrUnknownAttribute,
                                           kZuPciBrdErrTreeUnreadable),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                             return "code" + std::to_string(-info.param);
                         });

}  // namespace
}  // namespace faultTest
