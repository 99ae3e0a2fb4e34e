// A plug-in library for tests: answers from a fixture file and logs every call.
//
// Its name N is its own file name without "lib" and ".so", so a copy named libqorTestPluginB.so is
// the plug-in "qorTestPluginB" with files of its own. Both files are in the process's working
// directory.
//
// N.json, read at every qorPlugin_initialize; without it there are no devices:
//
//     {"initialize": <status, default 0>, "getDeviceCount": <status, default 0>,
//      "devices": [{"0x01000100": 1, "0x01000200": 3, "0x02000100": "Model",
//                   "0x02000500": {"status": -388807}, "0x01000800": {"status": 1, "value": 5}},
//                  ...]}
//
// A key is the id in hexadecimal or the name of its constant in qorPlugin.h, an indexed one
// followed by "+<port index>" ("kQorPluginAttrDsPortSlotPath+2"). An attribute listed with a number
// answers that number, with a string that text, with
// {"status": S} the status S without a value, with {"status": S, "value": V} both. The query must
// match the id's type byte (0x01 numeric, 0x02 text) and the value's type. Everything else -- an
// attribute not listed, a type mismatch, a device index out of range, a null pointer -- answers
// -388802. A text is written byte for byte and followed by a NUL only if it is shorter than the
// 256-byte buffer, so a text of 256 bytes or more fills the buffer without a NUL. A negative
// initialize status leaves no devices; a fixture that is not of this form makes initialize answer
// -388801. A negative getDeviceCount status stores no count.
//
// N.log gets one line per event, appended with the file open only while writing: "load" and
// "unload" when the library is loaded and unloaded, "initialize", "finalize", "getDeviceCount",
// "i32 <index> 0x<attr>" and "utf8 <index> 0x<attr>" (8 upper-case hex digits).
//
// Variants: QOR_WITHOUT_UTF8 lacks qorPlugin_getDeviceAttributeUTF8; QOR_NULL_INITIALIZE exports
// qorPlugin_initialize as an absolute symbol at address 0.
#include <zuqor/qorPlugin.h>

#include <dlfcn.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint32_t kNumericType = 0x01;
constexpr std::uint32_t kTextType = 0x02;

using tDevice = std::map<std::uint32_t, nlohmann::json>;

std::vector<tDevice> gDevices;
std::int32_t gCountStatus = 0;

// Computed at every use: the name is needed at load and unload, outside the lifetime of static
// objects.
std::string pluginName() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&pluginName), &info) == 0 || info.dli_fname == nullptr) {
        return "qorTestPlugin";
    }
    std::string name = info.dli_fname;
    name.erase(0, name.rfind('/') + 1);
    if (name.compare(0, 3, "lib") == 0) name.erase(0, 3);
    const std::size_t suffix = name.find(".so");
    if (suffix != std::string::npos) name.erase(suffix);
    return name;
}

void logLine(const std::string& line) {
    const std::string path = pluginName() + ".log";
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) return;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
}

void logQuery(const char* kind, std::uint32_t deviceIndex, std::uint32_t attributeId) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %" PRIu32 " 0x%08" PRIX32, kind, deviceIndex, attributeId);
    logLine(line);
}

__attribute__((constructor)) void logLoad() { logLine("load"); }
__attribute__((destructor)) void logUnload() { logLine("unload"); }

// The attribute constants of qorPlugin.h by name, so that fixtures can say what they mean.
#define ATTRIBUTE(name) \
    { #name, name }
[[maybe_unused]] const std::map<std::string, std::uint32_t> kAttributesByName = {
    ATTRIBUTE(kQorPluginAttrDeviceCategory),     ATTRIBUTE(kQorPluginAttrPciBusNumber),
    ATTRIBUTE(kQorPluginAttrPciDeviceNumber),    ATTRIBUTE(kQorPluginAttrPciFunctionNumber),
    ATTRIBUTE(kQorPluginAttrUpstreamBusNumber),  ATTRIBUTE(kQorPluginAttrDsPortCount),
    ATTRIBUTE(kQorPluginAttrLinkWidthPerLabel),  ATTRIBUTE(kQorPluginAttrDeviceValue09),
    ATTRIBUTE(kQorPluginAttrDeviceValue0A),      ATTRIBUTE(kQorPluginAttrDsPortSecondaryBus),
    ATTRIBUTE(kQorPluginAttrDsPortLinkWidth),    ATTRIBUTE(kQorPluginAttrDsPortLinkParam),
    ATTRIBUTE(kQorPluginAttrModelName),          ATTRIBUTE(kQorPluginAttrUpstreamMap),
    ATTRIBUTE(kQorPluginAttrTerminalDeviceName), ATTRIBUTE(kQorPluginAttrDsPortMap),
    ATTRIBUTE(kQorPluginAttrDsPortVisibleName),  ATTRIBUTE(kQorPluginAttrDsPortSlotPath),
    ATTRIBUTE(kQorPluginAttrDsPortMaxLinkWidth), ATTRIBUTE(kQorPluginAttrDsPortMaxLinkGeneration),
};
#undef ATTRIBUTE

// A fixture key: the id in hexadecimal ("0x02000100"), or a constant's name
// ("kQorPluginAttrModelName"), for an indexed one followed by "+" and the decimal port index
// ("kQorPluginAttrDsPortSlotPath+2"). Throws std::invalid_argument for anything else.
[[maybe_unused]] std::uint32_t attributeOfKey(const std::string& key) {
    if (key.compare(0, 1, "k") != 0) {
        return static_cast<std::uint32_t>(std::stoul(key, nullptr, 16));
    }
    const std::size_t plus = key.find('+');
    const auto found = kAttributesByName.find(key.substr(0, plus));
    if (found == kAttributesByName.end()) throw std::invalid_argument("unknown attribute " + key);
    if (plus == std::string::npos) return found->second;
    const std::string index = key.substr(plus + 1);
    if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(index) > 255)
        throw std::invalid_argument("bad port index in " + key);
    return found->second + static_cast<std::uint32_t>(std::stoul(index));
}

