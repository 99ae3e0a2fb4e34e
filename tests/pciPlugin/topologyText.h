// qorsim descriptions for tests, written from a few fields.
#ifndef ZUQOR_TESTS_PCIPLUGIN_TOPOLOGYTEXT_H
#define ZUQOR_TESTS_PCIPLUGIN_TOPOLOGYTEXT_H

#include <string>
#include <vector>

namespace pciPluginTest {

// A PCI function "DD.F" with identifiers "VVVV:DDDD", or "VVVV:DDDD:SSSS:ssss" with the subsystem
// identifiers (0 when not given); the same form for the functions below.
std::string endpoint(const std::string& slot, const std::string& ids);
// A bridge with the functions behind it; a width above 0 gives it an 8 GT/s link of that width.
std::string bridge(const std::string& slot, const std::string& ids,
                   const std::vector<std::string>& children, int width = 0);
// A port's link as sysfs shows it: its current width at 8 GT/s (0 when nothing is plugged in) and,
// when `maxWidth` is above 0, its maximum width at 16 GT/s; without it no max_link_* file exists.
struct sLink {
    int width = 0;
    int maxWidth = 0;
};
std::string bridge(const std::string& slot, const std::string& ids,
                   const std::vector<std::string>& children, const sLink& link);
// The lookAlikeSwitch model's switch in full at 00.0: the upstream port with its two downstream
// ports.
std::string lookAlikeSwitchBridges();
// A device that the kernel driver publishes as the PCI function at BB:DD.F with these ids.
std::string driverDevice(const std::string& name, int bus, int device, int function,
                         const std::string& ids);
// The description of a machine with these functions on root bus 0 and these driver devices.
std::string machine(const std::vector<std::string>& functions,
                    const std::vector<std::string>& devices = {});

}  // namespace pciPluginTest

#endif
