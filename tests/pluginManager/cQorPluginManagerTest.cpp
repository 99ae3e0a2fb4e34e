/*
 * Drives the plug-in manager with fake plug-ins, a fake finder and a fake bridge wrapper that
 * write their calls into one shared log. A test adds plug-ins, lets the fixture build the manager
 * from them, calls refresh() to map device addresses to plug-in and index, and then queries by
 * address. Results are checked along with the log, which shows what was asked, in which order, and
 * what was left alone. The later fixtures build on the first one and add a device below a bridge,
 * then a port of that device.
 */
#include "cQorPluginManager.h"
#include "error/zuerrException.h"
#include "fakePciBrdWrapper.h"
#include "fakeQorPlugin.h"
#include "fakeQorPluginFinder.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace pluginManagerTest;
using ZUQOR_NAMESPACE::cQorPluginManager;
using ZUQOR_NAMESPACE::sDownstreamPortInfo;
using ZUQOR_NAMESPACE::sQorDeviceAddress;

namespace {

using tStrings = std::vector<std::string>;

// The code of the zuerr::Exception that `call` throws; 0 when it throws none.
std::int32_t codeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ZUQOR_NAMESPACE::zuerr::Exception& failure) {
        return failure.code();
    }
    return 0;
}

sQorDeviceAddress at(std::uint8_t bus, std::uint8_t device, std::uint8_t function) {
    return {bus, device, function};
}

std::string text(const sQorDeviceAddress& address) {
    return std::to_string(address.bus) + "." + std::to_string(address.device) + "." +
           std::to_string(address.function);
}

class PluginManager : public ::testing::Test {
protected:
    // The reference stays good when more plug-ins are added, since the vector moves the shared
    // pointers and not the plug-ins. Tests use it to change answers while the manager is already
    // running.
    cFakePlugin& addPlugin(const std::string& name) {
        mPlugins.push_back(std::make_shared<cFakePlugin>(name, mLog));
        return *mPlugins.back();
    }
    // A device whose model name is the plug-in's name and the device's index.
    void addNamedDevice(cFakePlugin& plugin, std::int32_t bus, std::int32_t device,
                        std::int32_t function) {
        // The index counts the devices of this plug-in from 0, so the second device of plug-in A
        // answers with the name A1. A test can then read from a model name who reported the
        // address.
        const std::uint32_t index = plugin.addDevice(bus, device, function);
        plugin.answer(index, kQorPluginAttrModelName,
                      sAnswer::value(plugin.getName() + std::to_string(index)));
    }
    // Made on first use from the plug-ins added so far.
    cQorPluginManager& manager() {
        if (!mManager) {
            // The list is copied here, so a plug-in added after the first call does not reach this
            // manager.
            cFakeQorPluginFinder::tPlugins handed(mPlugins.begin(), mPlugins.end());
            mManager = std::make_unique<cQorPluginManager>(
                std::make_shared<cFakeQorPluginFinder>(std::move(handed), mLog), mBridges);
        }
        return *mManager;
    }
    tStrings listed() {
        tStrings result;
        for (const auto& address : manager().listDeviceAddresses()) result.push_back(text(address));
        return result;
    }
    tStrings bridgeCalls() const {
        tStrings result;
        for (const std::string& entry : mLog->entries())
            if (entry.compare(0, 8, "bridges.") == 0) result.push_back(entry);
        return result;
    }

    std::shared_ptr<cCallLog> mLog = std::make_shared<cCallLog>();
    // Takes the log on construction, so the log has to be declared before it.
    std::shared_ptr<cFakePciBrdWrapper> mBridges = std::make_shared<cFakePciBrdWrapper>(mLog);
    std::vector<std::shared_ptr<cFakePlugin>> mPlugins;
    std::unique_ptr<cQorPluginManager> mManager;
};

// ---- enumeration ----

TEST_F(PluginManager, FirstPluginAndLowestIndexKeepAnAddress) {
    cFakePlugin& first = addPlugin("A");
    addNamedDevice(first, 2, 0, 0);
    addNamedDevice(first, 1, 0, 0);
    addNamedDevice(first, 2, 0, 0);
    cFakePlugin& second = addPlugin("B");
    addNamedDevice(second, 1, 0, 0);
    addNamedDevice(second, 3, 0, 0);

    manager().refresh();
    EXPECT_EQ(listed(), (tStrings{"1.0.0", "2.0.0", "3.0.0"}));
    EXPECT_EQ(manager().getModelName(at(1, 0, 0)), "A1");
    EXPECT_EQ(manager().getModelName(at(2, 0, 0)), "A0");
    EXPECT_EQ(manager().getModelName(at(3, 0, 0)), "B1");
}

// One missing number turns the whole address into 255.255.255. That happens to both devices of A
// and to the first of B, and as they now share an address A0 keeps it.
TEST_F(PluginManager, AddressWithANumberMissingIsFiledUnder255) {
    cFakePlugin& first = addPlugin("A");
    addNamedDevice(first, 4, 0, -1);
    addNamedDevice(first, -1, 2, 0);
    cFakePlugin& second = addPlugin("B");
    addNamedDevice(second, 5, -1, 0);
    // Only the low byte of each number counts.
    addNamedDevice(second, 0x105, 0x21, 0x10A);

    manager().refresh();
    EXPECT_EQ(listed(), (tStrings{"5.33.10", "255.255.255"}));
    EXPECT_EQ(manager().getModelName(at(255, 255, 255)), "A0");
    EXPECT_EQ(manager().getModelName(at(5, 33, 10)), "B1");
}

