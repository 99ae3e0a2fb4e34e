// Topology discovery run in this process over a qorsim sandbox, with the collaborators that the
// plug-in's initialization uses (device finder, the sandbox bridge library behind a counting
// wrapper, a fresh model database, the filesystem object and the terminal name database), the
// file places taken from the sandbox instead of the standard directories.
#ifndef ZUQOR_TESTS_PCIPLUGIN_DISCOVERYSANDBOX_H
#define ZUQOR_TESTS_PCIPLUGIN_DISCOVERYSANDBOX_H

#include "../support/qorsimSandbox.h"
#include "cPciQorFilesystem.h"
#include "failingAttributeBridges.h"
#include "iDiscoveryObserver.h"
#include "sPciDeviceRecord.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pciPluginTest {

using ZUQOR_NAMESPACE::sPciDeviceRecord;

// The plug-in's filesystem object with the sandbox's hardware registration and state places.
class cSandboxFilesystem : public ZUQOR_NAMESPACE::cPciQorFilesystem {
public:
    explicit cSandboxFilesystem(std::string root) : mRoot(std::move(root)) {}
    std::string getHardwareRegistrationPattern() override {
        return mRoot + "/usr/lib/zuqormanager/hardwareregistration/*.ini";
    }
    std::string getStateDirectory() override { return mRoot + "/var/lib/zuqormanager/"; }

private:
    std::string mRoot;
};

struct sDiscovery {
    std::vector<sPciDeviceRecord> devices;
    int bridgesOpened = 0;
    bool everyBridgeClosed = false;
};

// What discovering one model alone raised.
struct sFailure {
    bool raised = false;
    std::int32_t code = 0;
    std::string message;  // its "Message" member
    bool everyBridgeClosed = false;
};

// A hardware registration file: its name and INI text.
using tModelFile = std::pair<std::string, std::string>;

class cDiscoverySandbox {
public:
    cDiscoverySandbox(const std::string& topology, const std::vector<tModelFile>& models);

    // One initialization's discovery inside the sandbox, reading the attributes of `failures`
    // fail with their codes; throws what discovery throws.
    sDiscovery discover(const tAttributeFailures& failures = {}) const;
    // The "Message" of what discovering model `index` alone throws, "<none>" when it succeeds.
    std::string failureOf(int index) const;
    sFailure failureIn(int index, const tAttributeFailures& failures = {}) const;

    // Discovery as initialization runs it, every model in turn, with the observer told by the
    // model database and by discovery; the records found, and nothing saved.
    std::vector<sPciDeviceRecord> observe(ZUQOR_NAMESPACE::iDiscoveryObserver& observer) const;

    std::string namesFile() const;
    void writeNamesFile(const std::string& text) const;
    const std::string& root() const { return mSandbox.root(); }

private:
    zuqorTest::cQorsimSandbox mSandbox;
};

// A device record as one line, for messages and exact comparisons:
// "BB:DD.F model cat=C name=N up=U perLabel=P ports=[label/bus/width/param ...]".
std::string describe(const sPciDeviceRecord& record);
std::vector<std::string> describeAll(const std::vector<sPciDeviceRecord>& records);
// The links of the record's ports: "label xWIDTH/xMAXWIDTH gPARAMETER/gMAXGENERATION" each,
// separated by ", ".
std::string describeLinks(const sPciDeviceRecord& record);

}  // namespace pciPluginTest

#endif
