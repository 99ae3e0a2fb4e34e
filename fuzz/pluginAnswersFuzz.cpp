// Plug-in answers into the device cache. Every answer of a few in-process plug-ins comes from the
// input: device counts, addresses (duplicates among them), upstream buses and map texts, port
// counts, port buses, slot paths and maps, model and terminal names, and failures with codes of
// the input; so do the answers of the PCI bridge wrapper behind the plug-in manager, so that
// ports lead to buses that devices sit on, to their own bus, or round in loops. Two sessions'
// caches are built and every attribute of every device is read through the manager's attribute
// answering. The plug-ins and the bridge wrapper check that they are asked only what the
// interfaces allow; the cache must hold consistent devices whose walks up the parents end, no
// terminal name twice, values that agree with the answers, only statuses the public headers name,
// and the size protocols of the handle list and of text values.
#include "../tests/support/managerAttributes.h"
#include "cQorCache.h"
#include "cQorDevice.h"
#include "cQorPluginManager.h"
#include "error/zuerrCatch.h"
#include "error/zuerrRaise.h"
#include "iQorPluginFinder.h"
#include "pciBrdWrapper/iPciBrdWrapper_ex.h"
#include "pciBrdWrapper/zuPciBrd.h"
#include "qorAttributeDispatch.h"
#include "qorPluginWrapper/iQorPlugin.h"
#include "slotpath/cSlotPath.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>
#include <zuqor/qorStatus.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace nManager = ZUQOR_NAMESPACE;
using nManager::cQorPluginManager;
using nManager::sQorDeviceAddress;
using tPlugin = nManager::nZuQorPluginWrapper_15_0::iQorPlugin;
using tDevice = nManager::cQorDeviceTemplated<cQorPluginManager>;
using tCache = nManager::cQorCacheTemplated<cQorPluginManager, tDevice>;

void check(bool condition) {
    if (!condition) std::abort();
}

// ---- the input --------------------------------------------------------------------------------

class cByteReader {
public:
    cByteReader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    // 0 once the input is used up.
    std::uint8_t byte() { return mPosition < mSize ? mData[mPosition++] : 0; }
    template <class tValue, std::size_t kCount>
    const tValue& pick(const tValue (&pool)[kCount]) {
        return pool[byte() % kCount];
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPosition = 0;
};

// Failure codes of the input; two of them stand for standard exceptions instead.
constexpr std::int32_t kThrowsRuntimeError = 1;
constexpr std::int32_t kThrowsOutOfRange = 2;
const std::int32_t kCodes[] = {
    kQorManErrInvalidParam,
    kQorPluginErrTerminalWithoutName,
    kQorManErrSoftwareFault,
    kQorManErrAttributeNotSupported,
    kZuPciBrdErrInvalidHandle,
    kZuPciBrdErrNotFound,
    kZuPciBrdErrTreeUnreadable,
    kZuPemoErrPlatform,
    -1,
    kThrowsRuntimeError,
    kThrowsOutOfRange,
};

[[noreturn]] void fail(std::int32_t code) {
    if (code == kThrowsRuntimeError) throw std::runtime_error("plug-in fault");
    if (code == kThrowsOutOfRange) throw std::out_of_range("plug-in index");
    ZUERR_RAISE_OUTSIDE(code);
}

// The status that the C boundary makes of a failure code.
std::int32_t statusOf(std::int32_t code) {
    if (code == kThrowsRuntimeError) return kQorManErrSoftwareFault;
    if (code == kThrowsOutOfRange) return kQorManErrInvalidParam;
    return code;
}

const std::int32_t kAddressNumbers[] = {0, 1, 2, 3, 4, 5, 255, -1, 256, 31};
const std::int32_t kBusNumbers[] = {-1, 0, 1, 2, 3, 4, 5, 300};
const std::int32_t kPortCounts[] = {0, 1, 2, 3, 1, 2, -1, 256, 257, 300, 0x7FFFFFFF};
const std::int32_t kCategories[] = {0, 1, 7, -1, INT32_MIN};
const std::int32_t kLinkValues[] = {-1, 0, 4, 16};
const std::int32_t kLinkGenerations[] = {-1, 0, 1, 3, 6, 7};

const std::string kLong250(250, 'w');
const std::string kLong255(255, 'x');
const std::string kLong256(256, 'y');
const std::string kNames[] = {"_", "", "A", "B", "1", "2", "Port", kLong255, kLong256};
const std::string kTerminalNames[] = {"_", "", "A", "B", "A", "T1", kLong250, kLong256};
const std::string kMaps[] = {"_", "", "d0f0", "-", "f1", "d1f0,d0f0", "d31f7", "x", ",", "d0f0,,"};
// Slot paths that bridges have, and texts that none has or that do not parse.
const std::string kBridgePaths[] = {"MR00:",   "MR00:08",    "MR00:00,08", "MR01:08",
                                    "MR00:E0", "MR00:00,E0", "MR00:10,08", "MR02:00"};
const std::string kPortPaths[] = {"_",       "MR00:08",    "MR00:00,08", "MR01:08",
                                  "MR00:E0", "MR00:10,08", "MR05:18",    "MR0",
                                  "ZZ",      "",           "MR00:08,",   "3:08"};

struct sAnswer {
    enum class eKind { kUntouched, kNumber, kText, kFailure };
    eKind kind = eKind::kUntouched;
    std::int32_t number = 0;
    std::string text;
    std::int32_t code = 0;

