#include "discoverySandbox.h"

#include "../support/descriptionMember.h"
#include "../support/workingDirectory.h"
#include "cPEMODeviceFinder.h"
#include "cPciModelInfoDbTemplated.h"
#include "cPciQorPluginCache.h"
#include "cTerminalNameDb.h"
#include "cTopologyDiscovery.h"
#include "countingBridges.h"
#include "error/zuerrException.h"
#include "inifile/cIniFile.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace pciPluginTest {
namespace {

namespace z = ZUQOR_NAMESPACE;

const char kBridgeLibrary[] = ZUQOR_SANDBOX_LIBRARY_DIR "/libzupcibrd.so.1";

// The collaborators of one initialization, made in the plug-in's order.
struct sCollaborators {
    explicit sCollaborators(const std::string& root)
        : bridges(kBridgeLibrary),
          counting(bridges),
          filesystem(root),
          names(filesystem, namesFile) {}

    z::cPEMODeviceFinder finder;
    z::nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex bridges;
    cCountingBridges counting;
    cSandboxFilesystem filesystem;
    z::cIniFile namesFile;
    z::cTerminalNameDb names;
    z::cPciModelInfoDbTemplated<z::cIniFile> models;
};

std::string hex2(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

}  // namespace

cDiscoverySandbox::cDiscoverySandbox(const std::string& topology,
                                     const std::vector<tModelFile>& models)
    : mSandbox(topology) {
    const std::string directory = root() + "/usr/lib/zuqormanager/hardwareregistration";
    std::filesystem::create_directories(directory);
    for (const tModelFile& model : models)
        std::ofstream(directory + "/" + model.first) << model.second;
}

sDiscovery cDiscoverySandbox::discover() const {
    zuqorTest::cWorkingDirectory inside(root());
    sCollaborators with(root());
    z::cPciQorPluginCache cache;
    cache.initialize(with.finder, with.counting, with.models, with.filesystem, with.names);
    sDiscovery result;
    result.devices = cache.devices();
    result.bridgesOpened = with.counting.opens();
    result.everyBridgeClosed = with.counting.allClosed();
    return result;
}

std::string cDiscoverySandbox::failureOf(int index) const {
    zuqorTest::cWorkingDirectory inside(root());
    sCollaborators with(root());
    with.names.load();
    with.models.load(with.filesystem);
    with.counting.OpenSession(0);
    z::cTopologyDiscovery discovery(with.finder, with.counting, with.models, with.names);
    std::vector<sPciDeviceRecord> devices;
    try {
        discovery.discoverModel(index, devices);
    } catch (const z::zuerr::Exception& error) {
        if (!with.counting.allClosed()) return "<a bridge left open>";
        return zuqorTest::member(error.what(), "Message");
    }
    return "<none>";
}

std::string cDiscoverySandbox::namesFile() const {
    return zuqorTest::readFile(root() + "/var/lib/zuqormanager/zuqorpci.ini");
}

void cDiscoverySandbox::writeNamesFile(const std::string& text) const {
    std::ofstream(root() + "/var/lib/zuqormanager/zuqorpci.ini") << text;
}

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

std::vector<std::string> describeAll(const std::vector<sPciDeviceRecord>& records) {
    std::vector<std::string> lines;
    for (const auto& record : records) lines.push_back(describe(record));
    return lines;
}

}  // namespace pciPluginTest
