// The built-in plug-in over driver device trees made from the input. The bytes become a few device
// directories below a per-process temporary directory, each property file missing, a directory,
// or a file of some length (at and around the sizes of the plug-in's buffers and the iterator's
// read limit, with and without a terminating NUL). The plug-in walks that tree through an iterator
// rooted there; every attribute of every device, one device past the end and one port past the
// last, must then answer what the files say, and every failure must be the plug-in's
// kQorManErrInvalidParam.
#include "../tests/support/descriptionMember.h"
#include "cPemoPlugin.h"
#include "error/zuerrException.h"
#include "platform/tDeviceIterator.h"
#include "scratchDirectory.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace zuerr = ZUQOR_NAMESPACE::zuerr;
using ZUQOR_NAMESPACE::nZUPEMO000::tDeviceIterator;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;

void check(bool condition) {
    if (!condition) std::abort();
}

// ---- the per-process directory ----------------------------------------------------------------

// Every input rebuilds the tree, hundreds of files for a device with many ports: a memory file
// system keeps that cheap where there is one.
std::string gRoot;  // the device tree root, with its trailing slash

void removeTree(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return;
    check(zuqorTest::cTemporaryDirectory::removeTree(path));
}

const std::string& baseDirectory() {
    const std::string& base = scratchDirectory("deviceTreeFuzz.");
    if (gRoot.empty()) gRoot = base + "/proc/driver/zu/";
    return base;
}

void makeDirectory(const std::string& path) { check(mkdir(path.c_str(), 0755) == 0); }

void writeFile(const std::string& path, const std::string& bytes) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(descriptor >= 0);
    check(write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    check(close(descriptor) == 0);
}

// The plug-in's iterator, walking the tree of this process instead of the flavor's.
class tFuzzDeviceIterator : public tDeviceIterator {
public:
    explicit tFuzzDeviceIterator(tStatus* status) : tDeviceIterator(status, gRoot.c_str()) {}
};

using cPlugin = ZUQOR_NAMESPACE::cPemoPluginTemplated<tFuzzDeviceIterator>;

// ---- the input --------------------------------------------------------------------------------

class cByteReader {
public:
    cByteReader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    // 0 once the input is used up.
    std::uint8_t byte() { return mPosition < mSize ? mData[mPosition++] : 0; }
    std::string bytes(std::size_t count) {
        std::string taken;
        while (taken.size() < count) taken += static_cast<char>(byte());
        return taken;
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPosition = 0;
};

struct sProperty {
    enum class eShape { kMissing, kDirectory, kFile };
    eShape shape = eShape::kMissing;
    std::string bytes;

    static sProperty file(std::string bytes) { return {eShape::kFile, std::move(bytes)}; }
};

// `length` bytes of letters; the last one a NUL when `terminated`.
std::string filler(std::size_t length, bool terminated) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>('a' + i % 26);
    if (terminated && length != 0) bytes.back() = '\0';
    return bytes;
}

// A text property: short values from the input, or lengths around the plug-in's 256-byte buffer
// and the iterator's 4096-byte read limit.
sProperty readTextProperty(cByteReader& input) {
    const std::uint8_t shape = input.byte();
    const bool terminated = (shape & 0x80) != 0;
    switch (shape & 7) {
    case 0: return {};
    case 1: return {sProperty::eShape::kDirectory, ""};
    case 2: return sProperty::file(filler(254 + ((shape >> 3) & 7) % 5, terminated));
    case 3: return sProperty::file(filler(4090 + ((shape >> 3) & 0xF) % 12, terminated));
    default: {
        std::string bytes = input.bytes(input.byte() % 24);
        if (terminated) bytes += '\0';
        return sProperty::file(bytes);
    }
    }
}