// A failure costs as little as possible: a plug-in that cannot start or count loses its own
// devices, and a device whose address cannot be read is dropped alone. Of C's three devices the
// middle one, 4.0.0, survives.
TEST_F(PluginManager, FailingPluginsAndDevicesAreLeftOut) {
    cFakePlugin& initializeFails = addPlugin("A");
    initializeFails.addDevice(1, 0, 0);
    initializeFails.failOn("initialize", kQorManErrSoftwareFault);
    cFakePlugin& countFails = addPlugin("B");
    countFails.addDevice(2, 0, 0);
    countFails.failOn("getDeviceCount", kForeignFailure);
    cFakePlugin& devicesFail = addPlugin("C");
    devicesFail.addDevice(3, 0, 0);
    devicesFail.answer(0, kQorPluginAttrPciBusNumber, sAnswer::failure(kQorManErrInvalidParam));
    devicesFail.addDevice(4, 0, 0);
    devicesFail.addDevice(5, 0, 0);
    devicesFail.answer(2, kQorPluginAttrPciFunctionNumber, sAnswer::failure(kForeignFailure));
    cFakePlugin& finalizeFails = addPlugin("D");
    finalizeFails.addDevice(6, 0, 0);
    addPlugin("E").addDevice(7, 0, 0);

    manager().refresh();
    EXPECT_EQ(listed(), (tStrings{"4.0.0", "6.0.0", "7.0.0"}));

    // A plug-in that failed is asked again; one whose finalize fails is not initialised.
    initializeFails.failOn("initialize", 0);
    // D was running after the first refresh, so this one has to finalize it before a new start. As
    // that fails, D is left out and 6.0.0 disappears, while A comes back with 1.0.0.
    finalizeFails.failOn("finalize", kQorManErrSoftwareFault);
    mLog->clear();
    manager().refresh();
    EXPECT_EQ(listed(), (tStrings{"1.0.0", "4.0.0", "7.0.0"}));
    EXPECT_TRUE(mLog->contains("D.finalize"));
    EXPECT_FALSE(mLog->contains("D.initialize"));
}

TEST_F(PluginManager, RefreshReopensTheBridgeSessionAndRestartsEveryPlugin) {
    addPlugin("A").addDevice(1, 0, 0);
    cFakePlugin& second = addPlugin("B");
    second.addDevice(2, 0, 0);

    // Construction just runs the finder. Neither the bridge session nor a plug-in is started
    // before the first refresh.
    manager();
    EXPECT_EQ(mLog->entries(), (tStrings{"finder.findPlugins"}));

    mLog->clear();
    manager().refresh();
    // On the first refresh there is nothing to close or finalize. Each plug-in is started, counted
    // and read completely before the next one is touched, with three number reads for each device.
    EXPECT_EQ(
        mLog->entries(),
        (tStrings{"bridges.OpenSession 0", "A.initialize", "A.getDeviceCount", "A.I32 0 0x01000200",
                  "A.I32 0 0x01000300", "A.I32 0 0x01000400", "B.initialize", "B.getDeviceCount",
                  "B.I32 0 0x01000200", "B.I32 0 0x01000300", "B.I32 0 0x01000400"}));

    // The map is built anew: B's device has moved.
    second.answer(0, kQorPluginAttrPciBusNumber, sAnswer::value(9));
    mLog->clear();
    manager().refresh();
    // On a later refresh the bridge session is reopened before the plug-ins restart, and A is
    // finalized and running again before B is finalized.
    EXPECT_EQ(mLog->lifecycle(), (tStrings{"bridges.CloseSession", "bridges.OpenSession 0",
                                           "A.finalize", "A.initialize", "A.getDeviceCount",
                                           "B.finalize", "B.initialize", "B.getDeviceCount"}));
    EXPECT_EQ(listed(), (tStrings{"1.0.0", "9.0.0"}));
}

// The session is opened before the plug-ins are touched, so a failure there leaves them running
// but the address map empty. Queries then find no device until a refresh succeeds.
TEST_F(PluginManager, BridgeSessionThatCannotBeOpenedFailsRefreshWithNoDevices) {
    addNamedDevice(addPlugin("A"), 1, 0, 0);
    manager().refresh();
    ASSERT_EQ(listed(), (tStrings{"1.0.0"}));

    mBridges->failOpenSession(kZuPciBrdErrTreeUnreadable);
    mLog->clear();
    EXPECT_EQ(codeOf([&] { manager().refresh(); }), kZuPciBrdErrTreeUnreadable);
    EXPECT_EQ(mLog->entries(), (tStrings{"bridges.CloseSession", "bridges.OpenSession 0"}));
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(codeOf([&] { manager().getModelName(at(1, 0, 0)); }), kQorManErrInvalidParam);

    mBridges->failOpenSession(0);
    mLog->clear();
    manager().refresh();
    // The session is closed although the last attempt to open it failed, and A is finalized
    // because it has been running since the first refresh.
    EXPECT_EQ(mLog->lifecycle(), (tStrings{"bridges.CloseSession", "bridges.OpenSession 0",
                                           "A.finalize", "A.initialize", "A.getDeviceCount"}));
    EXPECT_EQ(manager().getModelName(at(1, 0, 0)), "A0");
}

