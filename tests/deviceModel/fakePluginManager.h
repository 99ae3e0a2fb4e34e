// A plug-in manager for the device and cache tests: it answers every per-device query from a
// table the test fills in and may change between calls, and raises a chosen code for a chosen
// query.
#ifndef ZUQOR_TESTS_DEVICEMODEL_FAKEPLUGINMANAGER_H
#define ZUQOR_TESTS_DEVICEMODEL_FAKEPLUGINMANAGER_H

#include "error/zuerrRaise.h"
#include "sDownstreamPortInfo.h"
#include "sQorDeviceAddress.h"

#include <zuqor/qorManager.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace zuqorTest {

using ZUQOR_NAMESPACE::sDownstreamPortInfo;
using ZUQOR_NAMESPACE::sQorDeviceAddress;

// Names one value per plug-in query so that a test can make exactly that query fail through
// `failures`.
enum class eQuery {
    modelName,
    category,
    terminalName,
    linkWidthPerLabel,
    value09,
    value0A,
    dsPortCount,
    upstreamBus,
    dsPortInfo,
};

// The defaults pass the model and category check but describe a device that is neither terminal
// nor linked and has no port. It cannot be built as it stands, so tests start from terminalDevice
// or chainDevice.
struct sFakeDevice {
    std::string modelName = "Box";
    std::int32_t category = 1;
    std::string terminalName = "_";
    std::int32_t linkWidthPerLabel = -1;
    std::int32_t value09 = -1;
    std::int32_t value0A = -1;
    // -1 means no upstream link.
    std::int32_t upstreamBus = -1;
    std::vector<sDownstreamPortInfo> ports;
    // Query -> the code it raises.
    std::map<eQuery, std::int32_t> failures;
    // One entry per coming terminal-name query: 0 answers `terminalName`, anything else is
    // raised. Once it is used up, `failures` decides.
    std::deque<std::int32_t> terminalNameScript;
};

// Derives the slot path from the name, so port "a" gets "MR0:a" and tests can predict it. `bus` is
// what a child's upstream bus has to equal for a link.
inline sDownstreamPortInfo port(const std::string& name, std::int32_t bus) {
    sDownstreamPortInfo info;
    info.name = name;
    info.bus = bus;
    info.slotPath = "MR0:" + name;
    info.linkWidth = 4;
    info.linkParameter = 3;
    return info;
}

// A device at the root of a chain, with its own name.
inline sFakeDevice terminalDevice(const std::string& name, std::vector<sDownstreamPortInfo> ports) {
    // The upstream bus stays -1; a test that hangs a terminal device on another chain sets it
    // afterwards.
    sFakeDevice device;
    device.terminalName = name;
    device.ports = std::move(ports);
    return device;
}

// A device without a name, hanging on `upstreamBus`.
inline sFakeDevice chainDevice(std::int32_t upstreamBus, std::vector<sDownstreamPortInfo> ports) {
    // The terminal name keeps its default "_", which marks the device as not terminal unless a
    // planted failure says otherwise.
    sFakeDevice device;
    device.upstreamBus = upstreamBus;
    device.ports = std::move(ports);
    return device;
}

// Serves as the template argument of the device class, so its query methods stand in for the real
// manager's. They look the address up on each call, which lets a test change the table at any
// time, and they return copies. The counters are public for tests to compare.
class cFakePluginManager {
public:
    std::map<sQorDeviceAddress, sFakeDevice> devices;
    // 0 lets refresh succeed; another value is raised on each refresh until the test resets it.
    std::int32_t refreshFailure = 0;
    int refreshCalls = 0;
    int listCalls = 0;
    int terminalNameCalls = 0;

    void refresh() {
        // Counted before the raise, so failed refreshes are included.
        ++refreshCalls;
        if (refreshFailure != 0) ZUERR_RAISE_OUTSIDE(refreshFailure);
    }
    std::vector<sQorDeviceAddress> listDeviceAddresses() {
        ++listCalls;
        std::vector<sQorDeviceAddress> addresses;
        // std::map iterates in key order, so the list is sorted by address whatever order the test
        // filled the table in.
        for (const auto& entry : devices) addresses.push_back(entry.first);
        return addresses;
    }

    std::string getModelName(const sQorDeviceAddress& address) {
        return answer(address, eQuery::modelName).modelName;
    }
    std::int32_t getCategory(const sQorDeviceAddress& address) {
        return answer(address, eQuery::category).category;
    }
    std::string getTerminalDeviceName(const sQorDeviceAddress& address) {
        // Counts failed and unknown-address queries too, because it runs before anything can
        // raise.
        ++terminalNameCalls;
        sFakeDevice& device = find(address);
        // A script entry takes precedence over `failures`. With the script {0, 5}, the first query
        // returns the name, the second raises 5, and the third is decided by `failures`.
        if (!device.terminalNameScript.empty()) {
            const std::int32_t code = device.terminalNameScript.front();
            // Removed before the raise, so a raising entry is used up as well and the next query
            // moves on.
            device.terminalNameScript.pop_front();
            if (code != 0) ZUERR_RAISE_OUTSIDE(code);
            return device.terminalName;
        }
        return answer(address, eQuery::terminalName).terminalName;
    }
    std::int32_t getLinkWidthPerLabel(const sQorDeviceAddress& address) {
        return answer(address, eQuery::linkWidthPerLabel).linkWidthPerLabel;
    }
    std::int32_t getValue09(const sQorDeviceAddress& address) {
        return answer(address, eQuery::value09).value09;
    }
    std::int32_t getValue0A(const sQorDeviceAddress& address) {
        return answer(address, eQuery::value0A).value0A;
    }
    std::int32_t getDsPortCount(const sQorDeviceAddress& address) {
        // Taken from the port list itself, so the count agrees with the indices getDsPortInfo
        // accepts.
        return std::int32_t(answer(address, eQuery::dsPortCount).ports.size());
    }
    std::int32_t getUpstreamBus(const sQorDeviceAddress& address) {
        return answer(address, eQuery::upstreamBus).upstreamBus;
    }
    sDownstreamPortInfo getDsPortInfo(const sQorDeviceAddress& address, std::uint32_t port) {
        // A planted failure is raised before the index is looked at, so it wins over an index out
        // of range.
        const sFakeDevice& device = answer(address, eQuery::dsPortInfo);
        if (port >= device.ports.size()) ZUERR_RAISE(kQorManErrInvalidParam);
        return device.ports[port];
    }

private:
    sFakeDevice& find(const sQorDeviceAddress& address) {
        // Uses find rather than operator[], which would quietly add a default device for an
        // unknown address.
        const auto found = devices.find(address);
        if (found == devices.end()) ZUERR_RAISE(kQorManErrInvalidParam);
        return found->second;
    }
    const sFakeDevice& answer(const sQorDeviceAddress& address, eQuery query) {
        const sFakeDevice& device = find(address);
        // Looked up per query kind, so one failing query leaves the device's other answers intact.
        const auto failure = device.failures.find(query);
        if (failure != device.failures.end()) ZUERR_RAISE_OUTSIDE(failure->second);
        return device;
    }
};

}  // namespace zuqorTest

#endif
