// The model information database over hardware registration files made from the input. The first
// byte chooses the layout: one file or two (the rest of the input split at its first 0x01 byte),
// their listing order, whether the second one misses the pattern, and, for two values of it, an
// empty pattern (the listing fails) or a pattern in a missing directory (nothing matches). The
// database loads them through a filesystem object that lists with globFiles. A reference reading
// of each file through cIniFile, written from the rules for the file format, says which files
// must become records and what each record holds; every getter of every record must agree with
// it, every index outside the records must throw std::out_of_range, and a second load must read
// the files again only when the first found no valid one.
#include "cPciModelInfoDbTemplated.h"

#include "error/tStatusConversion.h"
#include "error/zuerrCodes.h"
#include "error/zuerrException.h"
#include "inifile/cIniFile.h"
#include "inifile/globFiles.h"
#include "scratchDirectory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace zq = ZUQOR_NAMESPACE;
using zq::cIniFile;
using zq::sPciAnchor;
using zq::sPciBridgeDescriptor;
using zq::sPciIds;
using zq::sPciModelInfo;
using zq::nZUPEMO000::tStatus;
using tModelDb = zq::cPciModelInfoDbTemplated<cIniFile>;

void check(bool condition) {
    if (!condition) std::abort();
}

// ---- the per-process directory ----------------------------------------------------------------

const char* const kFileNames[] = {"a.ini", "b.ini", "b.txt"};

const std::string& directory() { return scratchDirectory("modelInfoDbFuzz."); }

std::string pathOf(const char* name) { return directory() + "/" + name; }

void writeFile(const std::string& path, const std::string& bytes) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(descriptor >= 0);
    check(::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    check(::close(descriptor) == 0);
}

// The hardware registration files are those of one pattern, listed with globFiles as the
// plug-in's own filesystem object lists them. The state directory is none of the database's
// business, so those operations must never be called.
class cFuzzFilesystem : public zq::iPciQorFilesystem {
public:
    explicit cFuzzFilesystem(std::string pattern) : mPattern(std::move(pattern)) {}

    int listings() const { return mListings; }

    std::string getHardwareRegistrationPattern() override { return mPattern; }
    void listFiles(const std::string& pattern, std::vector<std::string>& files) override {
        ++mListings;
        tStatus status;
        zq::globFiles(pattern.c_str(), files, &status);
        zq::zuerr::throwIfError(status);
    }
    std::string getStateDirectory() override { std::abort(); }
    void ensureFileExists(const std::string&, mode_t) override { std::abort(); }
    bool isLocked() override { std::abort(); }
    bool lock(const std::string&) override { std::abort(); }
    void lockForReading(const std::string&) override { std::abort(); }
    void unlock() override { std::abort(); }

private:
    std::string mPattern;
    int mListings = 0;
};

// ---- the reference reading of one file ---------------------------------------------------------

// Reads one file by the rules of the hardware registration format. Any value that cannot be had
// clears `valid`; the record then must not exist.
class cReference {
public:
    explicit cReference(const std::string& path) {
        tStatus status;
        mFile.open(path.c_str(), cIniFile::kReadOnly, &status);
        take(status);
    }

    bool valid() const { return mValid; }

    bool has(const std::string& section, const char* key) {
        tStatus status;
        return mFile.keyExists(section.c_str(), key, &status);
    }
    std::string text(const std::string& section, const char* key) {
        tStatus status;
        std::string out;
        mFile.getString(section.c_str(), key, out, &status);
        take(status);
        return out;
    }
    std::list<std::string> list(const std::string& section, const char* key) {
        tStatus status;
        std::list<std::string> out;
        mFile.getStringList(section.c_str(), key, out, &status);
        take(status);
        return out;
    }
    std::int32_t decimal(const std::string& section, const char* key) {
        tStatus status;
        std::int32_t out = 0;
        mFile.getI32(section.c_str(), key, out, &status);
        take(status);
        return out;
    }
    std::uint32_t hex(const std::string& section, const char* key) {
        tStatus status;
        std::uint32_t out = 0;
        mFile.getHexU32(section.c_str(), key, out, &status);
        take(status);
        return out;
    }
    // An optional flag: absent is false; present, it must be a decimal number.
    bool flag(const std::string& section, const char* key) {
        return has(section, key) && decimal(section, key) != 0;
    }
    void refuse() { mValid = false; }

private:
    void take(const tStatus& status) {
        if (status.isError()) mValid = false;
    }