// Throws nlohmann::json's exceptions for a fixture of the wrong form. Unused by the variant
// without an initialize.
[[maybe_unused]] std::int32_t readFixture() {
    std::ifstream in(pluginName() + ".json");
    if (!in) return 0;
    const nlohmann::json fixture = nlohmann::json::parse(in);
    const std::int32_t status = fixture.value("initialize", 0);
    gCountStatus = fixture.value("getDeviceCount", 0);
    if (status < 0) return status;
    for (const nlohmann::json& device : fixture.value("devices", nlohmann::json::array())) {
        tDevice attributes;
        for (const auto& item : device.items()) {
            attributes[attributeOfKey(item.key())] = item.value();
        }
        gDevices.push_back(attributes);
    }
    return status;
}

// The fixture's answer to one query: its status, and its value or null.
struct sAnswer {
    std::int32_t status;
    const nlohmann::json* value;
};

sAnswer answerFor(std::uint32_t deviceIndex, std::uint32_t attributeId, std::uint32_t type) {
    if (attributeId >> 24 != type || deviceIndex >= gDevices.size())
        return {kQorManErrInvalidParam, nullptr};
    const tDevice& device = gDevices[deviceIndex];
    const auto found = device.find(attributeId);
    if (found == device.end()) return {kQorManErrInvalidParam, nullptr};
    const nlohmann::json& entry = found->second;
    if (!entry.is_object()) return {0, &entry};
    const auto status = entry.find("status");
    if (status == entry.end() || !status->is_number_integer())
        return {kQorManErrInvalidParam, nullptr};
    const auto value = entry.find("value");
    return {status->get<std::int32_t>(), value == entry.end() ? nullptr : &*value};
}

}  // namespace

#if defined(QOR_NULL_INITIALIZE)
// Present in the symbol table, but at address 0: the loader finds it and answers null.
asm(".globl qorPlugin_initialize\n.set qorPlugin_initialize, 0");
#else
PLUGIN_EXPORT std::int32_t qorPlugin_initialize() {
    logLine("initialize");
    gDevices.clear();
    gCountStatus = 0;
    try {
        const std::int32_t status = readFixture();
        if (status < 0) gDevices.clear();
        return status;
    } catch (...) {
        gDevices.clear();
        return kQorManErrSoftwareFault;
    }
}
#endif

PLUGIN_EXPORT void qorPlugin_finalize() {
    logLine("finalize");
    gDevices.clear();
}

PLUGIN_EXPORT std::int32_t qorPlugin_getDeviceCount(std::uint32_t* count) {
    logLine("getDeviceCount");
    if (count == nullptr) return kQorManErrInvalidParam;
    if (gCountStatus >= 0) *count = static_cast<std::uint32_t>(gDevices.size());
    return gCountStatus;
}

PLUGIN_EXPORT std::int32_t qorPlugin_getDeviceAttributeI32(std::uint32_t deviceIndex,
                                                           std::uint32_t attributeId,
                                                           std::int32_t* value) {
    logQuery("i32", deviceIndex, attributeId);
    if (value == nullptr) return kQorManErrInvalidParam;
    const sAnswer answer = answerFor(deviceIndex, attributeId, kNumericType);
    if (answer.value == nullptr) return answer.status;
    if (!answer.value->is_number_integer()) return kQorManErrInvalidParam;
    *value = answer.value->get<std::int32_t>();
    return answer.status;
}

#if !defined(QOR_WITHOUT_UTF8)
PLUGIN_EXPORT std::int32_t qorPlugin_getDeviceAttributeUTF8(std::uint32_t deviceIndex,
                                                            std::uint32_t attributeId,
                                                            char* buffer) {
    logQuery("utf8", deviceIndex, attributeId);
    if (buffer == nullptr) return kQorManErrInvalidParam;
    const sAnswer answer = answerFor(deviceIndex, attributeId, kTextType);
    if (answer.value == nullptr) return answer.status;
    if (!answer.value->is_string()) return kQorManErrInvalidParam;
    const std::string& text = answer.value->get_ref<const std::string&>();
    const std::size_t length = std::min<std::size_t>(text.size(), kQorPluginTextBufferSize);
    std::memcpy(buffer, text.data(), length);
    if (length < kQorPluginTextBufferSize) buffer[length] = '\0';
    return answer.status;
}
#endif
