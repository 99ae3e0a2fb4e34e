// A test plug-in fixture (README.md) of a card whose ports show the three states of a link, for
// the tests that read the ports' maximum link width and generation.
#ifndef ZUQOR_TESTS_PLUGINS_PORTLINKFIXTURES_H
#define ZUQOR_TESTS_PLUGINS_PORTLINKFIXTURES_H

#include <cstdint>
#include <string>

namespace zuqorTest {

// The card's handle: terminal device "T" at 01:00.0, model "Card", category 1.
constexpr std::int32_t kPortLinkCard = 0x010000;

// Port "1" trained at its maximum x4 (generation 3), port "2" with its link down (no negotiated
// width, so no link parameter either; maximum x4, generation 1), port "3" degraded to x1 of x4
// (generation unknown). The slot paths lead to no bridge of an empty machine. Without
// `withMaxima` the plug-in knows no maxima, as plug-ins written before them, and answers them
// with -388802 like every attribute it does not have.
inline std::string cardWithPortLinks(bool withMaxima) {
    const std::string card = R"({"kQorPluginAttrDeviceCategory": 1,
    "kQorPluginAttrPciBusNumber": 1, "kQorPluginAttrPciDeviceNumber": 0,
    "kQorPluginAttrPciFunctionNumber": 0,
    "kQorPluginAttrUpstreamBusNumber": {"status": -388804},
    "kQorPluginAttrUpstreamMap": {"status": -388804},
    "kQorPluginAttrModelName": "Card", "kQorPluginAttrTerminalDeviceName": "T",
    "kQorPluginAttrDsPortCount": 3,
    "kQorPluginAttrDsPortVisibleName+0": "1", "kQorPluginAttrDsPortSlotPath+0": "MR00:00,08",
    "kQorPluginAttrDsPortLinkWidth+0": 4, "kQorPluginAttrDsPortLinkParam+0": 3,
    "kQorPluginAttrDsPortVisibleName+1": "2", "kQorPluginAttrDsPortSlotPath+1": "MR00:08,08",
    "kQorPluginAttrDsPortLinkWidth+1": {"status": -388804},
    "kQorPluginAttrDsPortLinkParam+1": {"status": -388804},
    "kQorPluginAttrDsPortVisibleName+2": "3", "kQorPluginAttrDsPortSlotPath+2": "MR00:10,08",
    "kQorPluginAttrDsPortLinkWidth+2": 1, "kQorPluginAttrDsPortLinkParam+2": 3)";
    const std::string maxima = R"(,
    "kQorPluginAttrDsPortMaxLinkWidth+0": 4, "kQorPluginAttrDsPortMaxLinkGeneration+0": 3,
    "kQorPluginAttrDsPortMaxLinkWidth+1": 4, "kQorPluginAttrDsPortMaxLinkGeneration+1": 1,
    "kQorPluginAttrDsPortMaxLinkWidth+2": 4,
    "kQorPluginAttrDsPortMaxLinkGeneration+2": {"status": -388804})";
    return R"({"devices": [)" + card + (withMaxima ? maxima : "") + "}]}";
}

}  // namespace zuqorTest

#endif