// Unlike a failure after a good refresh, a failed first one leaves no trace: the next refresh
// neither closes a session nor finalizes a plug-in that was not initialized.
TEST_F(PluginManager, FailedFirstRefreshLeavesThePluginsUnstarted) {
    addPlugin("A").addDevice(1, 0, 0);
    mBridges->failOpenSession(kZuPciBrdErrTreeUnreadable);
    EXPECT_EQ(codeOf([&] { manager().refresh(); }), kZuPciBrdErrTreeUnreadable);

    // The next refresh is still the first one: nothing to close or finalise.
    mBridges->failOpenSession(0);
    mLog->clear();
    manager().refresh();
    EXPECT_EQ(mLog->lifecycle(),
              (tStrings{"bridges.OpenSession 0", "A.initialize", "A.getDeviceCount"}));
}

TEST_F(PluginManager, DestructionReleasesPluginsInOrderThenFinderThenBridges) {
    addPlugin("A").addDevice(1, 0, 0);
    addPlugin("B").addDevice(2, 0, 0);
    addPlugin("C");
    manager().refresh();
    // The test gives up its own references, so that the manager's destruction releases the last
    // ones and the log shows the real order.
    mPlugins.clear();
    mBridges.reset();
    mLog->clear();

    mManager.reset();
    // The list is complete: destruction does not finalize the plug-ins or close the session by a
    // logged call. The bridges go last, after everything that was released before them.
    EXPECT_EQ(mLog->entries(), (tStrings{"A.destroyed", "B.destroyed", "C.destroyed",
                                         "finder.destroyed", "bridges.destroyed"}));
}

TEST_F(PluginManager, FinderFailureFailsConstruction) {
    // A weak pointer, so that watching the wrapper does not keep it alive.
    const std::weak_ptr<cFakePciBrdWrapper> bridges = mBridges;
    const std::int32_t code = codeOf([&] {
        cQorPluginManager manager(std::make_shared<cFakeQorPluginFinder>(
                                      cFakeQorPluginFinder::tPlugins{}, mLog, kGlobErrFailed),
                                  mBridges);
    });
    EXPECT_EQ(code, kGlobErrFailed);
    EXPECT_TRUE(mLog->contains("finder.destroyed"));
    // Once the test's own reference is gone the wrapper must be gone too, which shows that the
    // failed construction kept none.
    mBridges.reset();
    EXPECT_TRUE(bridges.expired());
}

// Every call into a plug-in or into the bridge wrapper is made under the manager's mutex.
TEST_F(PluginManager, PluginAndBridgeCallsNeverOverlap) {
    sOverlapCounter counter;
    mBridges->watchOverlaps(&counter);
    // Bridge 7 leads to bus 5, where the device sits, and bridge 8 leads from bus 5 to bus 6. With
    // these the upstream and port queries below go through the plug-in and the bridge wrapper, so
    // both kinds of call can collide.
    mBridges->addBridge(7, {"MR00:E0", 0, 0x1C, 0, 5});
    mBridges->addBridge(8, {"MR00:00,E0", 5, 0, 0, 6});
    mBridges->setParentOfBus(5, 7);
    cFakePlugin& plugin = addPlugin("A");
    plugin.watchOverlaps(&counter);
    plugin.addDevice(5, 0, 0);
    plugin.answer(0, kQorPluginAttrModelName, sAnswer::value("Box"));
    plugin.answer(0, kQorPluginAttrUpstreamBusNumber, sAnswer::untouched());
    plugin.answer(0, kQorPluginAttrUpstreamMap, sAnswer::value("-"));
    plugin.answer(0, kQorPluginAttrDsPortVisibleName, sAnswer::value("1"));
    plugin.answer(0, kQorPluginAttrDsPortLinkWidth, sAnswer::value(4));
    plugin.answer(0, kQorPluginAttrDsPortLinkParam, sAnswer::value(3));
    plugin.answer(0, kQorPluginAttrDsPortSlotPath, sAnswer::value("MR00:00,E0"));
    // Also creates the manager on this thread. The fixture makes it on first use without a lock,
    // so the threads must find it ready.
    manager().refresh();

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The number t is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < 50; ++i) {
                    // The first thread refreshes five times, at i = 0, 10, 20, 30 and 40, while
                    // the others query. A query that saw the map half rebuilt would not find 5.0.0
                    // and would raise.
                    if (t == 0 && i % 10 == 0) manager().refresh();
                    manager().getModelName(at(5, 0, 0));
                    manager().getUpstreamBus(at(5, 0, 0));
                    manager().getDsPortInfo(at(5, 0, 0), 0);
                }
            } catch (...) {
                // An exception that left the thread function would end the whole program, so it is
                // counted and checked after the join.
                ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(counter.overlaps.load(), 0);
}