    bool fails() const { return kind == eKind::kFailure; }
    // A zuerr::Exception with this code, as the manager tells failures apart.
    bool failsWith(std::int32_t status) const { return fails() && code == status; }
    // What the plug-in leaves in a value that starts as `initial`.
    std::int32_t numberOr(std::int32_t initial) const {
        return kind == eKind::kNumber ? number : initial;
    }
    std::string textOr(const std::string& initial) const {
        return kind == eKind::kText ? text : initial;
    }
};

// An answer of the plug-in: untouched, a failure with one of the codes, or a value of the pool
// stored in `field` as `valueKind`.
template <class tValue, std::size_t kCount>
sAnswer readAnswer(cByteReader& input, const tValue (&pool)[kCount], sAnswer::eKind valueKind,
                   tValue sAnswer::*field) {
    const std::uint8_t kind = input.byte();
    sAnswer answer;
    if (kind % 8 == 0) return answer;
    if (kind % 8 == 1) {
        answer.kind = sAnswer::eKind::kFailure;
        answer.code = input.pick(kCodes);
        return answer;
    }
    answer.kind = valueKind;
    answer.*field = pool[(kind / 8) % kCount];
    return answer;
}

template <std::size_t kCount>
sAnswer readNumber(cByteReader& input, const std::int32_t (&pool)[kCount]) {
    return readAnswer(input, pool, sAnswer::eKind::kNumber, &sAnswer::number);
}

template <std::size_t kCount>
sAnswer readText(cByteReader& input, const std::string (&pool)[kCount]) {
    return readAnswer(input, pool, sAnswer::eKind::kText, &sAnswer::text);
}

// ---- the plug-ins -----------------------------------------------------------------------------

// Which enumeration is running (1 or 2), or 0 while the caches are only read.
int gRefresh = 0;

enum eLifecycle { kInitialize, kFinalize, kCount, kLifecycleSteps };

struct sPortAnswers {
    sAnswer visibleName, map, slotPath, secondaryBus, linkWidth, linkParameter;
    sAnswer maxLinkWidth, maxLinkGeneration;
};

struct sDeviceAnswers {
    // Indexed by the attribute number, 0x01 to 0x0C; the port attributes are in `ports`.
    sAnswer numbers[13];
    sAnswer texts[7];
    std::vector<sPortAnswers> ports;  // port i answers as ports[i % size]
    // The terminal name query answers `firstTerminalName` once, then texts[5] ever after.
    bool hasFirstTerminalName = false;
    sAnswer firstTerminalName;
    int terminalNameQueries = 0;
    // The first two answers of the terminal name queries while each enumeration's cache is
    // built: the device constructor's, then the cache's own when the device got that far.
    std::vector<sAnswer> terminalNamesInRefresh[3];

    // The answer the constructor of enumeration `refresh` read; untouched when it read none.
    sAnswer constructorTerminalName(int refresh) const {
        const auto& answers = terminalNamesInRefresh[refresh];
        return answers.empty() ? sAnswer{} : answers[0];
    }
};

class cFuzzPlugin : public tPlugin {
public:
    // A failure of a life-cycle step in enumeration 1 or 2; 0 for none.
    std::int32_t failures[3][kLifecycleSteps] = {};
    std::vector<sDeviceAnswers> devices;

    void initialize() override {
        mStarted = true;
        mInitialized = false;
        step(kInitialize);
        mInitialized = true;
    }
    // Only an enumeration after the first finalises.
    void finalize() override {
        check(mStarted);
        mInitialized = false;
        step(kFinalize);
    }
    void getDeviceCount(std::uint32_t& count) override {
        check(mInitialized);
        step(kCount);
        count = static_cast<std::uint32_t>(devices.size());
    }
    void getDeviceAttributeI32(std::uint32_t index, std::uint32_t attribute,
                               std::int32_t& value) override {
        const sAnswer& answer = answerFor(index, attribute, 0x01);
        if (answer.fails()) fail(answer.code);
        if (answer.kind == sAnswer::eKind::kNumber) value = answer.number;
    }
    void getDeviceAttributeUTF8(std::uint32_t index, std::uint32_t attribute,
                                std::string& value) override {
        const sAnswer& answer = answerFor(index, attribute, 0x02);
        if (answer.fails()) fail(answer.code);
        if (answer.kind == sAnswer::eKind::kText) value = answer.text;
    }
    std::string getName() override { return "fuzz"; }

private:
    void step(eLifecycle which) {
        if (failures[gRefresh][which] != 0) fail(failures[gRefresh][which]);
    }

    // The manager asks only about devices of the current enumeration, and only attributes of the
    // plug-in interface: the right type, an index only where one belongs.
    const sAnswer& answerFor(std::uint32_t index, std::uint32_t attribute, std::uint32_t type) {
        check(mInitialized && index < devices.size());
        check(attribute >> 24 == type);
        sDeviceAnswers& device = devices[index];
        const std::uint32_t number = (attribute >> 8) & 0xFFFF;
        const std::uint32_t port = attribute & 0xFF;
        const bool indexed = type == 0x01 ? number == 0x07 || number >= 0x0B
                                          : number == 0x03 || number == 0x04 || number == 0x06;
        check(number >= 1 && number <= (type == 0x01 ? 0x0Eu : 0x06u));
        check(indexed || port == 0);
        if (indexed) {
            if (device.ports.empty()) return mRefused;
            const sPortAnswers& answers = device.ports[port % device.ports.size()];
            switch (number) {
            case 0x07: return answers.secondaryBus;
            case 0x0B: return answers.linkWidth;
            case 0x0C: return answers.linkParameter;
            case 0x0D: return answers.maxLinkWidth;
            case 0x0E: return answers.maxLinkGeneration;
            case 0x03: return answers.map;
            case 0x04: return answers.visibleName;
            default: return answers.slotPath;
            }
        }
        if (type == 0x01) return device.numbers[number];
        if (number != 0x05) return device.texts[number];
        const int query = device.terminalNameQueries++;
        const sAnswer& answer =
            query == 0 && device.hasFirstTerminalName ? device.firstTerminalName : device.texts[5];
        auto& seen = device.terminalNamesInRefresh[gRefresh];
        if (gRefresh != 0 && seen.size() < 2) seen.push_back(answer);
        return answer;
    }

    bool mStarted = false;
    bool mInitialized = false;
    const sAnswer mRefused{sAnswer::eKind::kFailure, 0, "", kQorManErrInvalidParam};
};

class cFuzzFinder : public nManager::iQorPluginFinder {
public:
    cFuzzFinder(std::vector<std::shared_ptr<tPlugin>> plugins) : mPlugins(std::move(plugins)) {}
    void findPlugins(std::vector<std::shared_ptr<tPlugin>>& plugins) override {
        plugins.swap(mPlugins);
        mPlugins.clear();
    }

private:
    std::vector<std::shared_ptr<tPlugin>> mPlugins;
};

// ---- the bridges ------------------------------------------------------------------------------

struct sBridge {
    std::string slotPath;
    std::uint8_t bus = 0, device = 0, function = 0;
    std::uint32_t secondaryBus = 0;
    std::int32_t attributeFailure = 0;  // raised by GetAttributeU32
    std::int32_t lookupFailure = 0;     // raised by FindBridgeBySlotPath for its path
};

// Answers like the bridge library's wrapper: lookups that find nothing give kNoBridge and
// kZuPciBrdErrNotFound; an unknown handle raises kZuPciBrdErrInvalidHandle. The manager may use
// only the session and the lookups, addresses, slot paths and the secondary bus.
class cFuzzBridges : public nManager::nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex {
public:
    std::vector<sBridge> bridges;
    std::int32_t openFailures[3] = {};

