// What a session's attribute queries read from a device. "_" and -1 mean "no value". Values fixed
// when the session was opened are given by reference, valid as long as the device.
#ifndef ZUQOR_QORMANAGER_IQORDEVICE_H
#define ZUQOR_QORMANAGER_IQORDEVICE_H

#include "zuqorDeliverable.h"

#include <cstdint>
#include <string>

namespace ZUQOR_NAMESPACE {

class iQorDevice {
public:
    virtual ~iQorDevice() = default;

    virtual std::int32_t getDepth() const = 0;
    virtual std::int32_t getDsPortCount() const = 0;
    virtual std::int32_t getCategory() const = 0;
    virtual std::int32_t getLinkWidthPerLabel() const = 0;
    virtual std::int32_t getValue09() const = 0;
    virtual std::int32_t getValue0A() const = 0;
    virtual const std::string& getModelName() const = 0;

    // Downstream ports by index; an index not below the port count raises -388802.
    virtual std::int32_t getDsPortLinkWidth(std::uint32_t port) const = 0;
    virtual std::int32_t getDsPortLinkParam(std::uint32_t port) const = 0;
    virtual std::int32_t getDsPortMaxLinkWidth(std::uint32_t port) const = 0;
    virtual std::int32_t getDsPortMaxLinkGeneration(std::uint32_t port) const = 0;
    virtual std::int32_t getDsPortSecondaryBus(std::uint32_t port) const = 0;
    virtual const std::string& getDsPortSlotPath(std::uint32_t port) const = 0;
    virtual const std::string& getDsPortName(std::uint32_t port) const = 0;

    // The chain of devices: the parent's port this device hangs on, and the names built from the
    // nearest terminal device upstream. The terminal name is asked of its plug-in at call time.
    virtual const std::string& getUpstreamPortSlotPath() const = 0;
    virtual const std::string& getUpstreamPortName() const = 0;
    virtual std::string getDeviceName() const = 0;
    virtual std::string getTerminalDeviceName() const = 0;
    // The terminal device's port through which this device is reached.
    virtual const std::string& getTerminalPortName() const = 0;
    virtual std::string getUpstreamDeviceName() const = 0;
};

}  // namespace ZUQOR_NAMESPACE

#endif