// ---- per-device queries ----

TEST_F(PluginManager, QueriesOfAnUnknownAddressRaiseInvalidParam) {
    cFakePlugin& plugin = addPlugin("A");
    plugin.addDevice(1, 0, 0);
    using tQuery = std::function<void(cQorPluginManager&, const sQorDeviceAddress&)>;
    const std::vector<std::pair<const char*, tQuery>> queries = {
        {"model name", [](auto& m, auto& a) { m.getModelName(a); }},
        {"category", [](auto& m, auto& a) { m.getCategory(a); }},
        {"terminal name", [](auto& m, auto& a) { m.getTerminalDeviceName(a); }},
        {"link width per label", [](auto& m, auto& a) { m.getLinkWidthPerLabel(a); }},
        {"value 09", [](auto& m, auto& a) { m.getValue09(a); }},
        {"value 0A", [](auto& m, auto& a) { m.getValue0A(a); }},
        {"port count", [](auto& m, auto& a) { m.getDsPortCount(a); }},
        {"upstream bus", [](auto& m, auto& a) { m.getUpstreamBus(a); }},
        {"port info", [](auto& m, auto& a) { m.getDsPortInfo(a, 0); }},
    };
    // Before the first refresh the map is empty, so even the address of an existing device is
    // unknown.
    for (const auto& query : queries) {
        EXPECT_EQ(codeOf([&] { query.second(manager(), at(1, 0, 0)); }), kQorManErrInvalidParam)
            << query.first << " before the first refresh";
    }
    manager().refresh();
    mLog->clear();
    for (const auto& query : queries) {
        // Differs from the known device in the function number alone, so all three numbers must
        // take part in the lookup.
        EXPECT_EQ(codeOf([&] { query.second(manager(), at(1, 0, 1)); }), kQorManErrInvalidParam)
            << query.first;
    }
    // The address is looked up first, so an unknown one costs no call to a plug-in or to the
    // bridges.
    EXPECT_TRUE(mLog->entries().empty());
}

TEST_F(PluginManager, QueriesAskTheReportingPluginWithItsIndex) {
    addPlugin("A").addDevice(1, 0, 0);
    cFakePlugin& plugin = addPlugin("B");
    plugin.addDevice(2, 0, 0);
    plugin.addDevice(3, 0, 0);
    // The answers are given for index 1 of B alone. A query sent to A, or to B with index 0, would
    // not get these values.
    plugin.answer(1, kQorPluginAttrModelName, sAnswer::value("Box"));
    plugin.answer(1, kQorPluginAttrDeviceCategory, sAnswer::value(3));
    plugin.answer(1, kQorPluginAttrTerminalDeviceName, sAnswer::value("T7"));
    plugin.answer(1, kQorPluginAttrLinkWidthPerLabel, sAnswer::value(4));
    plugin.answer(1, kQorPluginAttrDeviceValue09, sAnswer::value(9));
    plugin.answer(1, kQorPluginAttrDeviceValue0A, sAnswer::value(10));
    plugin.answer(1, kQorPluginAttrDsPortCount, sAnswer::value(2));
    manager().refresh();

    const sQorDeviceAddress device = at(3, 0, 0);
    EXPECT_EQ(manager().getModelName(device), "Box");
    EXPECT_EQ(manager().getCategory(device), 3);
    EXPECT_EQ(manager().getTerminalDeviceName(device), "T7");
    EXPECT_EQ(manager().getLinkWidthPerLabel(device), 4);
    EXPECT_EQ(manager().getValue09(device), 9);
    EXPECT_EQ(manager().getValue0A(device), 10);
    EXPECT_EQ(manager().getDsPortCount(device), 2);
}

// A plug-in may report success without writing its output. The caller then sees the value the
// manager put there before the call: an underscore for texts, 0 for category and port count, -1
// for the optional numbers.
TEST_F(PluginManager, UntouchedOutputsKeepTheirInitialValues) {
    cFakePlugin& plugin = addPlugin("A");
    plugin.addDevice(1, 0, 0);
    for (std::uint32_t attribute :
         {kQorPluginAttrModelName, kQorPluginAttrDeviceCategory, kQorPluginAttrTerminalDeviceName,
          kQorPluginAttrLinkWidthPerLabel, kQorPluginAttrDeviceValue09, kQorPluginAttrDeviceValue0A,
          kQorPluginAttrDsPortCount}) {
        plugin.answer(0, attribute, sAnswer::untouched());
    }
    manager().refresh();

    const sQorDeviceAddress device = at(1, 0, 0);
    EXPECT_EQ(manager().getModelName(device), "_");
    EXPECT_EQ(manager().getCategory(device), 0);
    EXPECT_EQ(manager().getTerminalDeviceName(device), "_");
    EXPECT_EQ(manager().getLinkWidthPerLabel(device), -1);
    EXPECT_EQ(manager().getValue09(device), -1);
    EXPECT_EQ(manager().getValue0A(device), -1);
    EXPECT_EQ(manager().getDsPortCount(device), 0);
}

