// The devices of the driver's tree that the manager's built-in plug-in or its device cache
// leaves out, and the terminal names that two devices carry. One manager session is run, as an
// application would run it, with an observer that hears each of those decisions.
#include "checkSupport.h"
#include "checks.h"
#include "iEnumerationObserver.h"
#include "platform/tDeviceIterator.h"
#include "sandboxLibraries.h"
#include "stateFiles.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorStatus.h>

#include <sys/stat.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace qorcheck {
namespace {

namespace nMgr = ZUQOR_NAMESPACE;

constexpr const char kCheck[] = "driver";

// A device whose properties were read, with the values as the built-in plug-in saw them; the later
// reports explain a refusal from these values.
struct sReadDevice {
    std::string directory;
    nMgr::sDriverDeviceView view;
};

// A device that the built-in plug-in gave up, with the property that stopped it and the status of
// that failure.
struct sSkippedDevice {
    std::string directory;
    std::string property;
    std::int32_t code = 0;
};

// A text of a device that the built-in plug-in went on without.
struct sUnreadText {
    std::string directory;
    std::string property;
    std::int32_t code = 0;
    std::int64_t port = -1;  // the port whose property ended the port list, -1 for no port
};

// A terminal name met a second time: address is the device where the clash was noticed, first the
// one that already carried the name.
struct sSharedName {
    nMgr::sQorDeviceAddress address;
    std::string name;
    nMgr::sQorDeviceAddress first;
};

// A library inside the sandbox is held back here too, without a word: the registration check
// has named it.
class cCollector : public cSandboxLibraryGuard {
public:
    // The callbacks only record. The findings are written after the session, because several of
    // them join what separate callbacks told, such as a refusal and the values read at the same
    // address.
    void driverTreeUnreadable(std::int32_t code) override { treeFailure = code; }
    void driverDeviceRead(const char* directory, const nMgr::sDriverDeviceView& device) override {
        // The directory is copied into a std::string, so the record does not depend on how long
        // the caller's pointer stays valid.
        read.push_back({directory, device});
    }
    void driverDeviceSkipped(const char* directory, const char* property,
                             std::int32_t code) override {
        skipped.push_back({directory, property, code});
    }
    void driverPortsEnded(const char* directory, std::uint32_t port, const char* property,
                          std::int32_t code) override {
        // The unsigned 32-bit port fits into the signed 64-bit field, so -1 can never be mistaken
        // for a port number.
        unread.push_back({directory, property, code, port});
    }
    void driverTextUnread(const char* directory, const char* property, std::int32_t code) override {
        unread.push_back({directory, property, code, -1});
    }
    void deviceRefused(const nMgr::sQorDeviceAddress& address, std::int32_t code) override {
        // Keyed by address: a second refusal at the same address replaces the code of the first.
        refused[address] = code;
    }
    void terminalNameShared(const nMgr::sQorDeviceAddress& address, const std::string& name,
                            const nMgr::sQorDeviceAddress& first) override {
        shared.push_back({address, name, first});
    }

