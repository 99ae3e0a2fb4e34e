// A machine for end-to-end runs of the public interface: a qorsim sandbox that registers the test
// plug-in, with the plug-in's fixture beside it, as the working directory of the test process,
// which the sandbox flavor of the libraries reads as the root of the file system. The manager
// library takes its standard directories from the working directory when it is loaded, so it is
// loaded only once the process is inside the sandbox.
#ifndef ZUQOR_TESTS_E2E_E2ESANDBOX_H
#define ZUQOR_TESTS_E2E_E2ESANDBOX_H

#include "../support/managerApi.h"
#include "../support/qorsimSandbox.h"
#include "../support/workingDirectory.h"

#include <zuqor/qorManager.h>

#include <memory>
#include <string>
#include <vector>

class cE2eSandbox {
public:
    // `topology` is a qorsim description without "registrations": the test plug-in is
    // registered by this class. `fixture` is the test plug-in's answers (see tests/plugins).
    cE2eSandbox(const std::string& topology, const std::string& fixture);
    // A sandbox exactly as `topology` describes it (so "pciPlugin": true registers the PCI
    // plug-in), built with the qorsim `options`; no test plug-in.
    cE2eSandbox(const std::string& topology, const std::vector<std::string>& options);
    ~cE2eSandbox();
    cE2eSandbox(const cE2eSandbox&) = delete;
    cE2eSandbox& operator=(const cE2eSandbox&) = delete;

    // The manager library, loaded inside the sandbox.
    const sManagerApi& manager() const { return mManager; }

    // Replaces the fixture; the plug-in reads it at its next initialization.
    void writeFixture(const std::string& fixture) const;
    // The calls that the test plug-in logged so far, one per line.
    std::string pluginLog() const;

    const std::string& root() const { return mSandbox->root(); }

private:
    // Enters the sandbox and loads the manager library there.
    void enter();

    std::unique_ptr<zuqorTest::cQorsimSandbox> mSandbox;
    // Left before the sandbox goes.
    std::unique_ptr<zuqorTest::cWorkingDirectory> mInside;
    void* mLibrary = nullptr;
    sManagerApi mManager;
};

#endif
