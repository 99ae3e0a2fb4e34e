/*
 * Builds a qorsim sandbox, makes it the working directory and loads the manager library there.
 * Both constructors end in enter(), which binds mManager or throws. Fixture and log are plain
 * files in the sandbox root.
 */
#include "e2eSandbox.h"

#include <dlfcn.h>

#include <fstream>
#include <stdexcept>

namespace {

// The topology with the registration of the test plug-in added as its last key.
std::string withRegistration(const std::string& topology) {
    const std::size_t end = topology.rfind('}');
    if (end == std::string::npos) throw std::invalid_argument("topology is no JSON object");
    // For "{}" the search stops at index 1, which equals end, so no comma is added; a first key
    // stops it earlier.
    const bool empty = topology.find_first_not_of(" \t\n{", topology.find('{') + 1) >= end;
    return topology.substr(0, end) + (empty ? "" : ",") +
           R"("registrations": {"test.ini": {"Plugin": {"QorPluginInterfaceVersion": 1,
               "QorPluginPath": ")" ZUQOR_TEST_PLUGIN R"("}}}})";
}

}  // namespace

cE2eSandbox::cE2eSandbox(const std::string& topology, const std::string& fixture)
    : mSandbox(std::make_unique<zuqorTest::cQorsimSandbox>(withRegistration(topology))) {
    writeFixture(fixture);
    enter();
}

cE2eSandbox::cE2eSandbox(const std::string& topology, const std::vector<std::string>& options)
    : mSandbox(std::make_unique<zuqorTest::cQorsimSandbox>(topology, options)) {
    enter();
}

void cE2eSandbox::enter() {
    mInside = std::make_unique<zuqorTest::cWorkingDirectory>(mSandbox->root());
    mLibrary = dlopen(ZUQOR_SANDBOX_MANAGER, RTLD_NOW | RTLD_LOCAL);
    if (mLibrary == nullptr) throw std::runtime_error(dlerror());
    if (const char* missing = bindManagerApi(mLibrary, mManager)) throw std::runtime_error(missing);
}

cE2eSandbox::~cE2eSandbox() {
    // Runs before the members are destroyed, so the library is closed while the process is still
    // inside the sandbox.
    if (mLibrary != nullptr) dlclose(mLibrary);
}

void cE2eSandbox::writeFixture(const std::string& fixture) const {
    // The temporary stream closes with this statement, so the new text is written out before the
    // method returns.
    std::ofstream(mSandbox->root() + "/qorTestPlugin.json") << fixture;
}

std::string cE2eSandbox::pluginLog() const {
    return zuqorTest::readFile(mSandbox->root() + "/qorTestPlugin.log");
}
