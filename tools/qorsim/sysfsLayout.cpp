/*
 * Turns numbered PCI functions into the directories, files and links of a sandbox's sysfs tree,
 * adding them to a plan and writing nothing to disk itself. The planner walks the function trees
 * twice: the first walk counts the functions of each device, and the second needs those counts to
 * build each config space. In the second walk a function's standard files are made, then changed
 * by its overrides, then stored under a path that depends on the layout. The directory of a
 * function is handed down to its children, which is how the nesting arises.
 */
#include "sysfsLayout.h"

#include "cDescriptionError.h"
#include "configSpace.h"

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace qorsim {
namespace {

using tFiles = std::vector<std::pair<std::string, std::string>>;

// Lines of the "resource" file: the kernel lists every resource a function may have (six base
// address registers and the expansion ROM), one line of start, end and flags each; bridges have
// their four windows in addition.
constexpr int kEndpointResources = 7;
constexpr int kBridgeResources = 11;

// `format` must hold exactly one conversion for an unsigned value; the result has to fit 31
// characters, as snprintf cuts the rest.
std::string formatted(const char* format, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// All parts but the function number are padded hex: domain 0, bus 26, device 0, function 1 gives
// "0000:1a:00.1".
std::string functionName(const sPciFunction& function) {
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", function.domain, function.bus,
                  function.device, function.function);
    return text;
}

std::string resourceLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "0x0000000000000000 0x0000000000000000 0x0000000000000000\n";
    return lines;
}

// The config space is built here from the function's fields, so a later override of "vendor", say,
// changes that text file but not the bytes in "config".
tFiles functionFiles(const sPciFunction& function, bool multiFunction) {
    tFiles files = {
        {"vendor", formatted("0x%04x\n", function.vendorId)},
        {"device", formatted("0x%04x\n", function.deviceId)},
        {"subsystem_vendor", formatted("0x%04x\n", function.subsystemVendorId)},
        {"subsystem_device", formatted("0x%04x\n", function.subsystemId)},
        {"class", formatted("0x%06x\n", function.classCode)},
        {"revision", formatted("0x%02x\n", function.revision)},
        {"config", configSpace(function, multiFunction)},
        {"irq", "0\n"},
        {"resource", resourceLines(function.bridge ? kBridgeResources : kEndpointResources)},
    };
    if (function.bridge) {
        files.emplace_back("secondary_bus_number", formatted("%u\n", function.secondaryBus));
        files.emplace_back("subordinate_bus_number", formatted("%u\n", function.subordinateBus));
    }
    // An unset link value yields no file at all, rather than an empty one or a zero.
    if (function.linkWidth)
        files.emplace_back("current_link_width", formatted("%u\n", *function.linkWidth));
    if (function.linkSpeed) files.emplace_back("current_link_speed", *function.linkSpeed + "\n");
    if (function.maxLinkWidth)
        files.emplace_back("max_link_width", formatted("%u\n", *function.maxLinkWidth));
    if (function.maxLinkSpeed) files.emplace_back("max_link_speed", *function.maxLinkSpeed + "\n");
    return files;
}

// Overrides work in their given order on whole files: content replaces a file or adds a new one,
// and no content removes it.
void applyOverrides(const sPciFunction& function, tFiles& files) {
    for (const sFileOverride& override : function.files) {
        auto file = files.begin();
        while (file != files.end() && file->first != override.name) ++file;
        if (override.content) {
            if (file == files.end())
                files.emplace_back(override.name, *override.content);
            else
                file->second = *override.content;
        } else {
            // A removal that finds nothing is an error, so a misspelled file name does not pass
            // unnoticed.
            if (file == files.end())
                throw cDescriptionError(function.where,
                                        "files: cannot remove \"" + override.name +
                                            "\", which this function does not have");
            files.erase(file);
        }
    }
}

class cSysfsPlanner {
public:
    cSysfsPlanner(sSandboxPlan& plan, eSysfsLayout layout) : plan_(plan), layout_(layout) {}

    void planAll(const std::vector<sPciFunction>& roots) {
        // Every tree must be counted before any is planned, because function 0 is usually planned
        // before its sibling functions are reached.
        for (const sPciFunction& root : roots) count(root);
        plan_.directories.push_back("sys/bus/pci/devices");
        for (const sPciFunction& root : roots) plan(root, rootBusDirectory(root));
    }

private:
    using tDeviceKey = std::tuple<unsigned, unsigned, unsigned>;  // domain, bus, device

    // The function number is left out on purpose: 00:1f.0 and 00:1f.3 share one key and so count
    // as 2.
    static tDeviceKey deviceOf(const sPciFunction& function) {
        return {function.domain, function.bus, function.device};
    }

    // Without the leading "sys/", since the link targets are built from the same string; domain 0
    // and bus 0 give "devices/pci0000:00".
    static std::string rootBusDirectory(const sPciFunction& root) {
        char text[32];
        std::snprintf(text, sizeof text, "devices/pci%04x:%02x", root.domain, root.bus);
        return text;
    }

    // Functions per device, to tell the multi-function devices.
    void count(const sPciFunction& function) {
        ++functions_[deviceOf(function)];
        for (const sPciFunction& child : function.children) count(child);
    }

    // `parent` is the directory of the function's parent, relative to sys/.
    void plan(const sPciFunction& function, const std::string& parent) {
        const std::string directory = parent + "/" + functionName(function);
        // Only function 0 is marked, and only when its device has others; a lone function 3 leaves
        // the flag off.
        const bool multiFunction = function.function == 0 && functions_[deviceOf(function)] > 1;
        tFiles files = functionFiles(function, multiFunction);
        applyOverrides(function, files);
        const std::string written = layout_ == eSysfsLayout::kPlain
                                        ? "sys/bus/pci/devices/" + functionName(function)
                                        : "sys/" + directory;
        plan_.directories.push_back(written);
        // The reference is not const so that the content can be moved into the plan instead of
        // copied.
        for (auto& [name, content] : files)
            plan_.files.push_back({written + "/" + name, std::move(content)});
        // The target is resolved from sys/bus/pci/devices, and three steps up from there lead to
        // sys, where `directory` starts.
        if (layout_ == eSysfsLayout::kNested)
            plan_.links.push_back(
                {"sys/bus/pci/devices/" + functionName(function), "../../../" + directory});
        for (const sPciFunction& child : function.children) plan(child, directory);
    }

    // Held by reference, so the plan must outlive the planner.
    sSandboxPlan& plan_;
    const eSysfsLayout layout_;
    std::map<tDeviceKey, int> functions_;
};

}  // namespace

void planSysfs(const std::vector<sPciFunction>& roots, sSandboxPlan& plan, eSysfsLayout layout) {
    cSysfsPlanner(plan, layout).planAll(roots);
}

}  // namespace qorsim
