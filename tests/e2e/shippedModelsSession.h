// One session of the manager in a sandbox of its own, with the PCI plug-in and the shipped model
// files: the library is loaded afresh for each, so the PCI plug-in reads that sandbox's names
// file. Queries give their value, or the status that refused it.
#ifndef ZUQOR_TESTS_E2E_SHIPPEDMODELSSESSION_H
#define ZUQOR_TESTS_E2E_SHIPPEDMODELSSESSION_H

#include "e2eSandbox.h"

#include <zuqor/qorManager.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#ifndef ZUQOR_EXAMPLE_MODELS
#error "the session needs ZUQOR_EXAMPLE_MODELS, the directory of the shipped model files"
#endif

class cShippedModelsSession {
public:
    // `topology` is a qorsim description; "pciPlugin": true registers the PCI plug-in.
    explicit cShippedModelsSession(const std::string& topology)
        : mSandbox(topology, std::vector<std::string>{"--models", ZUQOR_EXAMPLE_MODELS}) {
        mStatus = mSandbox.manager().initialize(kQorManInitDefault, &mSession);
    }
    ~cShippedModelsSession() {
        if (mStatus == 0) mSandbox.manager().finalize(mSession);
    }
    cShippedModelsSession(const cShippedModelsSession&) = delete;
    cShippedModelsSession& operator=(const cShippedModelsSession&) = delete;

    std::int32_t status() const { return mStatus; }

    std::vector<std::int32_t> handles() const {
        std::size_t count = 0;
        mSandbox.manager().getDeviceHandles(mSession, nullptr, &count);
        std::vector<std::int32_t> all(count);
        if (count != 0 && mSandbox.manager().getDeviceHandles(mSession, all.data(), &count) != 0)
            return {};
        return all;
    }
    // "_" for a text that the manager does not have.
    std::string text(std::int32_t handle, std::uint32_t attribute) const {
        char value[kQorManTextBufferSize] = "unset";
        const std::int32_t status =
            mSandbox.manager().getDeviceAttributeUTF8(mSession, handle, attribute, value);
        if (status == kQorManErrAttributeNotSupported) return "_";
        return status == 0 ? std::string(value) : "status " + std::to_string(status);
    }
    // The value, or the status when there is none (no status is a plausible value here).
    std::int32_t number(std::int32_t handle, std::uint32_t attribute) const {
        std::int32_t value = 12345;
        const std::int32_t status =
            mSandbox.manager().getDeviceAttributeI32(mSession, handle, attribute, &value);
        return status == 0 ? value : status;
    }
    std::map<std::int32_t, std::string> deviceNames() const {
        std::map<std::int32_t, std::string> names;
        for (std::int32_t handle : handles()) names[handle] = text(handle, kQorManAttrDeviceName);
        return names;
    }
    // The PCI plug-in's names file as it stands in the sandbox.
    std::string namesFile() const {
        return zuqorTest::readFile(mSandbox.root() + "/var/lib/zuqormanager/zuqorpci.ini");
    }

private:
    cE2eSandbox mSandbox;
    std::int32_t mSession = 0;
    std::int32_t mStatus = 0;
};

#endif
