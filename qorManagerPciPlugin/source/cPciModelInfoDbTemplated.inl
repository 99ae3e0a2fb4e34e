// Member definitions of cPciModelInfoDbTemplated; included from its header only.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CPCIMODELINFODBTEMPLATED_INL
#define ZUQOR_QORMANAGERPCIPLUGIN_CPCIMODELINFODBTEMPLATED_INL

#include "error/tStatus.h"
#include "error/tStatusConversion.h"
#include "error/zuerrCodes.h"
#include "error/zuerrRaise.h"

#include <zuqor/qorManager.h>

#include <cstddef>
#include <exception>
#include <utility>

namespace ZUQOR_NAMESPACE {
namespace nPciModelInfoDbDetail {

// The source name of the errors raised while reading a model file.
constexpr const char kSource[] = "cPciModelInfoDb";

constexpr const char kModelSection[] = "UpstreamQOR";
constexpr const char kAnchorSection[] = "Anchor";
constexpr const char kAlternateAnchorPrefix[] = "AlternateAnchor";
constexpr const char kInternalBridgePrefix[] = "InternalBridge";
constexpr const char kDownstreamPortPrefix[] = "DownstreamPort";
constexpr const char kUpstreamPortSection[] = "UpstreamPort";
constexpr const char kDefaultTerminalNameBase[] = "QOR";

[[noreturn]] inline void raiseSoftwareFault(std::int32_t line) {
    zuerr::raise(kQorManErrSoftwareFault, "kQorManErrSoftwareFault", kSource, line);
}

// One model file, opened read-only. Every call gets a status of its own, and an error in it is
// thrown at once, so a file stops being read at its first fault.
template <class tIniFile>
class cModelFileReader {
public:
    explicit cModelFileReader(const std::string& path) {
        nZUPEMO000::tStatus status;
        mIniFile.open(path.c_str(), tIniFile::kReadOnly, &status);
        zuerr::throwIfError(status);
    }

    std::string getString(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        std::string out;
        mIniFile.getString(section.c_str(), key, out, &status);
        zuerr::throwIfError(status);
        return out;
    }

    std::list<std::string> getStringList(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        std::list<std::string> out;
        mIniFile.getStringList(section.c_str(), key, out, &status);
        zuerr::throwIfError(status);
        return out;
    }

    std::int32_t getI32(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        std::int32_t out = 0;
        mIniFile.getI32(section.c_str(), key, out, &status);
        zuerr::throwIfError(status);
        return out;
    }

    // Like getI32, but a missing key is a fault of the model file as a whole.
    std::int32_t getRequiredI32(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        std::int32_t out = 0;
        mIniFile.getI32(section.c_str(), key, out, &status);
        if (status.code == zuerr::kIniFileErrNoKey) raiseSoftwareFault(__LINE__);
        zuerr::throwIfError(status);
        return out;
    }

    std::uint32_t getHexU32(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        std::uint32_t out = 0;
        mIniFile.getHexU32(section.c_str(), key, out, &status);
        zuerr::throwIfError(status);
        return out;
    }

    bool keyExists(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        const bool exists = mIniFile.keyExists(section.c_str(), key, &status);
        zuerr::throwIfError(status);
        return exists;
    }

