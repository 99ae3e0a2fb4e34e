/*
 * Runs topology discovery over a simulated machine, either through the plug-in cache's whole
 * initialization or model by model, and turns the records into text for comparison. The
 * constructor writes the model files below the sandbox root, where the filesystem object of each
 * run looks for them. Each run builds its own collaborators, so no finder, model database or name
 * database is carried over to the next. The runs that bypass the cache must load names and models
 * and open a session themselves before they ask for a model.
 */
#include "discoverySandbox.h"

#include "../support/descriptionMember.h"
#include "../support/workingDirectory.h"
#include "cPEMODeviceFinder.h"
#include "cPciModelInfoDbTemplated.h"
#include "cPciQorPluginCache.h"
#include "cTerminalNameDb.h"
#include "cTopologyDiscovery.h"
#include "error/zuerrException.h"
#include "failingAttributeBridges.h"
#include "inifile/cIniFile.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace pciPluginTest {
namespace {

namespace z = ZUQOR_NAMESPACE;

// The directory macro must expand to a string literal, since it is joined to the file name at
// compile time.
const char kBridgeLibrary[] = ZUQOR_SANDBOX_LIBRARY_DIR "/libzupcibrd.so.1";

// The collaborators of one initialization, made in the plug-in's order.
struct sCollaborators {
    sCollaborators(const std::string& root, const tAttributeFailures& failures)
        : bridges(kBridgeLibrary),
          counting(bridges, failures),
          filesystem(root),
          names(filesystem, namesFile) {}