    std::int32_t OpenSession(std::uint32_t options) override {
        check(options == 0);
        if (openFailures[gRefresh] != 0) fail(openFailures[gRefresh]);
        mOpen = true;
        return 0;
    }
    void CloseSession() override { mOpen = false; }
    bool IsSessionOpen() const override { return mOpen; }

    std::int32_t FindBridgeBySlotPath(const nManager::cSlotPath& path,
                                      std::uint32_t& bridge) override {
        check(mOpen);
        std::string text;
        nManager::nZUPEMO000::tStatus status;
        path.toText(text, &status);
        if (status.isError()) fail(static_cast<std::int32_t>(status.code));
        for (std::size_t handle = 0; handle < bridges.size(); ++handle) {
            if (bridges[handle].slotPath != text) continue;
            if (bridges[handle].lookupFailure != 0) fail(bridges[handle].lookupFailure);
            bridge = static_cast<std::uint32_t>(handle);
            return 0;
        }
        bridge = nManager::nZuPciBrdWrapper_15_0::kNoBridge;
        return kZuPciBrdErrNotFound;
    }
    std::int32_t FindParentBridgeForBus(std::uint8_t bus, std::uint32_t& bridge) override {
        check(mOpen);
        for (std::size_t handle = 0; handle < bridges.size(); ++handle) {
            if (bridges[handle].secondaryBus != bus) continue;
            bridge = static_cast<std::uint32_t>(handle);
            return 0;
        }
        bridge = nManager::nZuPciBrdWrapper_15_0::kNoBridge;
        return kZuPciBrdErrNotFound;
    }
    std::int32_t GetBridgeAddress(std::uint32_t handle, std::uint8_t* bus, std::uint8_t* device,
                                  std::uint8_t* function) override {
        const sBridge& bridge = known(handle);
        if (bus != nullptr) *bus = bridge.bus;
        if (device != nullptr) *device = bridge.device;
        if (function != nullptr) *function = bridge.function;
        return 0;
    }
    std::int32_t GetBridgeSlotPath(std::uint32_t handle, nManager::cSlotPath& path) override {
        const sBridge& bridge = known(handle);
        nManager::nZUPEMO000::tStatus status;
        path.parse(bridge.slotPath.c_str(), &status);
        check(!status.isError());
        return 0;
    }
    std::int32_t GetAttributeU32(std::uint32_t handle, std::uint32_t attribute,
                                 std::uint32_t* value) override {
        const sBridge& bridge = known(handle);
        check(attribute == kZuPciBrdAttrSecondaryBus && value != nullptr);
        if (bridge.attributeFailure != 0) fail(bridge.attributeFailure);
        *value = bridge.secondaryBus;
        return 0;
    }

    // Nothing of the manager calls these.
    std::int32_t FindBridgesByPciIds(const std::uint16_t*, const std::uint16_t*,
                                     const std::uint16_t*, const std::uint16_t*,
                                     std::vector<std::uint32_t>&) override {
        std::abort();
    }
    std::int32_t FindBridgeByAddress(std::uint8_t, std::uint8_t, std::uint8_t,
                                     std::uint32_t&) override {
        std::abort();
    }
    std::int32_t GetBridgeParent(std::uint32_t, std::uint32_t&) override { std::abort(); }
    std::int32_t GetBridgeChildren(std::uint32_t, std::vector<std::uint32_t>&) override {
        std::abort();
    }
    std::int32_t GetBusChildren(std::uint8_t, std::vector<std::uint32_t>&) override {
        std::abort();
    }
    std::int32_t GetRootBuses(std::vector<std::uint8_t>&) override { std::abort(); }
    std::int32_t GetBridgeIds(std::uint32_t, std::uint16_t*, std::uint16_t*, std::uint16_t*,
                              std::uint16_t*) override {
        std::abort();
    }
    std::int32_t SetAttributeU32(std::uint32_t, std::uint32_t, std::uint32_t) override {
        std::abort();
    }
    std::int32_t OpenBridge(std::uint32_t) override { std::abort(); }
    void CloseBridge(std::uint32_t) override { std::abort(); }
    std::int32_t EepromUpdate(std::uint32_t, std::uint16_t, std::uint16_t, std::uint32_t,
                              std::uint32_t, std::uint32_t, const void*) override {
        std::abort();
    }

private:
    const sBridge& known(std::uint32_t handle) {
        check(mOpen);
        if (handle >= bridges.size()) fail(kZuPciBrdErrInvalidHandle);
        return bridges[handle];
    }

