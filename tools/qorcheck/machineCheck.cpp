// The machine as the libraries find it: the sysfs PCI tree that the bridge library reads, its
// bridges, and the driver's device tree that the built-in plug-in reads.
#include "checkSupport.h"
#include "checks.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "platform/tDeviceIterator.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef ZUQOR_SYSFS_ROOT
#error "ZUQOR_SYSFS_ROOT must name the root of the sysfs tree that the bridge library reads"
#endif

namespace qorcheck {
namespace {

// Looks at the places on this machine that the libraries read and turns what is there into
// findings. checkMachine has countFunctions fill a map of PCI functions by domain, and only when
// that directory could be opened does it go on to reportDomains and to the bridge walk of
// countBridges. The driver's device tree does not depend on that result and is examined either
// way. In a sandbox build, checkSandbox comes first and can end the check.
constexpr const char kCheck[] = "machine";

// Follows symbolic links, so a link to a directory counts as one. Every failure of stat gives
// false, not only a missing path.
bool isDirectory(const std::string& path) {
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

#ifdef ZUQOR_QORCHECK_SANDBOX
// A sandbox holds at least one of the places the libraries read.
bool checkSandbox(cFindings& findings) {
    // The paths are relative, so they are looked up below the working directory. One of the three
    // is enough, because a sandbox need not hold them all.
    if (isDirectory("sys") || isDirectory("proc/driver/zu") || isDirectory("usr")) return true;
    char path[4096];
    // getcwd gives null when the path does not fit the buffer or cannot be found; "." then stands
    // in, as the text is only the finding's subject.
    const std::string here = getcwd(path, sizeof path) ? path : ".";
    report(findings, eSeverity::kError, kCheck, fileSubject(here),
           "not a sandbox: the working directory holds neither sys/ nor proc/driver/zu/ nor usr/, "
           "so the sandbox libraries find nothing here",
           "run this qorcheck in the sandbox's root directory (one that qorsim built), or run the "
           "installed qorcheck to examine this machine");
    return false;
}
#endif

// The PCI functions below `devices`, counted by domain; false when the directory cannot be read.
bool countFunctions(const std::string& devices, std::map<std::string, int>& domains,
                    cFindings& findings) {
    DIR* directory = opendir(devices.c_str());
    if (directory == nullptr) {
        // Saved at once, because the calls that build the finding's strings may change errno
        // before strerror needs it.
        const int error = errno;
        if (error == ENOENT) {
            report(findings, eSeverity::kError, kCheck, fileSubject(devices),
                   "the sysfs PCI tree is missing, so the bridge library finds no bridge and the "
                   "PCI plug-in no device",
#ifdef ZUQOR_QORCHECK_SANDBOX
                   "build the sandbox with qorsim, which writes sys/bus/pci/devices/"
#else
                   "mount sysfs on /sys (mount -t sysfs sysfs /sys)"
#endif
            );
        } else {
            report(findings, eSeverity::kError, kCheck, fileSubject(devices),
                   std::string("the sysfs PCI tree cannot be read (") + std::strerror(error) +
                       "), so the bridge library cannot open a session",
                   "let this user read the directory");
        }
        return false;
    }
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // DDDD:BB:DD.F; the domain is what comes before the first colon.
        const std::size_t colon = name.find(':');
        // "0000:03:00.0" counts under "0000" and "0001:00:1f.2" under "0001". A name without a
        // colon becomes a key of its own, so it later shows among the other domains instead of
        // being dropped. A new key starts at 0.
        domains[colon == std::string::npos ? name : name.substr(0, colon)] += 1;
    }
    closedir(directory);
    return true;
}

// Gives the count of domain 0000 even when it is 0, then one note for all other domains together.
// With 12 functions in 0000, 2 in 0001 and 1 in 10000, the first finding says 12 and the note says
// 3 PCI functions of PCI domains 0001, 10000.
void reportDomains(const std::string& devices, const std::map<std::string, int>& domains,
                   cFindings& findings) {
    int others = 0;
    std::string names;
    for (const auto& domain : domains) {
        if (domain.first == "0000") continue;
        others += domain.second;
        names += (names.empty() ? "" : ", ") + domain.first;
    }
    // Looked up with find because the map is const and a machine may have no function in domain
    // 0000, which has to read as 0.
    const auto own = domains.find("0000");
    reportSound(
        findings, kCheck, fileSubject(devices),
        std::to_string(own == domains.end() ? 0 : own->second) + " PCI functions in domain 0000");
    if (others == 0) return;
    // The two plurals are independent: the first follows the number of functions, the second the
    // number of domains, seen from the comma that joins their names. Two functions in 0001 alone
    // give "2 PCI functions of PCI domain 0001".
    report(findings, eSeverity::kNote, kCheck, fileSubject(devices),
           std::to_string(others) + " PCI function" + (others == 1 ? "" : "s") + " of PCI domain" +
               (names.find(',') == std::string::npos ? " " : "s ") + names +
               " not examined: the bridge library takes only domain 0000, and slot paths carry "
               "no domain",
           "a device behind a bridge of another domain is not found; attach it to domain 0000");
}

// Every bridge reachable from the root buses, as the PCI plug-in walks them; -1 when the bridge
// library cannot be bound or its session not opened (the bridge-library check says why).
int countBridges() {
    using tWrapper = ZUQOR_NAMESPACE::nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex;
    // Any exception from the wrapper, whether while it is constructed or during the walk, ends as
    // -1, so that checkMachine still goes on to the device tree.
    try {
        tWrapper bridges;
        if (bridges.OpenSession(0) < 0) return -1;
        std::vector<std::uint8_t> roots;
        bridges.GetRootBuses(roots);
        std::set<std::uint32_t> seen;
        std::vector<std::uint32_t> pending;
        // The root buses only seed the walk: their children become the first pending bridges, and
        // the buses themselves are not counted.
        for (const std::uint8_t bus : roots) {
            std::vector<std::uint32_t> children;
            bridges.GetBusChildren(bus, children);
            pending.insert(pending.end(), children.begin(), children.end());
        }
        while (!pending.empty()) {
            const std::uint32_t bridge = pending.back();
            pending.pop_back();
            // A bridge can be pending more than once, listed by two parents or by two buses. Only
            // its first visit is counted and expanded, which also ends the walk if the listings
            // ever form a loop.
            if (!seen.insert(bridge).second) continue;
            std::vector<std::uint32_t> children;
            bridges.GetBridgeChildren(bridge, children);
            pending.insert(pending.end(), children.begin(), children.end());
        }
        return static_cast<int>(seen.size());
    } catch (...) {
        return -1;
    }
}

// An absent tree is a note and not an error, since a machine without the kernel driver is a normal
// case.
void checkDeviceTree(cFindings& findings) {
    const std::string root = ZUQOR_NAMESPACE::nZUPEMO000::kDeviceTreeRoot;
    if (!isDirectory(root)) {
        report(findings, eSeverity::kNote, kCheck, fileSubject(root),
               "the driver's device tree is absent, as it is without the kernel driver: the "
               "built-in plug-in reports no device and the PCI plug-in finds its anchors through "
               "the bridge library",
               "");
        return;
    }
    int count = 0;
    if (DIR* directory = opendir(root.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            // Only directories count as devices, so plain files in the tree do not raise the
            // number. The name is appended without a separator, so the root constant has to end in
            // a slash.
            if (name != "." && name != ".." && isDirectory(root + name)) ++count;
        }
        closedir(directory);
    }
    reportSound(findings, kCheck, fileSubject(root),
                "the driver's device tree holds " + std::to_string(count) + " device" +
                    (count == 1 ? "" : "s"));
}

}  // namespace

// An unreadable PCI directory skips the domain and bridge findings, as countFunctions has already
// reported the cause.
void checkMachine(const sCheckOptions&, cFindings& findings) {
#ifdef ZUQOR_QORCHECK_SANDBOX
    // Stops here so that a wrong working directory gives one error, without further findings about
    // trees that could not be there.
    if (!checkSandbox(findings)) return;
#endif
    // Joined without a separator, so ZUQOR_SYSFS_ROOT has to end in a slash.
    const std::string devices = std::string(ZUQOR_SYSFS_ROOT) + "bus/pci/devices";
    std::map<std::string, int> domains;
    if (countFunctions(devices, domains, findings)) {
        reportDomains(devices, domains, findings);
        const int bridges = countBridges();
        // Three outcomes: 0 means that the library works but sees no bridge, a positive number is
        // reported as sound, and -1 matches neither branch and adds nothing here.
        if (bridges == 0) {
            report(findings, eSeverity::kWarning, kCheck, fileSubject(devices),
                   "the bridge library finds no PCI bridge in domain 0000, so the PCI plug-in "
                   "cannot find any device",
                   "attach the devices; a bridge is a function whose header type is 1");
        } else if (bridges > 0) {
            reportSound(findings, kCheck, fileSubject(devices),
                        "the bridge library finds " + std::to_string(bridges) + " PCI bridge" +
                            (bridges == 1 ? "" : "s"));
        }
    }
    checkDeviceTree(findings);
}

}  // namespace qorcheck