    cIniFile mFile;
    bool mValid = true;
};

sPciIds idsOf(cReference& file, const std::string& section) {
    sPciIds ids;
    ids.vendorId = static_cast<std::uint16_t>(file.hex(section, "Vid"));
    ids.deviceId = static_cast<std::uint16_t>(file.hex(section, "Pid"));
    ids.subsystemVendorId = static_cast<std::uint16_t>(file.hex(section, "SsVid"));
    ids.subsystemId = static_cast<std::uint16_t>(file.hex(section, "SsPid"));
    return ids;
}

sPciBridgeDescriptor bridgeOf(cReference& file, const std::string& section) {
    sPciBridgeDescriptor bridge;
    // Borrowed identifiers come from the named section itself, whatever it says of its own.
    bridge.ids =
        idsOf(file, file.has(section, "IDsSameAs") ? file.text(section, "IDsSameAs") : section);
    bridge.traversalMap = file.text(section, "TraversalMapFromAnchor");
    bridge.reportAddress = file.flag(section, "ReportAddressFromThisBridge");
    bridge.isOptional = file.flag(section, "IsOptional");
    return bridge;
}

std::vector<sPciBridgeDescriptor> bridgesOf(cReference& file, const std::list<std::string>& names,
                                            const std::string& prefix,
                                            const std::vector<sPciAnchor>& anchors) {
    std::vector<sPciBridgeDescriptor> bridges;
    for (const std::string& name : names) {
        const sPciBridgeDescriptor bridge = bridgeOf(file, prefix + name);
        if (bridge.ids == anchors.front().ids) {
            for (const sPciAnchor& anchor : anchors) {
                bridges.push_back(bridge);
                bridges.back().ids = anchor.ids;
            }
        } else {
            bridges.push_back(bridge);
        }
    }
    return bridges;
}

// The record that the file must give, or false when the file must be left out.
bool referenceModel(const std::string& path, sPciModelInfo& model) {
    cReference file(path);
    if (!file.valid()) return false;
    const std::string top = "UpstreamQOR";
    model.modelName = file.text(top, "Model");
    const std::string category = file.text(top, "DeviceCategory");
    if (category == "PCI") {
        model.deviceCategory = 10;
    } else if (category == "Expresscard") {
        model.deviceCategory = 11;
    } else if (category == "SwitchboxQor") {
        model.deviceCategory = 12;
    } else {
        file.refuse();
    }
    const std::list<std::string> internalNames = file.list(top, "InternalBridges");
    model.connectorLabels = file.list(top, "ConnectorLabels");
    model.linkWidthPerLabel =
        file.has(top, "LinkWidthPerLabel") ? file.decimal(top, "LinkWidthPerLabel") : 0;
    const std::list<std::string> downstreamNames = file.list(top, "DownstreamPorts");
    const bool hasUpstreamPort = file.decimal(top, "HasUpstreamPort") != 0;
    model.terminalNameBase =
        file.has(top, "TerminalNameBase") ? file.text(top, "TerminalNameBase") : "QOR";

    sPciAnchor anchor;
    anchor.headerType = file.hex("Anchor", "PciHeaderType");
    anchor.ids = idsOf(file, "Anchor");
    model.anchors.push_back(anchor);
    if (file.has("Anchor", "AlternateAnchors")) {
        for (const std::string& name : file.list("Anchor", "AlternateAnchors")) {
            const std::string section = "AlternateAnchor" + name;
            anchor.headerType = file.hex(section, "PciHeaderType");
            anchor.ids = idsOf(file, section);
            model.anchors.push_back(anchor);
        }
    }
    model.internalBridges = bridgesOf(file, internalNames, "InternalBridge", model.anchors);
    model.downstreamPorts = bridgesOf(file, downstreamNames, "DownstreamPort", model.anchors);
    if (hasUpstreamPort) model.upstreamPort = bridgeOf(file, "UpstreamPort");
    return file.valid();
}