    bool mOpen = false;
};

// ---- reading the input into plug-ins and bridges ----------------------------------------------

sPortAnswers readPort(cByteReader& input) {
    sPortAnswers port;
    port.visibleName = readText(input, kNames);
    port.map = readText(input, kMaps);
    port.slotPath = readText(input, kPortPaths);
    port.secondaryBus = readNumber(input, kBusNumbers);
    port.linkWidth = readNumber(input, kLinkValues);
    port.linkParameter = readNumber(input, kLinkValues);
    return port;
}

sDeviceAnswers readDevice(cByteReader& input) {
    sDeviceAnswers device;
    device.numbers[0x01] = readNumber(input, kCategories);
    for (const std::uint32_t number : {0x02u, 0x03u, 0x04u}) {
        device.numbers[number] = readNumber(input, kAddressNumbers);
    }
    device.numbers[0x05] = readNumber(input, kBusNumbers);
    device.numbers[0x06] = readNumber(input, kPortCounts);
    for (const std::uint32_t number : {0x08u, 0x09u, 0x0Au}) {
        device.numbers[number] = readNumber(input, kLinkValues);
    }
    // Numbers that are indexed, and the text 0x06, only ever answer through the ports.
    device.texts[0x01] = readText(input, kNames);
    device.texts[0x02] = readText(input, kMaps);
    device.texts[0x05] = readText(input, kTerminalNames);
    const std::uint8_t terminal = input.byte();
    device.hasFirstTerminalName = (terminal & 0x80) != 0;
    if (device.hasFirstTerminalName) device.firstTerminalName = readText(input, kTerminalNames);
    const std::uint8_t ports = input.byte() % 4;
    for (std::uint8_t port = 0; port < ports; ++port) device.ports.push_back(readPort(input));
    return device;
}

// The ports' maxima come last in the input, so that inputs written before the plug-ins had them
// keep their meaning: there the input is used up and the maxima are left untouched.
void readPortMaxima(cByteReader& input, std::vector<std::shared_ptr<cFuzzPlugin>>& plugins) {
    for (const auto& plugin : plugins)
        for (sDeviceAnswers& device : plugin->devices)
            for (sPortAnswers& port : device.ports) {
                port.maxLinkWidth = readNumber(input, kLinkValues);
                port.maxLinkGeneration = readNumber(input, kLinkGenerations);
            }
}

std::shared_ptr<cFuzzPlugin> readPlugin(cByteReader& input) {
    auto plugin = std::make_shared<cFuzzPlugin>();
    const std::uint8_t lifecycle = input.byte();
    if (lifecycle % 4 != 0) {
        const std::int32_t code = input.pick(kCodes);
        const eLifecycle step = static_cast<eLifecycle>(lifecycle % 4 - 1);
        if ((lifecycle & 0x10) != 0) plugin->failures[1][step] = code;
        if ((lifecycle & 0x20) != 0) plugin->failures[2][step] = code;
    }
    const std::uint8_t devices = input.byte() % 5;
    for (std::uint8_t device = 0; device < devices; ++device) {
        plugin->devices.push_back(readDevice(input));
    }
    return plugin;
}

void readBridges(cByteReader& input, cFuzzBridges& bridges) {
    const std::uint8_t count = input.byte() % 7;
    for (std::uint8_t i = 0; i < count; ++i) {
        sBridge bridge;
        bridge.slotPath = input.pick(kBridgePaths);
        bridge.bus = static_cast<std::uint8_t>(input.pick(kBusNumbers));
        bridge.device = input.byte() % 32;
        bridge.function = input.byte() % 8;
        bridge.secondaryBus = static_cast<std::uint8_t>(input.pick(kBusNumbers));
        const std::uint8_t failures = input.byte();
        if ((failures & 1) != 0) bridge.attributeFailure = input.pick(kCodes);
        if ((failures & 2) != 0) bridge.lookupFailure = input.pick(kCodes);
        bridges.bridges.push_back(bridge);
    }
    const std::uint8_t sessions = input.byte();
    if ((sessions & 1) != 0) bridges.openFailures[1] = input.pick(kCodes);
    if ((sessions & 2) != 0) bridges.openFailures[2] = input.pick(kCodes);
}

// ---- what the enumeration must file -----------------------------------------------------------

struct sLocation {
    const cFuzzPlugin* plugin;
    std::uint32_t index;
};
using tLocations = std::map<sQorDeviceAddress, sLocation>;

// The address a plug-in's device is filed under; false when a read of it fails.
bool addressOf(const sDeviceAnswers& device, sQorDeviceAddress& address) {
    std::int32_t numbers[3];
    for (int i = 0; i < 3; ++i) {
        const sAnswer& answer = device.numbers[0x02 + i];
        if (answer.fails()) return false;
        numbers[i] = answer.numberOr(-1);
    }
    if (numbers[0] == -1 || numbers[1] == -1 || numbers[2] == -1) {
        address = {0xFF, 0xFF, 0xFF};
    } else {
        address = {static_cast<std::uint8_t>(numbers[0]), static_cast<std::uint8_t>(numbers[1]),
                   static_cast<std::uint8_t>(numbers[2])};
    }
    return true;
}

// The first plug-in, and in it the lowest index, keeps an address. `finalized` says whether the
// plug-ins are finalised before they are initialised in this enumeration.
tLocations expectedLocations(const std::vector<std::shared_ptr<cFuzzPlugin>>& plugins, int refresh,
                             bool finalized) {
    tLocations locations;
    for (const auto& plugin : plugins) {
        const std::int32_t* failures = plugin->failures[refresh];
        if ((finalized && failures[kFinalize] != 0) || failures[kInitialize] != 0 ||
            failures[kCount] != 0) {
            continue;
        }
        for (std::uint32_t index = 0; index < plugin->devices.size(); ++index) {
            sQorDeviceAddress address;
            if (addressOf(plugin->devices[index], address)) {
                locations.emplace(address, sLocation{plugin.get(), index});
            }
        }
    }
    return locations;
}

// ---- checking a cache -------------------------------------------------------------------------

bool isHeaderStatus(std::int32_t status) {
    switch (status) {
    case kQorManSuccess:
    case kQorManErrSoftwareFault:
    case kQorManErrInvalidParam:
    case kQorManErrInvalidDevice:
    case kQorManErrAttributeNotSupported:
    case kQorManErrNotificationsNotAvailable:
    case kQorManErrInsufficientBufferSize:
    case kQorManWarnInitOptions:
    case kQorPluginErrTerminalWithoutName: return true;
    default: return false;
    }
}

struct sSessionCheck {
    const tCache* cache;
    const tLocations* locations;
    int refresh;
    // False once a later enumeration has replaced the one the cache was built from: then live
    // terminal names come from the new one, and may fail with any status of a plug-in.
    bool current;
    const std::set<std::int32_t>* terminalNameStatuses;
    const cFuzzBridges* bridges;
};

// A status of a query must be one the public headers name; on a stale session it may also be
// one that a plug-in's terminal name query gave.
void checkStatus(const sSessionCheck& session, std::int32_t status) {
    check(isHeaderStatus(status) ||
          (!session.current && session.terminalNameStatuses->count(status) != 0));
}

const sAnswer& portAnswer(const sDeviceAnswers& device, std::uint32_t port,
                          sAnswer sPortAnswers::*field) {
    static const sAnswer refused{sAnswer::eKind::kFailure, 0, "", kQorManErrInvalidParam};
    if (device.ports.empty()) return refused;
    return device.ports[port % device.ports.size()].*field;
}

// What the device read of its plug-in agrees with the answers.
void checkDeviceValues(const tDevice& device, const sDeviceAnswers& answers) {
    const sAnswer& model = answers.texts[0x01];
    check(model.kind == sAnswer::eKind::kText && model.text != "_" &&
          device.getModelName() == model.text);
    const sAnswer& category = answers.numbers[0x01];
    check(category.kind == sAnswer::eKind::kNumber && category.number != 0 &&
          device.getCategory() == category.number);

    const std::pair<std::uint32_t, std::int32_t> optional[] = {
        {0x08, device.getLinkWidthPerLabel()},
        {0x09, device.getValue09()},
        {0x0A, device.getValue0A()},
    };
    for (const auto& entry : optional) {
        const sAnswer& answer = answers.numbers[entry.first];
        check(entry.second == (answer.fails() ? -1 : answer.numberOr(-1)));
        check(!answer.fails() || answer.failsWith(kQorManErrInvalidParam));
    }

    // A port index is one byte of the attribute identifier: no device has more than 256 ports.
    const sAnswer& count = answers.numbers[0x06];
    check(!count.fails());
    const std::int32_t ports = device.getDsPortCount();
    check(ports == std::max(0, count.numberOr(0)) && ports <= 256);
    for (std::int32_t port = 0; port < ports; ++port) {
        const std::uint32_t index = static_cast<std::uint32_t>(port);
        const sAnswer& name = portAnswer(answers, index, &sPortAnswers::visibleName);
        check(!name.fails() && device.getDsPortName(index) == name.textOr("_"));
        const sAnswer& width = portAnswer(answers, index, &sPortAnswers::linkWidth);
        const sAnswer& parameter = portAnswer(answers, index, &sPortAnswers::linkParameter);
        const bool refused = width.failsWith(kQorManErrInvalidParam) ||
                             (!width.fails() && parameter.failsWith(kQorManErrInvalidParam));
        check(device.getDsPortLinkWidth(index) == (refused ? -1 : width.numberOr(-1)));
        check(device.getDsPortLinkParam(index) == (refused ? -1 : parameter.numberOr(-1)));
        // The maxima are read whatever the negotiated width; the plug-in's -388802 is no value.
        for (const auto& maximum :
             {std::make_pair(&sPortAnswers::maxLinkWidth, device.getDsPortMaxLinkWidth(index)),
              std::make_pair(&sPortAnswers::maxLinkGeneration,
                             device.getDsPortMaxLinkGeneration(index))}) {
            const sAnswer& answer = portAnswer(answers, index, maximum.first);
            check(!answer.fails() || answer.failsWith(kQorManErrInvalidParam));
            check(maximum.second == (answer.fails() ? -1 : answer.numberOr(-1)));
        }
    }

    // The invariants of every device that exists.
    if (!device.isTerminal()) check(device.getUpstreamBus() != -1 && ports <= 1);
    if (device.getUpstreamBus() == -1) check(ports >= 1 && device.isTerminal());
}

// The live terminal name of a terminal device: the plug-in's present answer, or the name that
// its constructor read when that answer is "_".
std::string expectedTerminalName(const sDeviceAnswers& answers, int refresh) {
    const sAnswer& live = answers.texts[0x05];
    if (live.kind == sAnswer::eKind::kText && live.text != "_") return live.text;
    return answers.constructorTerminalName(refresh).textOr("_");
}

// ---- what the cache must hold ------------------------------------------------------------------

// Thrown inside the model below where the device's construction fails.
struct sNotBuilt {};

void require(bool condition) {
    if (!condition) throw sNotBuilt{};
}

// A failure that the manager turns into "not available": a zuerr::Exception with this code.
bool refusedWith(const sAnswer& answer, std::int32_t code) {
    require(!answer.fails() || answer.failsWith(code));
    return answer.fails();
}

struct sBuiltPort {
    std::int32_t bus = -1;
    std::string slotPath;
};

struct sBuiltDevice {
    bool terminal = false;
    std::string terminalName;  // as the cache files it
    std::int32_t upstreamBus = -1;
    std::vector<sBuiltPort> ports;
};

// The device as the plug-in manager and the device constructor make it from these answers and
// these bridges, written from the rules the manager follows; sNotBuilt where they make it fail.
class cDeviceModel {
public:
    cDeviceModel(const sDeviceAnswers& answers, const sQorDeviceAddress& address,
                 const cFuzzBridges& bridges, int refresh)
        : mAnswers(answers), mAddress(address), mBridges(bridges.bridges), mRefresh(refresh) {}

