#include "pciSysfsReader.h"

#include "hexDigits.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zupcibrd {
namespace {

// What an unprivileged reader gets of config space, and the bytes used from it.
constexpr std::size_t kConfigBytes = 64;
constexpr std::size_t kHeaderTypeOffset = 0x0E;
constexpr std::size_t kSecondaryBusOffset = 0x19;
constexpr std::uint8_t kBridgeHeaderType = 1;

// Up to `size` bytes of the file `name` in the directory `dir`; -1 when it cannot be read.
long readFile(int dir, const char* name, void* buffer, std::size_t size) {
    const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t used = 0;
    while (used < size) {
        const ssize_t got = read(fd, static_cast<char*>(buffer) + used, size - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += static_cast<std::size_t>(got);
    }
    close(fd);
    return static_cast<long>(used);
}

// The first line of a small text file (up to its line end or a NUL), or "" when the file cannot
// be read or the line does not fit: a prefix of a longer line would read as another value.
std::string readText(int dir, const char* name) {
    char text[64];
    const long length = readFile(dir, name, text, sizeof text);
    if (length <= 0) return "";
    const char* end =
        std::find_if(text, text + length, [](char c) { return c == '\n' || c == '\0'; });
    if (end == text + sizeof text) return "";
    return std::string(text, static_cast<std::size_t>(end - text));
}

// An unsigned number of the given base that fills the whole text and fits `limit`. It starts with
// a digit: strtoul would skip any white space and take a sign.
bool parseNumber(const std::string& text, int base, unsigned long limit, unsigned long& value) {
    if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, base);
    return errno == 0 && *end == '\0' && value <= limit;
}

std::uint16_t readId(int dir, const char* name, std::uint16_t fallback) {
    unsigned long value = 0;
    return parseNumber(readText(dir, name), 16, 0xFFFF, value) ? static_cast<std::uint16_t>(value)
                                                               : fallback;
}

// Lanes, written in decimal; 0 when the file is missing or holds no such number.
std::uint32_t readWidth(int dir, const char* name) {
    unsigned long value = 0;
    return parseNumber(readText(dir, name), 10, 0xFFFFFFFF, value) ? static_cast<std::uint32_t>(value)
                                                                   : 0;
}

// Parses "dddd:bb:dd.f" as the kernel names functions, in lower case: another spelling of the
// same address would give one address two bridges. Only domain 0 is taken.
bool parseFunctionName(const char* name, unsigned& bus, unsigned& device, unsigned& function) {
    if (std::strlen(name) != 12 || name[4] != ':' || name[7] != ':' || name[10] != '.')
        return false;
    if (std::any_of(name, name + 12, [](char c) { return c >= 'A' && c <= 'F'; })) return false;
    const int fields[] = {hexValue(name, 4), hexValue(name + 5, 2), hexValue(name + 8, 2),
                          hexValue(name + 11, 1)};
    if (fields[0] != 0 || fields[1] < 0 || fields[2] < 0 || fields[2] > 31 || fields[3] < 0 ||
        fields[3] > 7)
        return false;
    bus = static_cast<unsigned>(fields[1]);
    device = static_cast<unsigned>(fields[2]);
    function = static_cast<unsigned>(fields[3]);
    return true;
}

// Fills `bridge` from one function directory; false for a function that is no bridge or whose
// config space cannot be read.
bool readBridge(int dir, sPciBridge& bridge) {
    std::uint8_t config[kConfigBytes] = {};
    const long length = readFile(dir, "config", config, sizeof config);
    if (length <= static_cast<long>(kHeaderTypeOffset)) return false;
    if ((config[kHeaderTypeOffset] & 0x7F) != kBridgeHeaderType) return false;

    unsigned long number = 0;
    if (parseNumber(readText(dir, "secondary_bus_number"), 10, 0xFF, number))
        bridge.secondaryBus = static_cast<std::uint8_t>(number);
    else if (length > static_cast<long>(kSecondaryBusOffset))
        bridge.secondaryBus = config[kSecondaryBusOffset];
    else
        return false;

    bridge.vendorId = readId(dir, "vendor", static_cast<std::uint16_t>(config[0] | config[1] << 8));
    bridge.deviceId = readId(dir, "device", static_cast<std::uint16_t>(config[2] | config[3] << 8));
    bridge.subsystemVendorId = readId(dir, "subsystem_vendor", 0);
    bridge.subsystemId = readId(dir, "subsystem_device", 0);
    bridge.linkWidth = readWidth(dir, "current_link_width");
    bridge.linkGeneration = linkGenerationOf(readText(dir, "current_link_speed").c_str());
    bridge.maxLinkWidth = readWidth(dir, "max_link_width");
    bridge.maxLinkGeneration = linkGenerationOf(readText(dir, "max_link_speed").c_str());
    return true;
}

}  // namespace

std::uint32_t linkGenerationOf(const char* speedText) {
    // Tenths of GT/s, read without the locale's decimal separator.
    unsigned tenths = 0;
    const char* at = speedText;
    if (*at < '0' || *at > '9') return 0;
    for (; *at >= '0' && *at <= '9' && tenths < 10000; ++at) tenths = tenths * 10 + (*at - '0');
    tenths *= 10;
    if (*at == '.') {
        ++at;
        if (*at < '0' || *at > '9') return 0;
        tenths += static_cast<unsigned>(*at++ - '0');
        // Further digits only as zeros: "8.05" is no speed of any generation.
        while (*at == '0') ++at;
        if (*at >= '1' && *at <= '9') return 0;
    }
    if (std::strncmp(at, " GT/s", 5) != 0) return 0;
    switch (tenths) {
    case 25: return 1;
    case 50: return 2;
    case 80: return 3;
    case 160: return 4;
    case 320: return 5;
    case 640: return 6;
    default: return 0;
    }
}

std::unique_ptr<const cPciSnapshot> readSysfsSnapshot(const char* sysfsRoot) {
    const std::string devices = std::string(sysfsRoot) + "bus/pci/devices";
    std::vector<sPciBridge> bridges;
    std::vector<std::uint8_t> buses;
    DIR* dir = opendir(devices.c_str());
    if (dir == nullptr) {
        if (errno != ENOENT) return nullptr;
        return std::make_unique<const cPciSnapshot>(std::move(bridges), std::move(buses));
    }
    while (const dirent* entry = readdir(dir)) {
        unsigned bus = 0, device = 0, function = 0;
        if (!parseFunctionName(entry->d_name, bus, device, function)) continue;
        sPciBridge bridge;
        bridge.bus = static_cast<std::uint8_t>(bus);
        bridge.device = static_cast<std::uint8_t>(device);
        bridge.function = static_cast<std::uint8_t>(function);
        // The entry is a link into the nested device tree; resolve it once, not for every file.
        const int functionDir =
            openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Only a function directory puts a function on its bus: a file, or a link to nothing
        // (as a function removed while the tree is listed leaves), does not.
        if (functionDir < 0) continue;
        buses.push_back(static_cast<std::uint8_t>(bus));
        if (readBridge(functionDir, bridge)) bridges.push_back(bridge);
        close(functionDir);
    }
    closedir(dir);
    return std::make_unique<const cPciSnapshot>(std::move(bridges), std::move(buses));
}

}  // namespace zupcibrd