// ---- comparisons --------------------------------------------------------------------------------

bool sameAnchors(const std::vector<sPciAnchor>& a, const std::vector<sPciAnchor>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].headerType != b[i].headerType || a[i].ids != b[i].ids) return false;
    }
    return true;
}

bool sameBridge(const sPciBridgeDescriptor& a, const sPciBridgeDescriptor& b) {
    return a.traversalMap == b.traversalMap && a.ids == b.ids &&
           a.reportAddress == b.reportAddress && a.isOptional == b.isOptional;
}

bool sameBridges(const std::vector<sPciBridgeDescriptor>& a,
                 const std::vector<sPciBridgeDescriptor>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameBridge(a[i], b[i])) return false;
    }
    return true;
}

// Something that every getter must replace, not append to.
sPciBridgeDescriptor junkBridge() {
    sPciBridgeDescriptor junk;
    junk.traversalMap = "junk";
    junk.ids.vendorId = 0xDEAD;
    junk.reportAddress = true;
    return junk;
}

void checkModel(tModelDb& db, int index, const sPciModelInfo& expected) {
    const sPciModelInfo& model = db.getModel(index);
    check(model.modelName == expected.modelName);
    check(model.deviceCategory == expected.deviceCategory);
    check(sameAnchors(model.anchors, expected.anchors));
    check(model.connectorLabels == expected.connectorLabels);
    check(model.linkWidthPerLabel == expected.linkWidthPerLabel);
    check(sameBridge(model.upstreamPort, expected.upstreamPort));
    check(sameBridges(model.downstreamPorts, expected.downstreamPorts));
    check(sameBridges(model.internalBridges, expected.internalBridges));
    check(model.terminalNameBase == expected.terminalNameBase);

    check(db.getDeviceCategory(index) == expected.deviceCategory);
    std::vector<sPciAnchor> anchors(2);
    db.getAnchors(index, anchors);
    check(sameAnchors(anchors, expected.anchors));

    std::vector<sPciBridgeDescriptor> bridges(3, junkBridge());
    db.getAllBridges(index, bridges);
    std::vector<sPciBridgeDescriptor> all = expected.downstreamPorts;
    all.insert(all.end(), expected.internalBridges.begin(), expected.internalBridges.end());
    if (expected.upstreamPort.traversalMap != "_") all.push_back(expected.upstreamPort);
    check(sameBridges(bridges, all));

    std::vector<sPciBridgeDescriptor> ports(1, junkBridge());
    db.getDownstreamPorts(index, ports);
    check(sameBridges(ports, expected.downstreamPorts));

    sPciBridgeDescriptor upstream = junkBridge();
    db.getUpstreamPort(index, upstream);
    check(sameBridge(upstream, expected.upstreamPort));

    std::list<std::string> labels{"junk"};
    db.getConnectorLabels(index, labels);
    check(labels == expected.connectorLabels);

    std::uint32_t width = 12345;
    db.getLinkWidthPerLabel(index, width);
    check(width == static_cast<std::uint32_t>(expected.linkWidthPerLabel));
    check(db.hasLinkWidthPerLabel(index) == (expected.linkWidthPerLabel != 0));
    check(db.getTerminalNameBase(index) == expected.terminalNameBase);
}

bool throwsOutOfRange(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::out_of_range&) {
        return true;
    }
    return false;
}