TEST_F(PluginManager, OnlyTheOptionalNumbersReadInvalidParamAsNotAvailable) {
    cFakePlugin& plugin = addPlugin("A");
    plugin.addDevice(1, 0, 0);
    manager().refresh();
    const sQorDeviceAddress device = at(1, 0, 0);
    struct sCase {
        const char* name;
        std::uint32_t attribute;
        std::function<std::int32_t()> read;
        // True when an invalid-parameter failure is read as -1, meaning not available; false when
        // it reaches the caller as an exception.
        bool optional;
    };
    const sCase cases[] = {
        {"link width per label", kQorPluginAttrLinkWidthPerLabel,
         [&] { return manager().getLinkWidthPerLabel(device); }, true},
        {"value 09", kQorPluginAttrDeviceValue09, [&] { return manager().getValue09(device); },
         true},
        {"value 0A", kQorPluginAttrDeviceValue0A, [&] { return manager().getValue0A(device); },
         true},
        {"category", kQorPluginAttrDeviceCategory, [&] { return manager().getCategory(device); },
         false},
        {"port count", kQorPluginAttrDsPortCount, [&] { return manager().getDsPortCount(device); },
         false},
    };
    for (const sCase& c : cases) {
        plugin.answer(0, c.attribute, sAnswer::failure(kQorManErrInvalidParam));
        if (c.optional) {
            EXPECT_EQ(c.read(), -1) << c.name;
        } else {
            EXPECT_EQ(codeOf([&] { c.read(); }), kQorManErrInvalidParam) << c.name;
        }
        // Even for an optional number just the invalid-parameter code is softened; a software
        // fault reaches the caller in every row.
        plugin.answer(0, c.attribute, sAnswer::failure(kQorManErrSoftwareFault));
        EXPECT_EQ(codeOf([&] { c.read(); }), kQorManErrSoftwareFault) << c.name;
    }

    plugin.answer(0, kQorPluginAttrTerminalDeviceName,
                  sAnswer::failure(kQorPluginErrTerminalWithoutName));
    EXPECT_EQ(codeOf([&] { manager().getTerminalDeviceName(device); }),
              kQorPluginErrTerminalWithoutName);
    plugin.answer(0, kQorPluginAttrModelName, sAnswer::failure(kQorManErrInvalidParam));
    EXPECT_EQ(codeOf([&] { manager().getModelName(device); }), kQorManErrInvalidParam);
}

// ---- bus numbers through the bridge library ----

// A device at 5.2.1 (own step 0x11) on the secondary bus of bridge 7 at MR00:08,E0.
class LocatedDevice : public PluginManager {
protected:
    // A step packs device and function into one byte, device times 8 plus function: 2.1 gives
    // 0x11. A slot path lists the steps from the device up to the root, so this device is at
    // MR00:11,08,E0. The log is cleared at the end to leave out the calls of the refresh.
    void SetUp() override {
        mBridges->addBridge(7, {"MR00:08,E0", 4, 1, 0, 5});
        mBridges->setParentOfBus(5, 7);
        mPlugin = &addPlugin("A");
        mPlugin->addDevice(5, 2, 1);
        manager().refresh();
        mLog->clear();
    }
    // Sets an answer for device index 0, the one device of this plug-in.
    void answer(std::uint32_t attribute, sAnswer answer) {
        mPlugin->answer(0, attribute, std::move(answer));
    }

    const sQorDeviceAddress mDevice = at(5, 2, 1);
    cFakePlugin* mPlugin = nullptr;
};

// A number from the plug-in is used as it is. With -1 the map text decides, read as moves from the
// device's own slot path, and the result is the bus on which the bridge found there sits. An
// underscore means no upstream bus.
TEST_F(LocatedDevice, UpstreamBusFromTheNumberOrTheMapText) {
    mBridges->addBridge(8, {"MR00:01,11,08,E0", 6, 0, 1, 9});
    mBridges->addBridge(9, {"MR00:18,08,E0", 12, 3, 0, 13});
    const tStrings resolveFirst = {"bridges.FindParentBridgeForBus 5",
                                   "bridges.GetBridgeSlotPath 7"};
    struct sCase {
        sAnswer number;
        sAnswer map;  // untouched: not answered, so asking for it fails
        std::int32_t expected;
        tStrings lookups;  // after resolveFirst, which is left out when this is empty
    };
    // In the first row the map would fail if it were read, so 12 shows that a known number is
    // enough. An empty map makes no move and gives the device's own bus 5 without a bridge call.
    // From MR00:11,08,E0, d0f0 followed by f1 ends at step 01 below the device, which is bridge 8
    // on bus 6; a dash drops the step 11 and d3f0 adds 18, which is bridge 9 on bus 12.
    const sCase cases[] = {
        {sAnswer::value(12), sAnswer::failure(kQorManErrSoftwareFault), 12, {}},
        {sAnswer::value(-1), sAnswer::value("_"), -1, {}},
        {sAnswer::untouched(), sAnswer::untouched(), -1, {}},
        {sAnswer::value(-1), sAnswer::value(""), 5, {}},
        {sAnswer::value(-1),
         sAnswer::value("d0f0,f1"),
         6,
         {"bridges.FindBridgeBySlotPath MR00:01,11,08,E0", "bridges.GetBridgeAddress 8"}},
        {sAnswer::value(-1),
         sAnswer::value("-,d3f0"),
         12,
         {"bridges.FindBridgeBySlotPath MR00:18,08,E0", "bridges.GetBridgeAddress 9"}},
    };
    for (const sCase& c : cases) {
        answer(kQorPluginAttrUpstreamBusNumber, c.number);
        answer(kQorPluginAttrUpstreamMap, c.map);
        mLog->clear();
        EXPECT_EQ(manager().getUpstreamBus(mDevice), c.expected) << c.map.text;
        tStrings expectedCalls;
        if (!c.lookups.empty()) {
            expectedCalls = resolveFirst;
            expectedCalls.insert(expectedCalls.end(), c.lookups.begin(), c.lookups.end());
        }
        // For the rows without lookups the expected list is empty, so they also prove that the
        // bridges were not asked.
        EXPECT_EQ(bridgeCalls(), expectedCalls) << c.map.text;
    }
}