    // A flag written as a decimal: absent is false, any number but 0 true.
    bool getFlag(const std::string& section, const char* key) {
        return keyExists(section, key) && getI32(section, key) != 0;
    }

private:
    tIniFile mIniFile;
};

inline std::int32_t categoryOf(const std::string& text) {
    if (text == "PCI") return kPciDeviceCategoryPci;
    if (text == "Expresscard") return kPciDeviceCategoryExpresscard;
    if (text == "SwitchboxQor") return kPciDeviceCategorySwitchbox;
    raiseSoftwareFault(__LINE__);
}

// The four identifiers of a section, each cut to 16 bits.
template <class tIniFile>
sPciIds readIds(cModelFileReader<tIniFile>& file, const std::string& section) {
    sPciIds ids;
    ids.vendorId = static_cast<std::uint16_t>(file.getHexU32(section, "Vid"));
    ids.deviceId = static_cast<std::uint16_t>(file.getHexU32(section, "Pid"));
    ids.subsystemVendorId = static_cast<std::uint16_t>(file.getHexU32(section, "SsVid"));
    ids.subsystemId = static_cast<std::uint16_t>(file.getHexU32(section, "SsPid"));
    return ids;
}

template <class tIniFile>
sPciAnchor readAnchor(cModelFileReader<tIniFile>& file, const std::string& section) {
    sPciAnchor anchor;
    anchor.headerType = file.getHexU32(section, "PciHeaderType");
    anchor.ids = readIds(file, section);
    return anchor;
}

template <class tIniFile>
sPciBridgeDescriptor readBridge(cModelFileReader<tIniFile>& file, const std::string& section) {
    sPciBridgeDescriptor bridge;
    // The identifiers may be borrowed from another section, but only one step away.
    const std::string idSection =
        file.keyExists(section, "IDsSameAs") ? file.getString(section, "IDsSameAs") : section;
    bridge.ids = readIds(file, idSection);
    bridge.traversalMap = file.getString(section, "TraversalMapFromAnchor");
    bridge.reportAddress = file.getFlag(section, "ReportAddressFromThisBridge");
    bridge.isOptional = file.getFlag(section, "IsOptional");
    return bridge;
}

// A bridge that is the first anchor's device comes once per anchor, each copy with that anchor's
// identifiers, so that discovery finds it whichever anchor matched.
template <class tIniFile>
std::vector<sPciBridgeDescriptor> readBridges(cModelFileReader<tIniFile>& file,
                                              const std::list<std::string>& names,
                                              const char* prefix,
                                              const std::vector<sPciAnchor>& anchors) {
    std::vector<sPciBridgeDescriptor> bridges;
    for (const std::string& name : names) {
        const sPciBridgeDescriptor bridge = readBridge(file, prefix + name);
        if (anchors.empty() || bridge.ids != anchors.front().ids) {
            bridges.push_back(bridge);
            continue;
        }
        for (const sPciAnchor& anchor : anchors) {
            bridges.push_back(bridge);
            bridges.back().ids = anchor.ids;
        }
    }
    return bridges;
}

template <class tIniFile>
sPciModelInfo readModel(const std::string& path) {
    cModelFileReader<tIniFile> file(path);
    sPciModelInfo model;
    model.modelName = file.getString(kModelSection, "Model");
    model.deviceCategory = categoryOf(file.getString(kModelSection, "DeviceCategory"));
    const std::list<std::string> internalBridgeNames =
        file.getStringList(kModelSection, "InternalBridges");
    model.connectorLabels = file.getStringList(kModelSection, "ConnectorLabels");
    if (file.keyExists(kModelSection, "LinkWidthPerLabel")) {
        model.linkWidthPerLabel = file.getI32(kModelSection, "LinkWidthPerLabel");
    }
    const std::list<std::string> downstreamPortNames =
        file.getStringList(kModelSection, "DownstreamPorts");
    const bool hasUpstreamPort = file.getRequiredI32(kModelSection, "HasUpstreamPort") != 0;
    std::list<std::string> alternateAnchorNames;
    if (file.keyExists(kAnchorSection, "AlternateAnchors")) {
        alternateAnchorNames = file.getStringList(kAnchorSection, "AlternateAnchors");
    }

    model.anchors.push_back(readAnchor(file, kAnchorSection));
    for (const std::string& name : alternateAnchorNames) {
        model.anchors.push_back(readAnchor(file, kAlternateAnchorPrefix + name));
    }
    model.internalBridges =
        readBridges(file, internalBridgeNames, kInternalBridgePrefix, model.anchors);
    model.downstreamPorts =
        readBridges(file, downstreamPortNames, kDownstreamPortPrefix, model.anchors);
    if (hasUpstreamPort) model.upstreamPort = readBridge(file, kUpstreamPortSection);
    model.terminalNameBase = file.keyExists(kModelSection, "TerminalNameBase")
                                 ? file.getString(kModelSection, "TerminalNameBase")
                                 : kDefaultTerminalNameBase;
    return model;
}

}  // namespace nPciModelInfoDbDetail

template <class tIniFile>
void cPciModelInfoDbTemplated<tIniFile>::load(iPciQorFilesystem& filesystem,
                                              iDiscoveryObserver* observer) {
    static_cast<void>(observer);
    // The files are read once per library lifetime; only an empty database tries again.
    if (!mModels.empty()) return;
    std::vector<std::string> files;
    filesystem.listFiles(filesystem.getHardwareRegistrationPattern(), files);
    for (const std::string& file : files) {
        try {
            mModels.push_back(nPciModelInfoDbDetail::readModel<tIniFile>(file));
        } catch (const std::exception&) {
            // An invalid file is left out without a trace; the other files still count.
        }
    }
}

template <class tIniFile>
void cPciModelInfoDbTemplated<tIniFile>::getAnchors(int index, std::vector<sPciAnchor>& out) {
    out = model(index).anchors;
}

template <class tIniFile>
void cPciModelInfoDbTemplated<tIniFile>::getAllBridges(int index,
                                                       std::vector<sPciBridgeDescriptor>& out) {
    const sPciModelInfo& info = model(index);
    std::vector<sPciBridgeDescriptor> bridges = info.downstreamPorts;
    bridges.insert(bridges.end(), info.internalBridges.begin(), info.internalBridges.end());
    if (info.upstreamPort.traversalMap != kNoTraversalMap) bridges.push_back(info.upstreamPort);
    out = std::move(bridges);
}

template <class tIniFile>
void cPciModelInfoDbTemplated<tIniFile>::getDownstreamPorts(
    int index, std::vector<sPciBridgeDescriptor>& out) {
    out = model(index).downstreamPorts;
}

template <class tIniFile>
void cPciModelInfoDbTemplated<tIniFile>::getUpstreamPort(int index, sPciBridgeDescriptor& out) {
    out = model(index).upstreamPort;
}

template <class tIniFile>
void cPciModelInfoDbTemplated<tIniFile>::getConnectorLabels(int index,
                                                            std::list<std::string>& out) {
    out = model(index).connectorLabels;
}

template <class tIniFile>
void cPciModelInfoDbTemplated<tIniFile>::getLinkWidthPerLabel(int index, std::uint32_t& out) {
    out = static_cast<std::uint32_t>(model(index).linkWidthPerLabel);
}

template <class tIniFile>
bool cPciModelInfoDbTemplated<tIniFile>::hasLinkWidthPerLabel(int index) {
    return model(index).linkWidthPerLabel != 0;
}

template <class tIniFile>
const std::string& cPciModelInfoDbTemplated<tIniFile>::getTerminalNameBase(int index) {
    return model(index).terminalNameBase;
}

template <class tIniFile>
const sPciModelInfo& cPciModelInfoDbTemplated<tIniFile>::model(int index) const {
    // A negative index becomes a huge one and fails the same check.
    return mModels.at(static_cast<std::size_t>(index));
}

}  // namespace ZUQOR_NAMESPACE

#endif