// A number property: a few bytes from the input, or lengths around the 11-byte buffer.
sProperty readNumberProperty(cByteReader& input) {
    const std::uint8_t shape = input.byte();
    switch (shape & 7) {
    case 0: return {};
    case 1: return {sProperty::eShape::kDirectory, ""};
    case 2: return sProperty::file(input.bytes(10 + (shape >> 3) % 4));
    case 3: return sProperty::file(filler(4097, false));
    default: return sProperty::file(input.bytes((shape >> 3) % 9));
    }
}

struct sPort {
    sProperty map;
    sProperty visibleName;
};

struct sDevice {
    enum class eEntry { kDirectory, kHidden, kPlainFile };
    enum class eKind { kDirectory, kMissing, kPlainFile };
    eEntry entry = eEntry::kDirectory;
    eKind deviceKind = eKind::kDirectory;
    eKind busKind = eKind::kDirectory;
    std::vector<sPort> ports;
    sProperty upstreamMap, modelName, category, terminalName;
    sProperty bus, device, function, busType;
};

sDevice::eKind kindOf(std::uint8_t bits) {
    switch (bits % 8) {
    case 6: return sDevice::eKind::kMissing;
    case 7: return sDevice::eKind::kPlainFile;
    default: return sDevice::eKind::kDirectory;
    }
}

sDevice readDevice(cByteReader& input, bool mayHaveManyPorts) {
    sDevice device;
    const std::uint8_t layout = input.byte();
    device.entry = layout >> 6 == 2   ? sDevice::eEntry::kHidden
                   : layout >> 6 == 3 ? sDevice::eEntry::kPlainFile
                                      : sDevice::eEntry::kDirectory;
    device.deviceKind = kindOf(layout);
    device.busKind = kindOf(layout >> 3);

    // Port counts around the plug-in's limit of 256 take plain values beyond the first few.
    const std::uint8_t portsByte = input.byte();
    const std::size_t ports =
        mayHaveManyPorts && portsByte >= 0xFC ? 255 + (portsByte & 3) : portsByte % 6;
    for (std::size_t port = 0; port < ports; ++port) {
        if (port < 6) {
            sProperty map = readTextProperty(input);
            device.ports.push_back({std::move(map), readTextProperty(input)});
        } else {
            device.ports.push_back(
                {sProperty::file("m" + std::to_string(port) + std::string(1, '\0')),
                 sProperty::file("n" + std::to_string(port) + std::string(1, '\0'))});
        }
    }
    device.upstreamMap = readTextProperty(input);
    device.modelName = readTextProperty(input);
    device.category = readNumberProperty(input);
    device.terminalName = readTextProperty(input);
    device.bus = readNumberProperty(input);
    device.device = readNumberProperty(input);
    device.function = readNumberProperty(input);
    device.busType = readTextProperty(input);
    return device;
}

// ---- writing the tree -------------------------------------------------------------------------

void writeProperty(const std::string& directory, const std::string& name,
                   const sProperty& property) {
    const std::string path = directory + "/" + name;
    if (property.shape == sProperty::eShape::kDirectory) makeDirectory(path);
    if (property.shape == sProperty::eShape::kFile) writeFile(path, property.bytes);
}

// Returns the directory the properties go into, or "" when there is none.
std::string makeKindDirectory(const std::string& device, const char* kind, sDevice::eKind shape) {
    const std::string path = device + "/" + kind;
    if (shape == sDevice::eKind::kPlainFile) writeFile(path, "not a directory");
    if (shape != sDevice::eKind::kDirectory) return "";
    makeDirectory(path);
    return path;
}