    // Members are constructed in the order declared here, whatever the initializer list says. The
    // bridges must therefore stand before the wrapper that refers to them, and the filesystem and
    // names file before the name database built from them.
    z::cPEMODeviceFinder finder;
    z::nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex bridges;
    cFailingAttributeBridges counting;
    cSandboxFilesystem filesystem;
    z::cIniFile namesFile;
    z::cTerminalNameDb names;
    z::cPciModelInfoDbTemplated<z::cIniFile> models;
};

// The mask keeps the value within two digits, which with the terminator fill the buffer exactly;
// 0x105 prints as 05.
std::string hex2(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

}  // namespace

// The sandbox member is built first because root() reads from it. Each stream is a temporary that
// closes at the end of its statement, so a model file is complete before the next one is begun.
cDiscoverySandbox::cDiscoverySandbox(const std::string& topology,
                                     const std::vector<tModelFile>& models)
    : mSandbox(topology) {
    const std::string directory = root() + "/usr/lib/zuqormanager/hardwareregistration";
    std::filesystem::create_directories(directory);
    for (const tModelFile& model : models)
        std::ofstream(directory + "/" + model.first) << model.second;
}

sDiscovery cDiscoverySandbox::discover(const tAttributeFailures& failures) const {
    // Declared before the collaborators so that it outlives them: they are built, used and
    // destroyed within its lifetime.
    zuqorTest::cWorkingDirectory inside(root());
    sCollaborators with(root(), failures);
    z::cPciQorPluginCache cache;
    // The cache gets the wrapper and not the bridges themselves; otherwise no opening would be
    // counted and no chosen attribute would fail. An exception from here passes to the caller, and
    // no result is returned.
    cache.initialize(with.finder, with.counting, with.models, with.filesystem, with.names);
    sDiscovery result;
    result.devices = cache.devices();
    result.bridgesOpened = with.counting.opens();
    result.everyBridgeClosed = with.counting.allClosed();
    return result;
}

std::string cDiscoverySandbox::failureOf(int index) const {
    const sFailure failure = failureIn(index);
    if (!failure.raised) return "<none>";
    // A bridge left open replaces the message, so a test that expects a certain message also
    // checks that the failing discovery closed its bridges.
    if (!failure.everyBridgeClosed) return "<a bridge left open>";
    return failure.message;
}

sFailure cDiscoverySandbox::failureIn(int index, const tAttributeFailures& failures) const {
    zuqorTest::cWorkingDirectory inside(root());
    sCollaborators with(root(), failures);
    with.names.load();
    with.models.load(with.filesystem);
    with.counting.OpenSession(0);
    z::cTopologyDiscovery discovery(with.finder, with.counting, with.models, with.names);
    std::vector<sPciDeviceRecord> devices;
    sFailure failure;
    // Only discovery itself is guarded. An error in loading the names or models, or one of another
    // exception type, leaves this method and is not reported as a failure of the model.
    try {
        discovery.discoverModel(index, devices);
    } catch (const z::zuerr::Exception& error) {
        failure.raised = true;
        failure.code = error.code();
        failure.message = zuqorTest::member(error.what(), "Message");
    }
    // Asked after the catch, so bridges closed while the exception unwound count as closed.
    failure.everyBridgeClosed = with.counting.allClosed();
    return failure;
}

std::vector<sPciDeviceRecord> cDiscoverySandbox::observe(z::iDiscoveryObserver& observer) const {
    zuqorTest::cWorkingDirectory inside(root());
    sCollaborators with(root(), {});
    with.names.load();
    // The observer goes to the model database here and to discovery below, since both report to
    // it.
    with.models.load(with.filesystem, &observer);
    with.counting.OpenSession(0);
    z::cTopologyDiscovery discovery(with.finder, with.counting, with.models, with.names, &observer);
    // One list collects the records of all models, so those found before a later model fails are
    // kept.
    std::vector<sPciDeviceRecord> devices;
    for (int model = 0; model < with.models.getModelCount(); ++model) {
        try {
            discovery.discoverModel(model, devices);
        } catch (const std::exception&) {
            // As initialization does: the rest of the model is given up.
        }
    }
    with.counting.CloseSession();
    with.names.release();
    return devices;
}

std::string cDiscoverySandbox::namesFile() const {
    return zuqorTest::readFile(root() + "/var/lib/zuqormanager/zuqorpci.ini");
}

// Opening the stream replaces any earlier content. The state directory must exist already, because
// a stream creates the file but no directories.
void cDiscoverySandbox::writeNamesFile(const std::string& text) const {
    std::ofstream(root() + "/var/lib/zuqormanager/zuqorpci.ini") << text;
}

// Bus and device in the address are hexadecimal, but the upstream and secondary buses are decimal:
// bus 0x10 reads 10 in the address and 16 after "up=".
std::string describe(const sPciDeviceRecord& record) {
    std::string text = hex2(record.address.bus) + ":" + hex2(record.address.device) + "." +
                       std::to_string(record.address.function) + " " + record.modelName +
                       " cat=" + std::to_string(record.deviceCategory) +
                       " name=" + record.terminalName +
                       " up=" + std::to_string(record.upstreamBus) +
                       " perLabel=" + std::to_string(record.linkWidthPerLabel) + " ports=[";
    for (std::size_t k = 0; k < record.ports.size(); ++k) {
        const auto& port = record.ports[k];
        text += (k == 0 ? "" : " ") + port.label + "/" + std::to_string(port.secondaryBus) + "/" +
                std::to_string(port.linkWidth) + "/" + std::to_string(port.linkParameter);
    }
    return text + "]";
}

// The order of the records is kept, so comparing two results also compares the order of discovery.
std::vector<std::string> describeAll(const std::vector<sPciDeviceRecord>& records) {
    std::vector<std::string> lines;
    for (const auto& record : records) lines.push_back(describe(record));
    return lines;
}

// A record without ports gives an empty string. A port labelled 1 at x4 of x8, with parameter 3
// and maximum generation 4, reads "1 x4/x8 g3/g4".
std::string describeLinks(const sPciDeviceRecord& record) {
    std::string text;
    for (const auto& port : record.ports)
        text += (text.empty() ? "" : ", ") + port.label + " x" + std::to_string(port.linkWidth) +
                "/x" + std::to_string(port.maxLinkWidth) + " g" +
                std::to_string(port.linkParameter) + "/g" + std::to_string(port.maxLinkGeneration);
    return text;
}

}  // namespace pciPluginTest