    sBuiltDevice build() const {
        sBuiltDevice device;
        const sAnswer& model = mAnswers.texts[0x01];
        const sAnswer& category = mAnswers.numbers[0x01];
        require(!model.fails() && !category.fails());

        const sAnswer first = mAnswers.constructorTerminalName(mRefresh);
        device.terminal =
            refusedWith(first, kQorPluginErrTerminalWithoutName) || first.textOr("_") != "_";
        for (const std::uint32_t number : {0x08u, 0x09u, 0x0Au}) {
            refusedWith(mAnswers.numbers[number], kQorManErrInvalidParam);
        }
        device.upstreamBus = upstreamBus();

        const sAnswer& count = mAnswers.numbers[0x06];
        require(!count.fails());
        const std::int32_t ports = count.numberOr(0);
        // A port index is one byte of the attribute identifier.
        require(ports <= 256);
        for (std::int32_t port = 0; port < ports; ++port) {
            require(!mAnswers.ports.empty());
            device.ports.push_back(portOf(mAnswers.ports[port % mAnswers.ports.size()]));
        }

        require(model.textOr("_") != "_" && category.numberOr(0) != 0);
        require(device.upstreamBus != -1 || ports >= 1);
        require(ports <= 1 || device.terminal);
        require(device.upstreamBus != -1 || device.terminal);

        device.terminalName = "_";
        if (device.terminal) {
            const sAnswer& live = mAnswers.texts[0x05];
            require(!live.fails());
            device.terminalName = live.textOr("_") != "_" ? live.text : first.textOr("_");
        }
        return device;
    }

private:
    std::int32_t upstreamBus() const {
        const sAnswer& bus = mAnswers.numbers[0x05];
        require(!bus.fails());
        if (bus.numberOr(-1) != -1) return bus.number;
        const sAnswer& map = mAnswers.texts[0x02];
        require(!map.fails());
        if (map.textOr("_") == "_") return -1;
        if (map.text.empty()) return mAddress.bus;
        return bridge(resolve(map.text)).bus;
    }