void checkOutOfRange(tModelDb& db, int index) {
    std::vector<sPciAnchor> anchors;
    std::vector<sPciBridgeDescriptor> bridges;
    sPciBridgeDescriptor bridge;
    std::list<std::string> labels;
    std::uint32_t width = 0;
    check(throwsOutOfRange([&] { db.getModel(index); }));
    check(throwsOutOfRange([&] { db.getDeviceCategory(index); }));
    check(throwsOutOfRange([&] { db.getAnchors(index, anchors); }));
    check(throwsOutOfRange([&] { db.getAllBridges(index, bridges); }));
    check(throwsOutOfRange([&] { db.getDownstreamPorts(index, bridges); }));
    check(throwsOutOfRange([&] { db.getUpstreamPort(index, bridge); }));
    check(throwsOutOfRange([&] { db.getConnectorLabels(index, labels); }));
    check(throwsOutOfRange([&] { db.getLinkWidthPerLabel(index, width); }));
    check(throwsOutOfRange([&] { db.hasLinkWidthPerLabel(index); }));
    check(throwsOutOfRange([&] { db.getTerminalNameBase(index); }));
}

// The layout byte.
constexpr std::uint8_t kTwoFiles = 0x01;
constexpr std::uint8_t kSecondListsFirst = 0x02;
constexpr std::uint8_t kSecondMissesPattern = 0x04;
constexpr std::uint8_t kEmptyPattern = 0x7F;
constexpr std::uint8_t kMissingDirectory = 0x7E;
constexpr char kSeparator = '\x01';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string base = directory();
    for (const char* name : kFileNames) ::unlink(pathOf(name).c_str());

    const std::uint8_t layout = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> contents;
    if ((layout & kTwoFiles) != 0) {
        const std::size_t split = rest.find(kSeparator);
        contents.push_back(rest.substr(0, split));
        contents.push_back(split == std::string::npos ? "" : rest.substr(split + 1));
    } else {
        contents.push_back(rest);
    }

    // The listing order is the order of the names: a.ini before b.ini.
    std::vector<const char*> names{"a.ini"};
    if (contents.size() == 2) {
        if ((layout & kSecondMissesPattern) != 0) {
            names.push_back("b.txt");
        } else if ((layout & kSecondListsFirst) != 0) {
            names = {"b.ini", "a.ini"};
        } else {
            names.push_back("b.ini");
        }
    }
    std::vector<std::string> listed(2);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        writeFile(pathOf(names[i]), contents[i]);
        if (std::strcmp(names[i], "b.txt") != 0) listed[names[i][0] - 'a'] = pathOf(names[i]);
    }

    std::string pattern = base + "/*.ini";
    if (layout == kEmptyPattern) pattern.clear();
    if (layout == kMissingDirectory) pattern = base + "/missing/*.ini";
    cFuzzFilesystem filesystem(pattern);
    tModelDb db;
    if (layout == kEmptyPattern) {
        // A failing listing goes out of load, and nothing is kept.
        bool thrown = false;
        try {
            db.load(filesystem);
        } catch (const zq::zuerr::Exception& error) {
            thrown = error.code() == zq::zuerr::kGlobErrNoPattern;
        }
        check(thrown && db.getModelCount() == 0);
        checkOutOfRange(db, 0);
        return 0;
    }
    db.load(filesystem);
    check(filesystem.listings() == 1);

    std::vector<sPciModelInfo> expected;
    if (layout != kMissingDirectory) {
        for (const std::string& path : listed) {
            sPciModelInfo model;
            if (!path.empty() && referenceModel(path, model)) expected.push_back(model);
        }
    }
    const int count = db.getModelCount();
    check(count == static_cast<int>(expected.size()));
    for (int index = 0; index < count; ++index) checkModel(db, index, expected[index]);
    checkOutOfRange(db, count);
    checkOutOfRange(db, -1);

    // The files are read once: a database with records does not even list them again, an empty
    // one tries again.
    db.load(filesystem);
    check(filesystem.listings() == (count == 0 ? 2 : 1));
    check(db.getModelCount() == count);
    return 0;
}