TEST_F(LocatedDevice, UpstreamMapTextFailuresPropagate) {
    answer(kQorPluginAttrUpstreamBusNumber, sAnswer::value(-1));
    // A map that leads to no bridge reaches the address query with the handle -1.
    answer(kQorPluginAttrUpstreamMap, sAnswer::value("d9f0"));
    EXPECT_EQ(codeOf([&] { manager().getUpstreamBus(mDevice); }), kZuPciBrdErrInvalidHandle);
    // The first move is well formed and the second is not, so the whole text is refused with the
    // slot path syntax error.
    answer(kQorPluginAttrUpstreamMap, sAnswer::value("d1f0,x"));
    EXPECT_EQ(codeOf([&] { manager().getUpstreamBus(mDevice); }), kSlotPathErrSyntax);
    answer(kQorPluginAttrUpstreamMap, sAnswer::failure(kQorManErrInvalidParam));
    EXPECT_EQ(codeOf([&] { manager().getUpstreamBus(mDevice); }), kQorManErrInvalidParam);
}

// Port 1 of the device, so that every port attribute must carry the index.
class DevicePort : public LocatedDevice {
protected:
    // Each way to locate the port ends at a bus of its own, so the result tells which way was
    // taken: 9 through the slot path and bridge 3, 6 through the secondary bus and bridge 4, 11
    // through the map and bridge 10.
    void SetUp() override {
        LocatedDevice::SetUp();
        answer(kQorPluginAttrDsPortVisibleName + 1, sAnswer::value("2"));
        answer(kQorPluginAttrDsPortLinkWidth + 1, sAnswer::value(8));
        answer(kQorPluginAttrDsPortLinkParam + 1, sAnswer::value(3));
        mBridges->addBridge(3, {"MR00:10,E0", 0, 0x1C, 0, 9});
        mBridges->addBridge(4, {"MR00:00,10,E0", 9, 0, 0, 6});
        mBridges->setParentOfBus(6, 4);
        mBridges->addBridge(10, {"MR00:00,11,08,E0", 5, 2, 1, 11});
    }
    sDownstreamPortInfo info() { return manager().getDsPortInfo(mDevice, 1); }
};

// Compares all but the two maxima, which have a test of their own.
void expectPort(const sDownstreamPortInfo& info, const std::string& name, std::int32_t bus,
                const std::string& slotPath, std::int32_t linkWidth, std::int32_t linkParameter) {
    EXPECT_EQ(info.name, name);
    EXPECT_EQ(info.bus, bus);
    EXPECT_EQ(info.slotPath, slotPath);
    EXPECT_EQ(info.linkWidth, linkWidth);
    EXPECT_EQ(info.linkParameter, linkParameter);
}

// A slot path from the plug-in comes first. It is kept as given, and the bus is read from the
// bridge found at that path, here bridge 3 with bus 9.
TEST_F(DevicePort, FromTheSlotPath) {
    answer(kQorPluginAttrDsPortSlotPath + 1, sAnswer::value("MR00:10,E0"));
    expectPort(info(), "2", 9, "MR00:10,E0", 8, 3);
    EXPECT_EQ(bridgeCalls(), (tStrings{"bridges.FindBridgeBySlotPath MR00:10,E0",
                                       "bridges.GetAttributeU32 3 0x20000300"}));
    // Neither the bus nor the map of the port is asked for.
    EXPECT_FALSE(mLog->contains("A.I32 0 0x01000701"));
    EXPECT_FALSE(mLog->contains("A.UTF8 0 0x02000301"));
}