    // Stays 0 unless the tree could not be listed.
    std::int32_t treeFailure = 0;
    std::vector<sReadDevice> read;
    std::vector<sSkippedDevice> skipped;
    std::vector<sUnreadText> unread;
    std::map<nMgr::sQorDeviceAddress, std::int32_t> refused;
    std::vector<sSharedName> shared;
};

using tEnumerationObserving = tObserving<nMgr::iEnumerationObserver, nMgr::setEnumerationObserver>;

// The name of the status followed by its number, so that it can be looked up either way.
std::string codeText(std::int32_t code) {
    return std::string(qorStatus_name(code)) + " " + std::to_string(code);
}

std::string addressText(const nMgr::sQorDeviceAddress& address) {
    return pciAddress(address.bus, address.device, address.function);
}

// The directory's name below the tree, as the user sees it in the tree.
sSubject directorySubject(const std::string& directory, const std::string& device = "") {
    sSubject subject = fileSubject(directory);
    subject.device = device;
    return subject;
}

// The driver's tree keeps the properties in two directories, told apart here by the prefix "pci":
// pciBusNumber gives busProperties/pciBusNumber, and modelName gives deviceProperties/modelName.
std::string propertyFile(const std::string& property) {
    const bool bus = property.rfind("pci", 0) == 0;
    return std::string(bus ? "busProperties/" : "deviceProperties/") + property;
}

// Reports a device that never reached the manager, because a property it needs could not be read.
void reportSkipped(const sSkippedDevice& device, cFindings& findings) {
    std::string why;
    // The length is tested first, so that a qorUpstreamMap that is there but too long is not
    // described as absent.
    if (device.code == kZuPemoErrBufferTooSmall) {
        why = "its " + propertyFile(device.property) +
              " is longer than the built-in plug-in reads (256 bytes for a text, 11 for a number)";
    } else if (device.property == "qorUpstreamMap") {
        why =
            "it has neither deviceProperties/qorUpstreamMap nor a downstream port "
            "(qorDsPortMap0 with qorDsPortVisibleName0), so nothing places it in a chain";
    } else {
        why = "its " + propertyFile(device.property) + " cannot be read (" + codeText(device.code) +
              ")";
    }
    report(findings, eSeverity::kError, kCheck, directorySubject(device.directory),
           "the built-in plug-in leaves this device out: " + why,
           "the kernel driver must publish " + propertyFile(device.property) +
               " for the device; update or reload the driver");
}

// Why the built-in plug-in could not read the text `property`, which is there.
std::string unreadText(const std::string& property, std::int32_t code) {
    if (code == kZuPemoErrBufferTooSmall) {
        return "its " + property + " is longer than the 256 bytes that the built-in plug-in reads";
    }
    return "its " + property + " cannot be read (" + codeText(code) + ")";
}

// Finds a device by its directory; nullptr when the built-in plug-in did not read one there. The
// pointer leads into collector.read, so it holds only while nothing is added to that vector, which
// is the case once the session is over.
const sReadDevice* driverDeviceIn(const cCollector& collector, const std::string& directory) {
    for (const sReadDevice& device : collector.read) {
        if (device.directory == directory) return &device;
    }
    return nullptr;
}

// A text that the driver publishes and the built-in plug-in could not read: a port cut off, and
// with it the place in the chain of whatever is connected there, or a name or map left unset.
// A property that is not there at all (after the last port, on a device without a terminal name)
// is the driver's own choice and no finding.
void reportUnread(const cCollector& collector, const sUnreadText& text, cFindings& findings) {
    const std::string path = text.directory + "/" + propertyFile(text.property);
    struct stat info = {};
    // This is where a property that does not exist is passed over. lstat looks at the entry
    // itself, so a symbolic link counts as there even if its target is gone.
    if (lstat(path.c_str(), &info) != 0) return;
    sSubject subject = fileSubject(path);
    // The address and the model are added when the device was read as well; otherwise the path of
    // the property has to do.
    if (const sReadDevice* device = driverDeviceIn(collector, text.directory)) {
        subject.address = addressText(device->view.address);
        subject.model = device->view.modelName;
        // "_" stands for a device without a terminal name and is not shown as one.
        if (device->view.terminalName != "_") subject.device = device->view.terminalName;
    }
    const std::string why = unreadText(text.property, text.code);
    // A port number from 0 up means that the port list was cut there. With port 2, ports 0 and 1
    // remain and port 2 and those after it are lost, which harms the devices connected there;
    // hence an error, while a lost name or map below is a warning.
    if (text.port >= 0) {
        report(
            findings, eSeverity::kError, kCheck, subject,
            "the built-in plug-in drops port " + std::to_string(text.port) +
                " of this device and every port after it: " + why +
                ", so a device connected to that port shows as a top device without a name",
            "the kernel driver must publish each port's qorDsPortMap and qorDsPortVisibleName "
            "in at most 255 bytes, the most an application can read; update or reload the driver");
        return;
    }
    const bool name = text.property == "qorTerminalDeviceName";
    report(
        findings, eSeverity::kWarning, kCheck, subject,
        std::string("the built-in plug-in reports this device without its ") +
            (name ? "terminal name" : "upstream map") + ": " + why,
        "the kernel driver must publish " + text.property +
            " in at most 255 bytes, the most an application can read; update or reload the driver");
}

// Why the cache found a device of the driver inconsistent, from the values the plug-in read.
std::string inconsistency(const nMgr::sDriverDeviceView& device) {
    // The tests run from the plainest fault to the least plain, and the first that fits is the
    // answer, so each later one may rely on the earlier ones having failed.
    if (device.category == 0) return "its qorDeviceCategory is 0, which marks no device";
    // "_" counts as empty here, as it does for the terminal name below.
    if (device.modelName.empty() || device.modelName == "_") return "its modelName is empty";
    const bool terminal = device.terminalName != "_" && !device.terminalName.empty();
    // A device with 2 ports and no terminal name ends here; one with a single port goes on to the
    // next test.
    if (!terminal && device.portCount > 1) {
        return "it has " + std::to_string(device.portCount) +
               " downstream ports but no qorTerminalDeviceName; only a terminal device has more "
               "than one";
    }
    // What is left without a terminal name has at most one port, so the cause given is the
    // upstream map. The map is quoted but not followed here; that it leads to no bus is concluded
    // from the refusal.
    if (!terminal) {
        return "it has no qorTerminalDeviceName, and its qorUpstreamMap '" + device.upstreamMap +
               "' leads to no bus, so it hangs on nothing";
    }
    // Reached only by a terminal device with a category and a model name, for which the map and
    // the lack of ports remain as the cause.
    return "its upstream map '" + device.upstreamMap + "' leads to no bus and it has no port";
}

// Reports a device that the manager would not take. driverDevice is nullptr when the built-in
// plug-in read nothing at this address; the device then came from another plug-in, and only its
// address and the code can be told.
void reportRefused(const nMgr::sQorDeviceAddress& address, std::int32_t code,
                   const sReadDevice* driverDevice, cFindings& findings) {
    sSubject subject;
    subject.address = addressText(address);
    if (driverDevice == nullptr) {
        report(findings, eSeverity::kError, kCheck, subject,
               "the manager leaves out the device that a plug-in reports here (" + codeText(code) +
                   ")",
               "run qorcheck -v and see the plug-in's findings for this address");
        return;
    }
    subject.file = driverDevice->directory;
    subject.model = driverDevice->view.modelName;
    // Only kQorManErrInvalidDevice speaks of values that do not fit together; for any other code
    // the values would explain nothing, so the code itself is given.
    const std::string why = code == kQorManErrInvalidDevice
                                ? inconsistency(driverDevice->view)
                                : "reading it failed with " + codeText(code);
    report(findings, eSeverity::kError, kCheck, subject,
           "the manager leaves this device of the driver out: " + why,
           "the kernel driver must publish a consistent device; update or reload the driver");
}

// Finds a device by its address. Equality is built from operator<, the order that the maps use
// too: two addresses are equal when neither comes before the other. If several devices have the
// address, the first one read is returned, the one the manager keeps.
const sReadDevice* driverDeviceAt(const cCollector& collector,
                                  const nMgr::sQorDeviceAddress& address) {
    for (const sReadDevice& device : collector.read) {
        const nMgr::sQorDeviceAddress& at = device.view.address;
        if (!(at < address) && !(address < at)) return &device;
    }
    return nullptr;
}

// Tells whether the device at this address lost its place through a shared name. Both sides of
// each pair count, because the manager leaves both out.
bool holdsSharedName(const cCollector& collector, const nMgr::sQorDeviceAddress& address) {
    const auto same = [&address](const nMgr::sQorDeviceAddress& other) {
        return !(other < address) && !(address < other);
    };
    for (const sSharedName& shared : collector.shared) {
        if (same(shared.address) || same(shared.first)) return true;
    }
    return false;
}

// One finding for each clash, placed at the later device and naming the earlier one in its text.
// The file is filled in only if the later device is one of the driver's.
void reportShared(const cCollector& collector, const sSharedName& shared, cFindings& findings) {
    sSubject subject;
    subject.address = addressText(shared.address);
    subject.device = shared.name;
    if (const sReadDevice* device = driverDeviceAt(collector, shared.address)) {
        subject.file = device->directory;
    }
    report(findings, eSeverity::kError, kCheck, subject,
           "the terminal name " + shared.name + " is carried by the device at " +
               addressText(shared.first) + " too, so the manager leaves both out",
           "a terminal name must be unique: give one of them another name (the driver's "
           "qorTerminalDeviceName, or the PCI plug-in's names file)");
}

// Two devices of the driver at one address: the manager keeps the first it reads.
void reportSameAddress(const cCollector& collector, cFindings& findings) {
    // emplace does not replace an entry, so the map keeps the first device of each address. If A,
    // B and C share one address, B and C each get a warning that names A.
    std::map<nMgr::sQorDeviceAddress, const sReadDevice*> first;
    for (const sReadDevice& device : collector.read) {
        const auto inserted = first.emplace(device.view.address, &device);
        if (inserted.second) continue;
        sSubject subject = directorySubject(device.directory);
        subject.address = addressText(device.view.address);
        report(findings, eSeverity::kWarning, kCheck, subject,
               "this device has the PCI address of " + inserted.first->second->directory +
                   ", which the manager keeps instead",
               "the kernel driver must give each device its own pciBusNumber, pciDeviceNumber "
               "and pciFunctionNumber");
    }
}

}  // namespace

