#include "pciSysfsReader.h"

#include "hexDigits.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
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

// Up to `size` bytes of the file `name` below the directory `dir`, in one read: sysfs hands out an
// attribute whole, and config space up to what was asked; -1 when it cannot be read.
long readFile(int dir, const char* name, void* buffer, std::size_t size) {
    const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t got = 0;
    do got = read(fd, buffer, size);
    while (got < 0 && errno == EINTR);
    close(fd);
    return got < 0 ? -1 : static_cast<long>(got);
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

// "0000:bb:dd.f/" and `file`: a function's file named from the devices directory, so that it is
// opened in one call, with no directory opened for it.
struct sFunctionFile {
    char path[64];
    sFunctionFile(const sPciBridge& bridge, const char* file) {
        char* at = std::strcpy(path, "0000:") + 5;
        at = appendHex(at, bridge.bus, 2, false);
        *at++ = ':';
        at = appendHex(at, bridge.device, 2, false);
        *at++ = '.';
        at = appendHex(at, bridge.function, 1, false);
        *at++ = '/';
        // The files are the few names below, far shorter than what is left.
        const std::size_t room = sizeof path - static_cast<std::size_t>(at - path) - 1;
        const std::size_t length = std::min(std::strlen(file), room);
        std::memcpy(at, file, length);
        at[length] = '\0';
    }
};

// The files behind the values that a snapshot reads when first asked. The devices directory
// stays open with the snapshot, so that a later read finds the same tree.
class cSysfsBridgeFiles : public iBridgeFiles {
public:
    explicit cSysfsBridgeFiles(int devices) : mDevices(devices) {}
    ~cSysfsBridgeFiles() override {
        if (mDevices >= 0) close(mDevices);
    }
    cSysfsBridgeFiles(const cSysfsBridgeFiles&) = delete;
    cSysfsBridgeFiles& operator=(const cSysfsBridgeFiles&) = delete;

    std::uint32_t read(const sPciBridge& bridge, eBridgeValue value) const override {
        switch (value) {
        case eBridgeValue::kVendorId: return readId(bridge, "vendor", bridge.configVendorId);
        case eBridgeValue::kDeviceId: return readId(bridge, "device", bridge.configDeviceId);
        case eBridgeValue::kSubsystemVendorId: return readId(bridge, "subsystem_vendor", 0);
        case eBridgeValue::kSubsystemId: return readId(bridge, "subsystem_device", 0);
        case eBridgeValue::kLinkWidth: return readWidth(bridge, "current_link_width");
        case eBridgeValue::kLinkGeneration: return readGeneration(bridge, "current_link_speed");
        case eBridgeValue::kMaxLinkWidth: return readWidth(bridge, "max_link_width");
        case eBridgeValue::kMaxLinkGeneration: return readGeneration(bridge, "max_link_speed");
        case eBridgeValue::kCount: break;
        }
        return 0;
    }

private:
    std::string text(const sPciBridge& bridge, const char* file) const {
        return mDevices < 0 ? "" : readText(mDevices, sFunctionFile(bridge, file).path);
    }
    std::uint16_t readId(const sPciBridge& bridge, const char* file, std::uint16_t fallback) const {
        unsigned long value = 0;
        return parseNumber(text(bridge, file), 16, 0xFFFF, value)
                   ? static_cast<std::uint16_t>(value)
                   : fallback;
    }
    // Lanes, written in decimal; 0 when the file is missing or holds no such number.
    std::uint32_t readWidth(const sPciBridge& bridge, const char* file) const {
        unsigned long value = 0;
        return parseNumber(text(bridge, file), 10, 0xFFFFFFFF, value)
                   ? static_cast<std::uint32_t>(value)
                   : 0;
    }
    std::uint32_t readGeneration(const sPciBridge& bridge, const char* file) const {
        return linkGenerationOf(text(bridge, file).c_str());
    }

    int mDevices;
};

enum class eFunction { kBridge, kOther, kNone };

// Reads what the snapshot takes of one function: its config space and, for a bridge, its
// secondary bus. kNone when the entry is no function directory (a file, or a link to nothing, as
// a function removed while the tree is listed leaves): only a function directory puts a function
// on its bus, also when its config space cannot be read.
eFunction readFunction(int devices, const char* name, sPciBridge& bridge) {
    char path[64];
    std::memcpy(path, name, 12);  // a function name is 12 characters (parseFunctionName)
    std::memcpy(path + 12, "/config", 8);
    std::uint8_t config[kConfigBytes] = {};
    const long length = readFile(devices, path, config, sizeof config);
    if (length < 0) {
        struct stat info;
        const bool directory = fstatat(devices, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        return directory ? eFunction::kOther : eFunction::kNone;
    }
    if (length <= static_cast<long>(kHeaderTypeOffset)) return eFunction::kOther;
    if ((config[kHeaderTypeOffset] & 0x7F) != kBridgeHeaderType) return eFunction::kOther;

    unsigned long number = 0;
    if (parseNumber(readText(devices, sFunctionFile(bridge, "secondary_bus_number").path), 10, 0xFF,
                    number))
        bridge.secondaryBus = static_cast<std::uint8_t>(number);
    else if (length > static_cast<long>(kSecondaryBusOffset))
        bridge.secondaryBus = config[kSecondaryBusOffset];
    else
        return eFunction::kOther;
    bridge.configVendorId = static_cast<std::uint16_t>(config[0] | config[1] << 8);
    bridge.configDeviceId = static_cast<std::uint16_t>(config[2] | config[3] << 8);
    return eFunction::kBridge;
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
        return std::make_unique<const cPciSnapshot>(std::move(bridges), std::move(buses), nullptr);
    }
    // Kept for the values read later; the listing's own descriptor goes with its buffer.
    auto files = std::make_unique<const cSysfsBridgeFiles>(fcntl(dirfd(dir), F_DUPFD_CLOEXEC, 0));
    while (const dirent* entry = readdir(dir)) {
        unsigned bus = 0, device = 0, function = 0;
        if (!parseFunctionName(entry->d_name, bus, device, function)) continue;
        sPciBridge bridge;
        bridge.bus = static_cast<std::uint8_t>(bus);
        bridge.device = static_cast<std::uint8_t>(device);
        bridge.function = static_cast<std::uint8_t>(function);
        const eFunction kind = readFunction(dirfd(dir), entry->d_name, bridge);
        if (kind == eFunction::kNone) continue;
        buses.push_back(bridge.bus);
        if (kind == eFunction::kBridge) bridges.push_back(bridge);
    }
    closedir(dir);
    return std::make_unique<const cPciSnapshot>(std::move(bridges), std::move(buses),
                                                std::move(files));
}

}  // namespace zupcibrd
