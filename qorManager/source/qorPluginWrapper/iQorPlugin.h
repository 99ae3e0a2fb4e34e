// A source of devices inside the manager: the built-in enumeration plug-in, or an external plug-in
// library behind its wrapper. Failures are thrown as zuerr::Exception; an attribute without a
// value reads -1 or "_".
#ifndef ZUQOR_QORMANAGER_QORPLUGINWRAPPER_IQORPLUGIN_H
#define ZUQOR_QORMANAGER_QORPLUGINWRAPPER_IQORPLUGIN_H

#include "error/zuerrException.h"

#include <zuqor/qorManager.h>

#include <cstdint>
#include <string>

namespace ZUQOR_NAMESPACE {
namespace nZuQorPluginWrapper_15_0 {

class iQorPlugin {
public:
    virtual ~iQorPlugin() = default;

    // Enumerates the devices; their indexes are valid until the next finalize.
    virtual void initialize() = 0;
    virtual void finalize() = 0;
    virtual void getDeviceCount(std::uint32_t& count) = 0;
    virtual void getDeviceAttributeI32(std::uint32_t deviceIndex, std::uint32_t attributeId,
                                       std::int32_t& value) = 0;
    virtual void getDeviceAttributeUTF8(std::uint32_t deviceIndex, std::uint32_t attributeId,
                                        std::string& value) = 0;

    // The same two queries for attributes that a plug-in may not know: its -388802 is returned
    // (the value untouched) instead of thrown; 0 on success; every other failure is thrown.
    virtual std::int32_t queryDeviceAttributeI32(std::uint32_t deviceIndex,
                                                 std::uint32_t attributeId, std::int32_t& value) {
        return unknownAsStatus([&] { getDeviceAttributeI32(deviceIndex, attributeId, value); });
    }
    virtual std::int32_t queryDeviceAttributeUTF8(std::uint32_t deviceIndex,
                                                  std::uint32_t attributeId, std::string& value) {
        return unknownAsStatus([&] { getDeviceAttributeUTF8(deviceIndex, attributeId, value); });
    }
    // For diagnosis only.
    virtual std::string getName() = 0;

private:
    template <class tQuery>
    static std::int32_t unknownAsStatus(tQuery&& query) {
        try {
            query();
        } catch (const zuerr::Exception& failure) {
            if (failure.code() != kQorManErrInvalidParam) throw;
            return kQorManErrInvalidParam;
        }
        return kQorManSuccess;
    }
};

}  // namespace nZuQorPluginWrapper_15_0
}  // namespace ZUQOR_NAMESPACE

#endif