// Runs one manager session with the collector listening, then turns its records into findings:
// first what the built-in plug-in could not read, then what the manager refused, and last the
// devices that went through.
void checkDriver(const sCheckOptions&, cFindings& findings) {
    cCollector collector;
    std::int32_t session = 0;
    std::int32_t status = 0;
    // The session's PCI plug-in waits for the writers' lock; a long wait is told, not sat out
    // in silence (the state check names the holder too).
    if (const pid_t holder = qorls::lockHolder(qorls::stateDirectory())) {
        // The file name is appended directly, so the state directory must end in a slash.
        std::cerr << "qorcheck: " << qorls::stateDirectory() << "zuqorpci.loc is locked by process "
                  << holder << "; the manager's session waits for it, at most 5 seconds\n";
    }
    {
        // The observer is set for this block only. It must be in place before the session opens,
        // since the devices are read and judged during it, and is taken away before the records
        // are used.
        const tEnumerationObserving observing(collector);
        status = qorManager_initialize(kQorManInitDefault, &session);
        // Only a session that was opened may be closed; a negative status left none behind.
        if (status >= 0) qorManager_finalize(session);
    }
    if (status < 0) {
        report(findings, eSeverity::kError, kCheck, sSubject{},
               "the manager cannot open a session (" + codeText(status) + ": " +
                   qorStatus_describe(status) + "), so no device is reported",
               "see the bridge-library and registration findings above");
        // Nothing the collector heard from a session that failed is reported, as it may be
        // incomplete.
        return;
    }
    // The check goes on after this: other plug-ins may still have reported devices that were
    // refused or share a name.
    if (collector.treeFailure != 0) {
        report(findings, eSeverity::kError, kCheck, fileSubject(nMgr::nZUPEMO000::kDeviceTreeRoot),
               "the built-in plug-in cannot list the driver's device tree (" +
                   codeText(collector.treeFailure) + "), so it reports no device",
               "let every user read the directory");
    }
    for (const sUnreadText& text : collector.unread) reportUnread(collector, text, findings);
    for (const sSkippedDevice& device : collector.skipped) reportSkipped(device, findings);
    reportSameAddress(collector, findings);
    for (const auto& refused : collector.refused) {
        // The lookup gives nullptr for a device of another plug-in, which reportRefused tells
        // apart.
        reportRefused(refused.first, refused.second, driverDeviceAt(collector, refused.first),
                      findings);
    }
    for (const sSharedName& shared : collector.shared) reportShared(collector, shared, findings);
    for (const sReadDevice& device : collector.read) {
        // A device that was refused or shares its name already has its error, and a sound note
        // beside it would contradict that. Both tests go by address.
        if (collector.refused.count(device.view.address) != 0 ||
            holdsSharedName(collector, device.view.address)) {
            continue;
        }
        // The placeholder "_" becomes an empty name, so the subject shows no device name at all.
        sSubject subject = directorySubject(device.directory, device.view.terminalName == "_"
                                                                  ? std::string()
                                                                  : device.view.terminalName);
        subject.address = addressText(device.view.address);
        subject.model = device.view.modelName;
        reportSound(findings, kCheck, subject, "the built-in plug-in reports this device");
    }
}

}  // namespace qorcheck