// A path with no valid bridge behind it is still worth reporting, so an invalid handle gives bus
// -1 and keeps the text. Other failures, and a text that is no slot path, are raised.
TEST_F(DevicePort, SlotPathWhoseBridgeIsNotValidKeepsThePathWithoutBus) {
    struct sCase {
        const char* name;
        std::string slotPath;
        std::function<void(cFakePciBrdWrapper&)> arrange;
        std::int32_t code;  // 0: the port info is read with bus -1
    };
    const sCase cases[] = {
        {"lookup fails", "MR00:10,E0",
         [](auto& b) { b.failLookup("MR00:10,E0", kZuPciBrdErrInvalidHandle); }, 0},
        {"no bridge there", "MR00:1F,E0", [](auto&) {}, 0},
        {"attribute fails", "MR00:10,E0",
         [](auto& b) { b.failAttribute(3, kZuPciBrdErrInvalidHandle); }, 0},
        {"lookup fails otherwise", "MR00:10,E0",
         [](auto& b) { b.failLookup("MR00:10,E0", kZuPciBrdErrTreeUnreadable); },
         kZuPciBrdErrTreeUnreadable},
        {"attribute fails otherwise", "MR00:10,E0",
         [](auto& b) { b.failAttribute(3, kZuPciBrdErrTreeUnreadable); },
         kZuPciBrdErrTreeUnreadable},
        {"text is no slot path", "MR00:10,ZZ", [](auto&) {}, kSlotPathErrSyntax},
    };
    for (const sCase& c : cases) {
        // Failures arranged by one row stay in the fake until cleared and would spoil the next
        // row.
        mBridges->clearFailures();
        c.arrange(*mBridges);
        answer(kQorPluginAttrDsPortSlotPath + 1, sAnswer::value(c.slotPath));
        if (c.code == 0) {
            SCOPED_TRACE(c.name);
            expectPort(info(), "2", -1, c.slotPath, 8, 3);
            // Bus -1 is the final answer here. Although the port has a slot path without a bridge,
            // the manager does not fall back to asking for the secondary bus.
            EXPECT_FALSE(mLog->contains("A.I32 0 0x01000701"));
        } else {
            EXPECT_EQ(codeOf([&] { info(); }), c.code) << c.name;
        }
    }
}

// A slot path that is refused as invalid, given as an underscore or left unwritten counts as
// absent. The bus 6 from the plug-in is then taken over, and the path is that of the bridge above
// this bus.
TEST_F(DevicePort, FromTheSecondaryBus) {
    answer(kQorPluginAttrDsPortSecondaryBus + 1, sAnswer::value(6));
    for (const sAnswer& slotPath :
         {sAnswer::failure(kQorManErrInvalidParam), sAnswer::value("_"), sAnswer::untouched()}) {
        answer(kQorPluginAttrDsPortSlotPath + 1, slotPath);
        mLog->clear();
        expectPort(info(), "2", 6, "MR00:00,10,E0", 8, 3);
        EXPECT_EQ(bridgeCalls(),
                  (tStrings{"bridges.FindParentBridgeForBus 6", "bridges.GetBridgeSlotPath 4"}));
    }
}

// With neither path nor bus, the map is followed from the device itself. Its path MR00:11,08,E0
// comes from parent bridge 7 and its own step, and d0f0 puts 00 in front. Bridge 10 is found there
// and supplies both the bus 11 and the slot path.
TEST_F(DevicePort, FromTheMapText) {
    answer(kQorPluginAttrDsPortSlotPath + 1, sAnswer::failure(kQorManErrInvalidParam));
    answer(kQorPluginAttrDsPortSecondaryBus + 1, sAnswer::value(-1));
    answer(kQorPluginAttrDsPortMap + 1, sAnswer::value("d0f0"));
    expectPort(info(), "2", 11, "MR00:00,11,08,E0", 8, 3);
    EXPECT_EQ(bridgeCalls(),
              (tStrings{"bridges.FindParentBridgeForBus 5", "bridges.GetBridgeSlotPath 7",
                        "bridges.FindBridgeBySlotPath MR00:00,11,08,E0",
                        "bridges.GetAttributeU32 10 0x20000300", "bridges.GetBridgeSlotPath 10"}));
}

// The plug-in must offer at least one of the three. All four combinations of a missing bus and a
// missing map are tried, each with a missing slot path.
TEST_F(DevicePort, WithoutSlotPathBusOrMapIsASoftwareFault) {
    answer(kQorPluginAttrDsPortSlotPath + 1, sAnswer::value("_"));
    for (const sAnswer& bus : {sAnswer::value(-1), sAnswer::untouched()}) {
        for (const sAnswer& map : {sAnswer::value("_"), sAnswer::untouched()}) {
            answer(kQorPluginAttrDsPortSecondaryBus + 1, bus);
            answer(kQorPluginAttrDsPortMap + 1, map);
            EXPECT_EQ(codeOf([&] { info(); }), kQorManErrSoftwareFault);
        }
    }
}

// Link width and link parameter are reported as a pair. If the width is refused, the parameter is
// not even asked for; if the parameter is refused, the width of 8 that was already read is
// discarded too.
TEST_F(DevicePort, LinkNumbersAreNotAvailableTogether) {
    answer(kQorPluginAttrDsPortSlotPath + 1, sAnswer::value("MR00:10,E0"));
    answer(kQorPluginAttrDsPortLinkWidth + 1, sAnswer::failure(kQorManErrInvalidParam));
    expectPort(info(), "2", 9, "MR00:10,E0", -1, -1);
    EXPECT_FALSE(mLog->containsPrefix("A.I32 0 " + hex(kQorPluginAttrDsPortLinkParam + 1)));

    answer(kQorPluginAttrDsPortLinkWidth + 1, sAnswer::value(8));
    answer(kQorPluginAttrDsPortLinkParam + 1, sAnswer::failure(kQorManErrInvalidParam));
    expectPort(info(), "2", 9, "MR00:10,E0", -1, -1);

    // An output left unwritten has the same effect as a refusal, with -1 for both.
    answer(kQorPluginAttrDsPortLinkWidth + 1, sAnswer::untouched());
    answer(kQorPluginAttrDsPortLinkParam + 1, sAnswer::untouched());
    expectPort(info(), "2", 9, "MR00:10,E0", -1, -1);

    // Only the invalid-parameter code means not available; a software fault ends the whole port
    // query.
    answer(kQorPluginAttrDsPortLinkWidth + 1, sAnswer::failure(kQorManErrSoftwareFault));
    EXPECT_EQ(codeOf([&] { info(); }), kQorManErrSoftwareFault);
}

