// Every attribute of the manager's interface, by type and by what it belongs to, for the tests and
// fuzz targets that read them all.
#ifndef ZUQOR_TESTS_SUPPORT_MANAGERATTRIBUTES_H
#define ZUQOR_TESTS_SUPPORT_MANAGERATTRIBUTES_H

#include <zuqor/qorManager.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace zuqorTest {

// Of the device itself, asked with index 0.
inline constexpr std::uint32_t kDeviceNumbers[] = {kQorManAttrDepth,
                                                   kQorManAttrDsPortCount,
                                                   kQorManAttrDeviceCategory,
                                                   kQorManAttrPciBusNumber,
                                                   kQorManAttrPciDeviceNumber,
                                                   kQorManAttrPciFunctionNumber,
                                                   kQorManAttrLinkWidthPerLabel,
                                                   kQorManAttrDeviceValue09,
                                                   kQorManAttrDeviceValue0A};
inline constexpr std::uint32_t kDeviceTexts[] = {
    kQorManAttrUpstreamPortSlotPath, kQorManAttrUpstreamPortName, kQorManAttrDeviceName,
    kQorManAttrTerminalDeviceName,   kQorManAttrTerminalPortName, kQorManAttrModelName,
    kQorManAttrUpstreamDeviceName};

// Of one downstream port, asked with the port's index.
inline constexpr std::uint32_t kPortNumbers[] = {
    kQorManAttrDsPortLinkWidth, kQorManAttrDsPortLinkParam, kQorManAttrDsPortMaxLinkWidth,
    kQorManAttrDsPortMaxLinkGeneration, kQorManAttrDsPortSecondaryBus};
inline constexpr std::uint32_t kPortTexts[] = {kQorManAttrDsPortSlotPath, kQorManAttrDsPortName};

// The device's and the ports' together.
inline std::vector<std::uint32_t> allNumbers() {
    std::vector<std::uint32_t> all(std::begin(kDeviceNumbers), std::end(kDeviceNumbers));
    all.insert(all.end(), std::begin(kPortNumbers), std::end(kPortNumbers));
    return all;
}
inline std::vector<std::uint32_t> allTexts() {
    std::vector<std::uint32_t> all(std::begin(kDeviceTexts), std::end(kDeviceTexts));
    all.insert(all.end(), std::begin(kPortTexts), std::end(kPortTexts));
    return all;
}

inline bool isPortAttribute(std::uint32_t attribute) {
    return std::find(std::begin(kPortNumbers), std::end(kPortNumbers), attribute) !=
               std::end(kPortNumbers) ||
           std::find(std::begin(kPortTexts), std::end(kPortTexts), attribute) !=
               std::end(kPortTexts);
}

}  // namespace zuqorTest

#endif