    sBuiltPort portOf(const sPortAnswers& answers) const {
        sBuiltPort port;
        require(!answers.visibleName.fails());
        if (!refusedWith(answers.linkWidth, kQorManErrInvalidParam)) {
            refusedWith(answers.linkParameter, kQorManErrInvalidParam);
        }
        refusedWith(answers.maxLinkWidth, kQorManErrInvalidParam);
        refusedWith(answers.maxLinkGeneration, kQorManErrInvalidParam);
        port.slotPath = refusedWith(answers.slotPath, kQorManErrInvalidParam)
                            ? "_"
                            : answers.slotPath.textOr("_");
        if (port.slotPath != "_") {
            // The bridge of that path and its secondary bus; kZuPciBrdErrInvalidHandle on the way
            // means no bus.
            nManager::nZUPEMO000::tStatus status;
            const nManager::cSlotPath path(port.slotPath.c_str(), &status);
            require(!status.isError());
            const std::size_t handle = find(textOf(path));
            if (handle == kNone) return port;
            const sBridge& found = mBridges[handle];
            const std::int32_t failure =
                found.lookupFailure != 0 ? found.lookupFailure : found.attributeFailure;
            if (failure == kZuPciBrdErrInvalidHandle) return port;
            require(failure == 0);
            port.bus = static_cast<std::int32_t>(found.secondaryBus);
            return port;
        }
        const sAnswer& secondary = answers.secondaryBus;
        require(!secondary.fails());
        if (secondary.numberOr(-1) != -1) {
            port.bus = secondary.number;
            port.slotPath =
                mBridges[parentOf(static_cast<std::uint8_t>(secondary.number))].slotPath;
            port.slotPath = normalized(port.slotPath);
            return port;
        }
        const sAnswer& map = answers.map;
        require(!map.fails() && map.textOr("_") != "_");
        const sBridge& found = bridge(resolve(map.text));
        require(found.attributeFailure == 0);
        port.bus = static_cast<std::int32_t>(found.secondaryBus);
        port.slotPath = normalized(found.slotPath);
        return port;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    static std::string textOf(const nManager::cSlotPath& path) {
        std::string text;
        nManager::nZUPEMO000::tStatus status;
        path.toText(text, &status);
        require(!status.isError());
        return text;
    }
    static std::string normalized(const std::string& text) {
        nManager::nZUPEMO000::tStatus status;
        return textOf(nManager::cSlotPath(text.c_str(), &status));
    }
    // The first bridge of that slot path; its lookup failure, when it has one, is raised.
    std::size_t find(const std::string& text) const {
        for (std::size_t handle = 0; handle < mBridges.size(); ++handle) {
            if (mBridges[handle].slotPath == text) return handle;
        }
        return kNone;
    }
    // The bridge whose secondary side `bus` is; none makes reading its slot path fail.
    std::size_t parentOf(std::uint8_t bus) const {
        for (std::size_t handle = 0; handle < mBridges.size(); ++handle) {
            if (mBridges[handle].secondaryBus == bus) return handle;
        }
        throw sNotBuilt{};
    }
    const sBridge& bridge(std::size_t handle) const {
        require(handle != kNone);
        return mBridges[handle];
    }
    // The device's own slot path (the bridge above its bus, then its own step) with the map's
    // steps applied, and the bridge found there.
    std::size_t resolve(const std::string& map) const {
        sQorDeviceAddress own;
        require(addressOf(mAnswers, own));
        nManager::nZUPEMO000::tStatus status;
        nManager::cSlotPath path(mBridges[parentOf(own.bus)].slotPath.c_str(), &status);
        path.pushFrontStep(own.device, own.function, &status);
        path.appendSteps(map, &status);
        require(!status.isError());
        const std::size_t handle = find(textOf(path));
        require(handle == kNone || mBridges[handle].lookupFailure == 0);
        return handle;
    }

    const sDeviceAnswers& mAnswers;
    sQorDeviceAddress mAddress;
    const std::vector<sBridge>& mBridges;
    int mRefresh;
};

// The cache holds exactly the devices that build and whose terminal name no other device that
// builds carries, each as built.
void checkContents(const sSessionCheck& session) {
    std::map<sQorDeviceAddress, sBuiltDevice> built;
    std::map<std::string, int> claims;
    for (const auto& entry : *session.locations) {
        const sDeviceAnswers& answers = entry.second.plugin->devices[entry.second.index];
        try {
            const sBuiltDevice device =
                cDeviceModel(answers, entry.first, *session.bridges, session.refresh).build();
            if (device.terminalName != "_") ++claims[device.terminalName];
            built.emplace(entry.first, device);
        } catch (const sNotBuilt&) {
        }
    }
    std::size_t expected = 0;
    for (const auto& entry : built) {
        const sBuiltDevice& model = entry.second;
        const bool clash = model.terminalName != "_" && claims[model.terminalName] > 1;
        check(session.cache->holdsDevice(entry.first) == !clash);
        if (clash) continue;
        ++expected;
        const auto& device = dynamic_cast<const tDevice&>(session.cache->findDevice(entry.first));
        check(device.isTerminal() == model.terminal &&
              device.getUpstreamBus() == model.upstreamBus);
        check(device.getDsPortCount() == static_cast<std::int32_t>(model.ports.size()));
        for (std::size_t port = 0; port < model.ports.size(); ++port) {
            const std::uint32_t index = static_cast<std::uint32_t>(port);
            check(device.getDsPortSlotPath(index) == model.ports[port].slotPath);
            const std::int32_t first = device.findDsPortByBus(model.ports[port].bus);
            check(first != -1 && first <= static_cast<std::int32_t>(port));
        }
    }
    check(session.cache->listAddresses().size() == expected);
}

// Whether hanging `device` on `candidate` would have closed a loop when the cache linked it: the
// candidate's parents lead to the device through devices linked before it, that is of lower
// addresses.
bool closesLoop(const tDevice& device, const tDevice& candidate) {
    for (const tDevice* step = &candidate; step != nullptr; step = step->getParent()) {
        if (step == &device) return true;
        if (!(step->getAddress() < device.getAddress())) return false;
    }
    return false;
}

// The tree: every parent is another cached device with a port leading to the child's upstream
// bus, the first one in address order that does not close a loop; every walk up ends within the
// number of devices, and depths follow the parents.
void checkTree(const std::vector<const tDevice*>& devices) {
    const std::set<const tDevice*> members(devices.begin(), devices.end());
    for (const tDevice* device : devices) {
        std::size_t steps = 0;
        for (const tDevice* step = device; step->getParent() != nullptr; step = step->getParent()) {
            check(++steps <= devices.size());
            const tDevice* parent = step->getParent();
            check(parent != step && members.count(parent) != 0);
            check(parent->findDsPortByBus(step->getUpstreamBus()) != -1);
        }
        const tDevice* parent = device->getParent();
        if (device->getUpstreamBus() != -1) {
            for (const tDevice* candidate : devices) {
                if (parent != nullptr && !(candidate->getAddress() < parent->getAddress())) break;
                if (candidate == device ||
                    candidate->findDsPortByBus(device->getUpstreamBus()) == -1) {
                    continue;
                }
                check(closesLoop(*device, *candidate));
            }
        }
        const std::int32_t depth = device->getDepth();
        if (device->isTerminal()) {
            check(depth == 0);
        } else if (parent == nullptr || parent->getDepth() == -1) {
            check(depth == -1);
        } else {
            check(depth == parent->getDepth() + 1);
        }
    }
}

using zuqorTest::isPortAttribute;

// The indexes to ask an attribute with on a device of `ports` ports: every port, one past the last
// and the highest, or 0 and a misplaced index for an attribute without one.
std::vector<std::uint32_t> indexesFor(std::uint32_t attribute, std::int32_t ports) {
    if (!isPortAttribute(attribute)) return {0, 0x80};
    std::vector<std::uint32_t> indexes;
    for (std::int32_t port = 0; port <= ports && port < 256; ++port) {
        indexes.push_back(static_cast<std::uint32_t>(port));
    }
    indexes.push_back(0xFF);
    return indexes;
}

// Whether the index refuses the query: one on an attribute without an index, or a port index not
// below the port count (0 for an address without a device).
bool refusedByIndex(std::uint32_t attribute, std::uint32_t index, std::int32_t ports) {
    if (!isPortAttribute(attribute)) return index != 0;
    return static_cast<std::int32_t>(index) >= ports;
}

// A numeric query: a value that is never -1, or kQorManErrAttributeNotSupported for one that is;
// decoded numbers always.
void checkNumericQuery(const sSessionCheck& session, std::int32_t handle, std::uint32_t attribute,
                       std::uint32_t index, std::int32_t ports, bool known) {
    constexpr std::int32_t kUntouched = 0x5A5A5A5A;
    std::int32_t value = kUntouched;
    const std::int32_t status = nManager::zuerr::catchToStatus([&] {
        return nManager::copyNumericAttribute(*session.cache, handle, attribute + index, &value);
    });
    checkStatus(session, status);
    if (status != 0) check(value == kUntouched);
    const sQorDeviceAddress address = sQorDeviceAddress::fromHandle(handle);
    if (refusedByIndex(attribute, index, ports)) {
        check(status == kQorManErrInvalidParam);
    } else if (attribute == kQorManAttrPciBusNumber) {
        check(status == 0 && value == address.bus);
    } else if (attribute == kQorManAttrPciDeviceNumber) {
        check(status == 0 && value == address.device);
    } else if (attribute == kQorManAttrPciFunctionNumber) {
        check(status == 0 && value == address.function);
    } else if (!known) {
        check(status == kQorManErrInvalidParam);
    } else if (session.current) {
        check((status == 0 && value != -1) || status == kQorManErrAttributeNotSupported);
    }
    if (status == 0) check(value != -1);
}

// A text query through the copy into a 256-byte buffer: the copy holds the text with its NUL and
// leaves the bytes behind it alone, or, for a text that does not fit (`tooLong`), is empty with
// ERANGE; a failure touches neither the buffer nor errno.
std::string checkTextQuery(const sSessionCheck& session, std::int32_t handle,
                           std::uint32_t attribute, std::uint32_t index, std::int32_t ports,
                           bool known, std::int32_t& status, bool& tooLong) {
    constexpr char kUntouched = '\x5A';
    constexpr int kErrnoMark = 12345;
    char buffer[kQorManTextBufferSize + 8];
    std::memset(buffer, kUntouched, sizeof buffer);
    errno = kErrnoMark;
    status = nManager::zuerr::catchToStatus([&] {
        return nManager::copyTextAttribute(*session.cache, handle, attribute + index, buffer);
    });
    const int copyErrno = errno;
    checkStatus(session, status);
    std::string text;
    tooLong = false;
    std::size_t untouchedFrom = 0;
    if (status != 0) {
        check(copyErrno == kErrnoMark);
    } else if (copyErrno == ERANGE) {
        check(buffer[0] == '\0');
        tooLong = true;
        untouchedFrom = 1;
    } else {
        check(copyErrno == 0);
        const std::size_t length = strnlen(buffer, kQorManTextBufferSize);
        check(length < kQorManTextBufferSize);
        text.assign(buffer, length);
        untouchedFrom = text.size() + 1;
    }
    for (std::size_t i = untouchedFrom; i < sizeof buffer; ++i) check(buffer[i] == kUntouched);

    if (refusedByIndex(attribute, index, ports) || !known) {
        check(status == kQorManErrInvalidParam);
    } else if (session.current) {
        check(status == 0 || status == kQorManErrAttributeNotSupported);
    }
    if (status == 0) check(text != "_");
    return text;
}

// Whether a copied text is `expected`; one that did not fit is known only to be longer than the
// buffer.
bool readsAs(const std::string& text, bool tooLong, const std::string& expected) {
    return tooLong ? expected.size() + 1 > kQorManTextBufferSize : text == expected;
}

// Every attribute of the device `handle` with every index; `device` is null for an address that
// the cache does not hold.
void checkQueries(const sSessionCheck& session, std::int32_t handle, const tDevice* device,
                  const sDeviceAnswers* answers) {
    const bool known = device != nullptr;
    const std::int32_t ports = known ? device->getDsPortCount() : 0;
    for (const std::uint32_t attribute : zuqorTest::allNumbers()) {
        for (const std::uint32_t index : indexesFor(attribute, ports)) {
            checkNumericQuery(session, handle, attribute, index, ports, known);
        }
    }
    for (const std::uint32_t attribute : zuqorTest::allTexts()) {
        for (const std::uint32_t index : indexesFor(attribute, ports)) {
            std::int32_t status = 0;
            bool tooLong = false;
            const std::string text =
                checkTextQuery(session, handle, attribute, index, ports, known, status, tooLong);
            const auto reads = [&](const std::string& expected) {
                return readsAs(text, tooLong, expected);
            };
            if (!known || !session.current || refusedByIndex(attribute, index, ports)) continue;
            if (attribute == kQorManAttrTerminalDeviceName && device->isTerminal()) {
                const std::string expected = expectedTerminalName(*answers, session.refresh);
                check(expected == "_" ? status == kQorManErrAttributeNotSupported
                                      : status == 0 && reads(expected));
            }
            if (status != 0) continue;
            if (attribute == kQorManAttrModelName) check(reads(answers->texts[0x01].text));
            if (attribute == kQorManAttrDsPortName) check(reads(device->getDsPortName(index)));
        }
    }
    // Identifiers that name nothing, and types mixed up.
    for (const std::uint32_t attribute : {0x01006400u, 0x01007000u, 0x02006C00u, 0x00006500u}) {
        std::int32_t value = 0;
        check(nManager::zuerr::catchToStatus([&] {
                  return nManager::copyNumericAttribute(*session.cache, handle, attribute, &value);
              }) == kQorManErrInvalidParam);
    }
    for (const std::uint32_t attribute : {0x02006400u, 0x02007000u, 0x01006600u}) {
        char buffer[kQorManTextBufferSize];
        check(nManager::zuerr::catchToStatus([&] {
                  return nManager::copyTextAttribute(*session.cache, handle, attribute, buffer);
              }) == kQorManErrInvalidParam);
    }
}

// The handle list: too small an array (none among them) gets the count and stays untouched; a
// large enough one gets the handles in ascending order and nothing behind them.
void checkHandleList(const tCache& cache) {
    const std::vector<sQorDeviceAddress> addresses = cache.listAddresses();
    const std::size_t devices = addresses.size();
    for (std::size_t i = 1; i < devices; ++i) check(addresses[i - 1] < addresses[i]);

    std::size_t count = 7777;
    check(nManager::copyDeviceHandles(cache, nullptr, &count) == kQorManErrInsufficientBufferSize &&
          count == devices);
    constexpr std::int32_t kUntouched = 0x5A5A5A5A;
    std::vector<std::size_t> sizes = {0, devices, devices + 1};
    if (devices > 0) sizes.push_back(devices - 1);
    for (const std::size_t size : sizes) {
        std::vector<std::int32_t> handles(devices + 2, kUntouched);
        count = size;
        const std::int32_t status = nManager::copyDeviceHandles(cache, handles.data(), &count);
        if (size < devices) {
            check(status == kQorManErrInsufficientBufferSize && count == devices);
            for (const std::int32_t handle : handles) check(handle == kUntouched);
        } else {
            check(status == kQorManSuccess && count == size);
            for (std::size_t i = 0; i < devices; ++i) check(handles[i] == addresses[i].toHandle());
            check(handles[devices] == kUntouched && handles[devices + 1] == kUntouched);
        }
    }
}

void checkSession(const sSessionCheck& session) {
    const tCache& cache = *session.cache;
    checkHandleList(cache);

    std::vector<const tDevice*> devices;
    std::map<std::string, std::size_t> terminalNames;
    for (const sQorDeviceAddress& address : cache.listAddresses()) {
        const auto* device = dynamic_cast<const tDevice*>(&cache.findDevice(address));
        check(device != nullptr && device->getAddress() == address);
        devices.push_back(device);
        const auto location = session.locations->find(address);
        check(location != session.locations->end());
        const sDeviceAnswers& answers = location->second.plugin->devices[location->second.index];
        if (session.current) {
            checkDeviceValues(*device, answers);
            // The names the application sees: no two devices share one.
            if (device->isTerminal()) {
                std::string name;
                check(nManager::zuerr::catchToStatus([&] {
                          name = device->getTerminalDeviceName();
                          return kQorManSuccess;
                      }) == kQorManSuccess);
                if (name != "_") check(++terminalNames[name] == 1);
            }
        }
        checkQueries(session, address.toHandle(), device, &answers);
        // Bits 24 to 31 of a handle are ignored.
        if (session.current) {
            const std::int32_t high = static_cast<std::int32_t>(address.toHandle() | 0x7F000000u);
            const std::int32_t ports = device->getDsPortCount();
            checkNumericQuery(session, high, kQorManAttrPciBusNumber, 0, ports, true);
            checkNumericQuery(session, high, kQorManAttrDsPortCount, 0, ports, true);
            std::int32_t status = 0;
            bool tooLong = false;
            const std::string model = checkTextQuery(session, high, kQorManAttrModelName, 0, ports,
                                                     true, status, tooLong);
            check(status == 0 && readsAs(model, tooLong, answers.texts[0x01].text));
        }
    }
    checkTree(devices);
    if (session.current) checkContents(session);

    // An address without a device: only the numbers decoded from the handle answer.
    for (std::uint32_t bus = 0; bus < 256; ++bus) {
        const sQorDeviceAddress address{static_cast<std::uint8_t>(bus), 7, 3};
        if (cache.holdsDevice(address)) continue;
        checkQueries(session, address.toHandle(), nullptr, nullptr);
        break;
    }
}

// Statuses that any plug-in's terminal name query can give.
std::set<std::int32_t> terminalNameStatuses(
    const std::vector<std::shared_ptr<cFuzzPlugin>>& plugins) {
    std::set<std::int32_t> statuses;
    for (const auto& plugin : plugins) {
        for (const sDeviceAnswers& device : plugin->devices) {
            for (const sAnswer* answer : {&device.texts[0x05], &device.firstTerminalName}) {
                if (answer->fails()) statuses.insert(statusOf(answer->code));
            }
        }
    }
    return statuses;
}

// Builds the cache of enumeration `refresh`; null when the bridge session cannot be opened,
// which must be the failure that the construction raises.
std::shared_ptr<const tCache> buildCache(cQorPluginManager& manager, const cFuzzBridges& bridges,
                                         int refresh) {
    gRefresh = refresh;
    std::shared_ptr<const tCache> cache;
    const std::int32_t status = nManager::zuerr::catchToStatus([&] {
        cache = std::make_shared<const tCache>(&manager);
        return kQorManSuccess;
    });
    gRefresh = 0;
    check(status == statusOf(bridges.openFailures[refresh]));
    return cache;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cByteReader input(data, size);
    std::vector<std::shared_ptr<cFuzzPlugin>> plugins;
    const std::uint8_t pluginCount = 1 + input.byte() % 3;
    for (std::uint8_t i = 0; i < pluginCount; ++i) plugins.push_back(readPlugin(input));
    auto bridges = std::make_shared<cFuzzBridges>();
    readBridges(input, *bridges);
    readPortMaxima(input, plugins);

    const auto statuses = terminalNameStatuses(plugins);
    {
        cQorPluginManager manager(
            std::make_shared<cFuzzFinder>(
                std::vector<std::shared_ptr<tPlugin>>(plugins.begin(), plugins.end())),
            bridges);

        // The first enumeration initialises the plug-ins; the second finalises them first, when
        // the first got as far as the plug-ins.
        const std::shared_ptr<const tCache> first = buildCache(manager, *bridges, 1);
        const tLocations firstLocations = expectedLocations(plugins, 1, false);
        if (first) checkSession({first.get(), &firstLocations, 1, true, &statuses, bridges.get()});

        const std::shared_ptr<const tCache> second = buildCache(manager, *bridges, 2);
        const tLocations secondLocations =
            expectedLocations(plugins, 2, bridges->openFailures[1] == 0);
        if (second) {
            checkSession({second.get(), &secondLocations, 2, true, &statuses, bridges.get()});
        }

        // The first session stays readable after the second enumeration replaced the first.
        if (first) checkSession({first.get(), &firstLocations, 1, false, &statuses, bridges.get()});
    }
    return 0;
}
