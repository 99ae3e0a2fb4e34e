// The checked topology description: what the sandbox will hold, before anything is written.
#ifndef QORSIM_STOPOLOGY_H
#define QORSIM_STOPOLOGY_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorsim {

// The last bus of a PCI domain.
constexpr unsigned kHighestBus = 255;

// A file of a function's sysfs directory that the description replaces (content) or removes
// (no content).
struct sFileOverride {
    std::string name;
    std::optional<std::string> content;
};

struct sPciFunction {
    std::string where;  // place in the description, for messages
    unsigned domain = 0;  // build writes domain 0000 only; import every domain of its dump
    unsigned device = 0;
    unsigned function = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::uint16_t subsystemVendorId = 0;
    std::uint16_t subsystemId = 0;
    std::uint32_t classCode = 0;
    std::uint8_t revision = 0;
    // The exact bytes of the "config" file; when missing, the header is made from the fields.
    std::optional<std::string> config;
    bool bridge = false;
    std::optional<unsigned> explicitSecondaryBus;
    std::vector<sPciFunction> children;
    std::optional<std::uint32_t> linkWidth;
    std::optional<std::string> linkSpeed;
    std::optional<std::uint32_t> maxLinkWidth;
    std::optional<std::string> maxLinkSpeed;
    std::vector<sFileOverride> files;

    // The bus the function sits on: given for root functions, set by bus numbering for the
    // others. The bridge buses are set by bus numbering.
    unsigned bus = 0;
    unsigned secondaryBus = 0;
    unsigned subordinateBus = 0;
};

// A file with a plain name and its whole content.
struct sNamedFile {
    std::string name;
    std::string content;
};

struct sDriverDevice {
    std::string name;
    std::vector<sNamedFile> deviceProperties;
    std::vector<sNamedFile> busProperties;
};

struct sTopology {
    // Each part is written only when the description has it, so that a test can leave one out.
    bool hasPci = false;
    std::vector<sPciFunction> pci;
    bool hasDevices = false;
    std::vector<sDriverDevice> devices;
    bool pciPlugin = false;
    bool hasRegistrations = false;
    std::vector<sNamedFile> registrations;
    bool hasHardwareRegistration = false;
    std::vector<sNamedFile> hardwareRegistration;
    bool stateDirectory = true;
    std::vector<sNamedFile> state;
};

}  // namespace qorsim

#endif
