#include "qorPluginWrapper/cQorPluginWrapper.h"

#include "error/zuerrRaise.h"
#include "platform/zudynlib.h"
#include "qorNoValue.h"

#include <zuqor/qorManager.h>

#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nZuQorPluginWrapper_15_0 {
namespace {

// Each lookup has a status of its own, which throws when the lookup failed.
template <class tEntry>
void bindEntry(void* library, const char* name, tEntry& entry) {
    zuerr::ThrowingStatus status;
    entry = reinterpret_cast<tEntry>(nZUPEMO000::zudynlib_symbol(library, name, status));
}

// The library's own code goes on unchanged; a positive status is a success.
void passOn(std::int32_t status) {
    if (status < 0) ZUERR_RAISE_OUTSIDE(status);
}

}  // namespace

cQorPluginWrapper::cQorPluginWrapper(const std::string& path) : mPath(path) {
    try {
        bind();
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        unload();
        throw;
    }
}

cQorPluginWrapper::~cQorPluginWrapper() {
    if (mInitialized) finalize();
    unload();
}

void cQorPluginWrapper::bind() {
    {
        zuerr::ThrowingStatus status;
        mLibrary =
            nZUPEMO000::zudynlib_load(mPath.c_str(), nZUPEMO000::kDynamicLibraryFlags, status);
    }
    // A missing function throws from its lookup; one at address 0 is reported afterwards.
    bool allBound = true;
#define ZUQOR_PLUGIN_BIND(returnType, name, parameters)     \
    bindEntry(mLibrary, "qorPlugin_" #name, mEntries.name); \
    allBound = allBound && mEntries.name != nullptr;
    ZUQOR_PLUGIN_FUNCTIONS(ZUQOR_PLUGIN_BIND)
#undef ZUQOR_PLUGIN_BIND
    if (!allBound) ZUERR_RAISE(kQorManErrInvalidParam);
}

void cQorPluginWrapper::unload() {
    if (mLibrary == nullptr) return;
    nZUPEMO000::zudynlib_unload(mLibrary);
    mLibrary = nullptr;
}

void cQorPluginWrapper::initialize() {
    passOn(mEntries.initialize());
    mInitialized = true;
}

void cQorPluginWrapper::finalize() {
    mEntries.finalize();
    mInitialized = false;
}

void cQorPluginWrapper::getDeviceCount(std::uint32_t& count) {
    passOn(mEntries.getDeviceCount(&count));
}

void cQorPluginWrapper::getDeviceAttributeI32(std::uint32_t deviceIndex, std::uint32_t attributeId,
                                              std::int32_t& value) {
    passOn(queryDeviceAttributeI32(deviceIndex, attributeId, value));
}

void cQorPluginWrapper::getDeviceAttributeUTF8(std::uint32_t deviceIndex, std::uint32_t attributeId,
                                               std::string& value) {
    passOn(queryDeviceAttributeUTF8(deviceIndex, attributeId, value));
}

std::int32_t cQorPluginWrapper::queryDeviceAttributeI32(std::uint32_t deviceIndex,
                                                        std::uint32_t attributeId,
                                                        std::int32_t& value) {
    std::int32_t local = nNoValue::kNumber;
    const std::int32_t status = mEntries.getDeviceAttributeI32(deviceIndex, attributeId, &local);
    if (nNoValue::storeIfNoValue(status, value)) return kQorManSuccess;
    if (status == kQorManErrInvalidParam) return status;
    passOn(status);
    value = local;
    return kQorManSuccess;
}

std::int32_t cQorPluginWrapper::queryDeviceAttributeUTF8(std::uint32_t deviceIndex,
                                                         std::uint32_t attributeId,
                                                         std::string& value) {
    // Zeroed, so that a library that reports success without writing gives "".
    char buffer[kQorPluginTextBufferSize] = {};
    const std::int32_t status = mEntries.getDeviceAttributeUTF8(deviceIndex, attributeId, buffer);
    if (nNoValue::storeIfNoValue(status, value)) return kQorManSuccess;
    if (status == kQorManErrInvalidParam) return status;
    passOn(status);
    // A library may fill the whole buffer without a NUL.
    value.assign(buffer, strnlen(buffer, sizeof buffer));
    return kQorManSuccess;
}

std::string cQorPluginWrapper::getName() { return mPath; }

}  // namespace nZuQorPluginWrapper_15_0
}  // namespace ZUQOR_NAMESPACE
