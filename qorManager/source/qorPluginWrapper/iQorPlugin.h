// A source of devices inside the manager: the built-in enumeration plug-in, or an external plug-in
// library behind its wrapper. Failures are thrown as zuerr::Exception; an attribute without a
// value reads -1 or "_".
#ifndef ZUQOR_QORMANAGER_QORPLUGINWRAPPER_IQORPLUGIN_H
#define ZUQOR_QORMANAGER_QORPLUGINWRAPPER_IQORPLUGIN_H

#include "zuqorDeliverable.h"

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
    // For diagnosis only.
    virtual std::string getName() = 0;
};

}  // namespace nZuQorPluginWrapper_15_0
}  // namespace ZUQOR_NAMESPACE

#endif