void writeDevice(const std::string& name, const sDevice& device) {
    if (device.entry == sDevice::eEntry::kPlainFile) {
        writeFile(gRoot + name, "not a device");
        return;
    }
    const std::string path = gRoot + (device.entry == sDevice::eEntry::kHidden ? "." : "") + name;
    makeDirectory(path);
    const std::string properties = makeKindDirectory(path, "deviceProperties", device.deviceKind);
    if (!properties.empty()) {
        for (std::size_t port = 0; port < device.ports.size(); ++port) {
            writeProperty(properties, "qorDsPortMap" + std::to_string(port),
                          device.ports[port].map);
            writeProperty(properties, "qorDsPortVisibleName" + std::to_string(port),
                          device.ports[port].visibleName);
        }
        writeProperty(properties, "qorUpstreamMap", device.upstreamMap);
        writeProperty(properties, "modelName", device.modelName);
        writeProperty(properties, "qorDeviceCategory", device.category);
        writeProperty(properties, "qorTerminalDeviceName", device.terminalName);
    }
    const std::string bus = makeKindDirectory(path, "busProperties", device.busKind);
    if (!bus.empty()) {
        writeProperty(bus, "pciBusNumber", device.bus);
        writeProperty(bus, "pciDeviceNumber", device.device);
        writeProperty(bus, "pciFunctionNumber", device.function);
        writeProperty(bus, "busType", device.busType);
    }
}

// ---- what the plug-in must list ---------------------------------------------------------------

struct sListed {
    std::int32_t bus = 255, device = 255, function = 255;
    std::int32_t category = 0;
    std::string modelName = "_", upstreamMap = "_", terminalName = "_";
    std::vector<std::pair<std::string, std::string>> ports;  // map, visible name
};

// A property reads when it is a file no longer than the buffer it is read into.
bool reads(bool inDirectory, const sProperty& property, std::size_t buffer) {
    return inDirectory && property.shape == sProperty::eShape::kFile &&
           property.bytes.size() <= buffer;
}

// The plug-in reads texts into 256 bytes, numbers into 11, and at most 256 ports per device.
constexpr std::size_t kTextBuffer = 256;
constexpr std::size_t kNumberBuffer = 11;
constexpr std::size_t kMaxPorts = 256;

std::string textOf(const sProperty& property) { return property.bytes.c_str(); }