// The maxima are asked for whatever the negotiated width: a port whose link is down has none but
// still a maximum. Through the wrapper a plug-in's -388804 arrives as the value -1.
TEST_F(DevicePort, MaximaAreReadApartFromTheNegotiatedWidth) {
    answer(kQorPluginAttrDsPortSlotPath + 1, sAnswer::value("MR00:10,E0"));
    const sAnswer unknown = sAnswer::failure(kQorManErrInvalidParam);
    struct sCase {
        const char* name;
        sAnswer width, maxWidth, maxGeneration;
        std::int32_t expectedWidth, expectedMaxWidth, expectedMaxGeneration;
    };
    // The rows vary the three numbers independently. With the link down the width is -1 while the
    // maximum of 4 is still reported, and one maximum can be known without the other.
    const sCase cases[] = {
        {"trained at its maximum", sAnswer::value(8), sAnswer::value(8), sAnswer::value(4), 8, 8,
         4},
        {"degraded", sAnswer::value(1), sAnswer::value(4), sAnswer::value(3), 1, 4, 3},
        {"link down", sAnswer::value(-1), sAnswer::value(4), sAnswer::value(1), -1, 4, 1},
        {"width unknown", unknown, sAnswer::value(4), sAnswer::value(2), -1, 4, 2},
        {"maxima unknown to the plug-in", sAnswer::value(8), unknown, unknown, 8, -1, -1},
        {"maxima without value", sAnswer::value(8), sAnswer::value(-1), sAnswer::value(-1), 8, -1,
         -1},
        {"maxima untouched", sAnswer::value(8), sAnswer::untouched(), sAnswer::untouched(), 8, -1,
         -1},
        {"only the width known", sAnswer::value(8), sAnswer::value(16), unknown, 8, 16, -1},
        {"only the generation known", sAnswer::value(8), unknown, sAnswer::value(5), 8, -1, 5},
    };
    for (const sCase& c : cases) {
        answer(kQorPluginAttrDsPortLinkWidth + 1, c.width);
        answer(kQorPluginAttrDsPortMaxLinkWidth + 1, c.maxWidth);
        answer(kQorPluginAttrDsPortMaxLinkGeneration + 1, c.maxGeneration);
        const sDownstreamPortInfo read = info();
        EXPECT_EQ(read.linkWidth, c.expectedWidth) << c.name;
        EXPECT_EQ(read.maxLinkWidth, c.expectedMaxWidth) << c.name;
        EXPECT_EQ(read.maxLinkGeneration, c.expectedMaxGeneration) << c.name;
        // The bus does not depend on the link numbers, so it must come out the same in every row.
        EXPECT_EQ(read.bus, 9) << c.name;
    }
    for (const std::uint32_t attribute :
         {kQorPluginAttrDsPortMaxLinkWidth + 1, kQorPluginAttrDsPortMaxLinkGeneration + 1}) {
        // Both maxima are made good again before one is broken, so each round tests a single
        // failing attribute. The order matters, because the later answer replaces the earlier one.
        answer(kQorPluginAttrDsPortMaxLinkWidth + 1, sAnswer::value(4));
        answer(kQorPluginAttrDsPortMaxLinkGeneration + 1, sAnswer::value(3));
        answer(attribute, sAnswer::failure(kQorManErrSoftwareFault));
        EXPECT_EQ(codeOf([&] { info(); }), kQorManErrSoftwareFault) << hex(attribute);
    }
}

TEST_F(DevicePort, OtherFailuresOfThePluginPropagate) {
    // For the slot path just the invalid-parameter code and empty answers lead on to the bus and
    // the map; a software fault stops the query at once.
    answer(kQorPluginAttrDsPortSlotPath + 1, sAnswer::failure(kQorManErrSoftwareFault));
    EXPECT_EQ(codeOf([&] { info(); }), kQorManErrSoftwareFault);
    answer(kQorPluginAttrDsPortSlotPath + 1, sAnswer::value("MR00:10,E0"));
    // The visible name is not optional. The code that would mean a missing slot path or link width
    // is raised here, while a name left unwritten reads as an underscore.
    answer(kQorPluginAttrDsPortVisibleName + 1, sAnswer::failure(kQorManErrInvalidParam));
    EXPECT_EQ(codeOf([&] { info(); }), kQorManErrInvalidParam);
    answer(kQorPluginAttrDsPortVisibleName + 1, sAnswer::untouched());
    expectPort(info(), "_", 9, "MR00:10,E0", 8, 3);
}

}  // namespace
