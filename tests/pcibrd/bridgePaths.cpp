/*
 * Collects the bridges of one PCI tree from two independent sources in one notation, so that two
 * sets can be compared directly. The library side starts at each bridge and climbs to its root
 * bus, while the lspci side takes the path that lspci has already drawn. Sets make the order of
 * the findings irrelevant.
 */
#include "bridgePaths.h"

#include "pciBrdWrapper/zuPciBrd.h"

#include <cstdio>
#include <sstream>

std::set<std::string> bridgePathsFromLibrary() {
    std::set<std::string> paths;
    std::uint32_t session = 0;
    if (ZuPciBrd_OpenSession(0, &session) != 0) return {"<no session>"};
    // Handles count up from 0 without gaps, so the first one refused ends the loop; the null
    // outputs make this a mere probe.
    for (std::uint32_t handle = 0;; ++handle) {
        std::string path;
        std::uint32_t current = handle;
        std::uint8_t bus = 0, device = 0, function = 0;
        if (ZuPciBrd_GetBridgeAddress(session, handle, nullptr, nullptr, nullptr) != 0) break;
        // Each round puts the parent's address in front: 01:00.0 becomes "00:1c.0/01:00.0". The
        // walk ends when a bridge has no parent.
        do {
            ZuPciBrd_GetBridgeAddress(session, current, &bus, &device, &function);
            char address[16];
            std::snprintf(address, sizeof address, "%02x:%02x.%x", bus, device, function);
            path = path.empty() ? address : std::string(address) + "/" + path;
        } while (ZuPciBrd_GetBridgeParent(session, current, &current) == 0);
        paths.insert(path);
    }
    ZuPciBrd_CloseSession(session);
    return paths;
}

std::set<std::string> bridgePathsFromLspci(const std::string& sysfsBusPci,
                                           std::string& unexpected) {
    const std::string command =
        "lspci -A linux-sysfs -O 'sysfs.path=" + sysfsBusPci + "' -PP -n 2>&1";
    std::set<std::string> paths;
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
        unexpected = "cannot run lspci";
        return paths;
    }
    char line[512];
    while (std::fgets(line, sizeof line, output) != nullptr) {
        // "00:1c.0/01:00.0 0604: 1111:0002"
        std::istringstream fields(line);
        std::string path, deviceClass;
        fields >> path >> deviceClass;
        // Since 2>&1 mixes warnings into the output, a device line is known by its second field,
        // four characters and a colon.
        if (deviceClass.size() != 5 || deviceClass.back() != ':') {
            unexpected += line;
            continue;
        }
        if (deviceClass == "0604:" || deviceClass == "0609:") paths.insert(path);
    }
    if (pclose(output) != 0) unexpected += "lspci failed";
    return paths;
}

std::set<std::string> pathsInDomain(const std::set<std::string>& paths, const std::string& domain) {
    std::set<std::string> inDomain;
    for (const std::string& path : paths) {
        // "DDDD:BB:DD.F/..." has its second colon at 7; "BB:DD.F/..." has none before the slash.
        const std::string first = path.substr(0, path.find('/'));
        // "0001:02:00.0" has 12 characters and "00:1c.0" has 7; testing the size first keeps both
        // indexes in range.
        const bool hasDomain = first.size() == 12 && first[4] == ':' && first[7] == ':';
        if (!hasDomain && domain == "0000")
            inDomain.insert(path);
        else if (hasDomain && first.compare(0, 4, domain) == 0)
            inDomain.insert(path.substr(5));
    }
    return inDomain;
}