std::int32_t numberOf(const sProperty& property) {
    unsigned char bytes[4] = {};
    std::memcpy(bytes, property.bytes.data(), std::min<std::size_t>(4, property.bytes.size()));
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                     std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

std::int32_t firstByteOf(const sProperty& property) {
    return property.bytes.empty() ? 0 : static_cast<unsigned char>(property.bytes[0]);
}

// Whether the device is listed, and with what.
bool expectListed(const sDevice& device, sListed& listed) {
    if (device.entry != sDevice::eEntry::kDirectory) return false;
    const bool own = device.deviceKind == sDevice::eKind::kDirectory;
    const bool bus = device.busKind == sDevice::eKind::kDirectory;
    for (const sPort& port : device.ports) {
        if (listed.ports.size() == kMaxPorts) break;
        if (!reads(own, port.map, kTextBuffer) || !reads(own, port.visibleName, kTextBuffer)) break;
        listed.ports.emplace_back(textOf(port.map), textOf(port.visibleName));
    }
    if (reads(own, device.upstreamMap, kTextBuffer)) {
        listed.upstreamMap = textOf(device.upstreamMap);
    } else if (listed.ports.empty()) {
        return false;
    }
    if (!reads(own, device.modelName, kTextBuffer)) return false;
    listed.modelName = textOf(device.modelName);
    if (!reads(own, device.category, kNumberBuffer)) return false;
    listed.category = numberOf(device.category);
    if (reads(own, device.terminalName, kTextBuffer)) {
        listed.terminalName = textOf(device.terminalName);
    }
    for (const sProperty* number : {&device.bus, &device.device, &device.function}) {
        if (!reads(bus, *number, kNumberBuffer)) return false;
    }
    listed.bus = firstByteOf(device.bus);
    listed.device = firstByteOf(device.device);
    listed.function = firstByteOf(device.function);
    return true;
}

// ---- asking the plug-in -----------------------------------------------------------------------

struct sOutcome {
    std::int32_t code = 0;  // 0: answered
    bool outOfRange = false;
    std::int32_t number = 0;
    std::string text;
};

// Every failure must be a zuerr::Exception; anything else escaping is a fault.
template <class tCall>
sOutcome ask(tCall call) {
    sOutcome outcome;
    try {
        call(outcome);
    } catch (const zuerr::Exception& failure) {
        outcome.code = failure.code();
        check(outcome.code != 0);
        outcome.outOfRange = zuqorTest::member(failure.what(), "stdexception") != "<absent>";
    }
    return outcome;
}

sOutcome number(cPlugin& plugin, std::uint32_t index, std::uint32_t attribute) {
    return ask([&](sOutcome& outcome) {
        outcome.number = 0x5A5A5A5A;
        plugin.getDeviceAttributeI32(index, attribute, outcome.number);
    });
}

sOutcome text(cPlugin& plugin, std::uint32_t index, std::uint32_t attribute) {
    return ask([&](sOutcome& outcome) {
        outcome.text = "untouched";
        plugin.getDeviceAttributeUTF8(index, attribute, outcome.text);
    });
}

void expectNumber(const sOutcome& outcome, std::int32_t value) {
    check(outcome.code == 0 && outcome.number == value);
}

void expectText(const sOutcome& outcome, const std::string& value) {
    check(outcome.code == 0 && outcome.text == value);
}

// A refused query: kQorManErrInvalidParam, with the checked access's text exactly when an index was
// out of range.
void expectRefused(const sOutcome& outcome, bool outOfRange) {
    check(outcome.code == kQorManErrInvalidParam && outcome.outOfRange == outOfRange);
}

// Attributes that take no index, with the value each must answer.
void checkExactAttributes(cPlugin& plugin, std::uint32_t index, const sListed& device) {
    const std::pair<std::uint32_t, std::int32_t> numbers[] = {
        {kQorPluginAttrDeviceCategory, device.category},
        {kQorPluginAttrPciBusNumber, device.bus},
        {kQorPluginAttrPciDeviceNumber, device.device},
        {kQorPluginAttrPciFunctionNumber, device.function},
        {kQorPluginAttrUpstreamBusNumber, -1},
        {kQorPluginAttrDsPortCount, static_cast<std::int32_t>(device.ports.size())},
        {kQorPluginAttrLinkWidthPerLabel, -1},
        {kQorPluginAttrDeviceValue09, -1},
        {kQorPluginAttrDeviceValue0A, -1},
    };
    for (const auto& entry : numbers) {
        expectNumber(number(plugin, index, entry.first), entry.second);
        expectRefused(number(plugin, index, entry.first + 1), false);
        expectRefused(number(plugin, index, entry.first + 0xFF), false);
    }
    const std::pair<std::uint32_t, const std::string*> texts[] = {
        {kQorPluginAttrModelName, &device.modelName},
        {kQorPluginAttrUpstreamMap, &device.upstreamMap},
        {kQorPluginAttrTerminalDeviceName, &device.terminalName},
    };
    for (const auto& entry : texts) {
        expectText(text(plugin, index, entry.first), *entry.second);
        expectRefused(text(plugin, index, entry.first + 1), false);
    }
}

void checkPortAttributes(cPlugin& plugin, std::uint32_t index, const sListed& device) {
    const std::uint32_t count = static_cast<std::uint32_t>(device.ports.size());
    // Every port, one past the last, and the highest index byte.
    std::vector<std::uint32_t> ports;
    for (std::uint32_t port = 0; port <= count && port < 256; ++port) ports.push_back(port);
    ports.push_back(255);
    for (const std::uint32_t port : ports) {
        // No port has these values; the index is not checked.
        for (const std::uint32_t attribute :
             {kQorPluginAttrDsPortSecondaryBus, kQorPluginAttrDsPortLinkWidth,
              kQorPluginAttrDsPortLinkParam}) {
            expectNumber(number(plugin, index, attribute + port), -1);
        }
        const sOutcome map = text(plugin, index, kQorPluginAttrDsPortMap + port);
        const sOutcome name = text(plugin, index, kQorPluginAttrDsPortVisibleName + port);
        if (port < count) {
            expectText(map, device.ports[port].first);
            expectText(name, device.ports[port].second);
        } else {
            expectRefused(map, true);
            expectRefused(name, true);
        }
        // The driver publishes no slot paths of ports.
        expectRefused(text(plugin, index, kQorPluginAttrDsPortSlotPath + port), false);
    }
}

// Identifiers in neither table, numeric and text mixed up among them.
void checkUnknownAttributes(cPlugin& plugin, std::uint32_t index) {
    for (const std::uint32_t attribute :
         {0x00000000u, 0x01000000u, 0x01000D00u, 0x0100FF00u, 0x02000100u, 0x03000100u}) {
        expectRefused(number(plugin, index, attribute), false);
    }
    for (const std::uint32_t attribute :
         {0x00000000u, 0x02000000u, 0x02000700u, 0x01000100u, 0x0200FF00u}) {
        expectRefused(text(plugin, index, attribute), false);
    }
}

// Any query of an index past the list is refused with the checked access's text.
void checkPastTheEnd(cPlugin& plugin, std::uint32_t index) {
    for (const std::uint32_t attribute : {kQorPluginAttrDeviceCategory, kQorPluginAttrPciBusNumber,
                                          kQorPluginAttrDsPortCount, 0x01000D00u}) {
        expectRefused(number(plugin, index, attribute), true);
    }
    for (const std::uint32_t attribute :
         {kQorPluginAttrModelName, kQorPluginAttrDsPortMap, kQorPluginAttrTerminalDeviceName}) {
        expectRefused(text(plugin, index, attribute), true);
    }
}

std::uint32_t countOf(cPlugin& plugin) {
    std::uint32_t count = 0xA5A5A5A5u;
    plugin.getDeviceCount(count);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& base = baseDirectory();
    removeTree(base + "/proc");

    cByteReader input(data, size);
    const std::uint8_t first = input.byte();
    std::vector<sDevice> devices;
    for (std::size_t i = 0; i < first % 6u; ++i) devices.push_back(readDevice(input, i == 0));

    // Without the tree's own directory the walk is empty as well.
    if (first < 0xF0) {
        makeDirectory(base + "/proc");
        makeDirectory(base + "/proc/driver");
        makeDirectory(gRoot);
        for (std::size_t i = 0; i < devices.size(); ++i) {
            writeDevice("d" + std::to_string(i), devices[i]);
        }
    }

    // Directories are visited in the order of their names, which is the order of the input.
    std::vector<sListed> expected;
    for (const sDevice& device : devices) {
        sListed listed;
        if (first < 0xF0 && expectListed(device, listed)) expected.push_back(listed);
    }

    cPlugin plugin;
    check(countOf(plugin) == 0);
    plugin.initialize();
    const std::uint32_t count = countOf(plugin);
    check(count == expected.size());
    for (std::uint32_t index = 0; index < count; ++index) {
        checkExactAttributes(plugin, index, expected[index]);
        checkPortAttributes(plugin, index, expected[index]);
        checkUnknownAttributes(plugin, index);
    }
    checkPastTheEnd(plugin, count);
    checkPastTheEnd(plugin, 0xFFFFFFFFu);

    // A second initialize without finalize appends the same devices again.
    plugin.initialize();
    check(countOf(plugin) == 2 * count);
    for (std::uint32_t index = 0; index < count; ++index) {
        expectText(text(plugin, count + index, kQorPluginAttrModelName), expected[index].modelName);
        expectNumber(number(plugin, count + index, kQorPluginAttrDsPortCount),
                     static_cast<std::int32_t>(expected[index].ports.size()));
    }

    plugin.finalize();
    check(countOf(plugin) == 0);
    checkPastTheEnd(plugin, 0);
    return 0;
}
