// Member definitions of cPciModelInfoDbTemplated; included from its header only.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CPCIMODELINFODBTEMPLATED_INL
#define ZUQOR_QORMANAGERPCIPLUGIN_CPCIMODELINFODBTEMPLATED_INL

#include "error/tStatus.h"
#include "error/tStatusConversion.h"
#include "error/zuerrCodes.h"
#include "error/zuerrRaise.h"

#include <zuqor/qorManager.h>

#include "error/zuerrException.h"

#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <set>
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
// thrown at once, so a file stops being read at its first fault. When watched, the reader also
// notes every key it asks for and, before it throws, where the fault is; unwatched it notes
// nothing.
template <class tIniFile>
class cModelFileReader {
public:
    cModelFileReader(const std::string& path, bool watched) : mWatched(watched) {
        nZUPEMO000::tStatus status;
        mIniFile.open(path.c_str(), tIniFile::kReadOnly, &status);
        if (status.isError() && mWatched) {
            mFault.missing = sModelFileFault::eMissing::kFile;
            mFault.code = status.code;
        }
        zuerr::throwIfError(status);
    }

    std::string getString(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        std::string out;
        mIniFile.getString(section.c_str(), key, out, &status);
        check(section, key, status);
        return out;
    }

    std::list<std::string> getStringList(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        std::list<std::string> out;
        mIniFile.getStringList(section.c_str(), key, out, &status);
        check(section, key, status);
        return out;
    }

    std::int32_t getI32(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        std::int32_t out = 0;
        mIniFile.getI32(section.c_str(), key, out, &status);
        check(section, key, status);
        return out;
    }

    // Like getI32, but a missing key is a fault of the model file as a whole.
    std::int32_t getRequiredI32(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        std::int32_t out = 0;
        mIniFile.getI32(section.c_str(), key, out, &status);
        if (status.code == zuerr::kIniFileErrNoKey) {
            refuse(section, key, kQorManErrSoftwareFault);
            raiseSoftwareFault(__LINE__);
        }
        check(section, key, status);
        return out;
    }

    std::uint32_t getHexU32(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        std::uint32_t out = 0;
        mIniFile.getHexU32(section.c_str(), key, out, &status);
        check(section, key, status);
        return out;
    }

    bool keyExists(const std::string& section, const char* key) {
        nZUPEMO000::tStatus status;
        const bool exists = mIniFile.keyExists(section.c_str(), key, &status);
        check(section, key, status);
        return exists;
    }

    // A flag written as a decimal: absent is false, any number but 0 true.
    bool getFlag(const std::string& section, const char* key) {
        return keyExists(section, key) && getI32(section, key) != 0;
    }

    // Notes, when watched, that the key's value is refused with this code; the caller throws.
    void refuse(const std::string& section, const char* key, std::int32_t code) {
        if (!mWatched) return;
        mFault = sModelFileFault();
        mFault.section = section;
        mFault.key = key;
        mFault.code = code;
        nZUPEMO000::tStatus status;
        if (!mIniFile.sectionExists(section.c_str(), &status)) {
            mFault.missing = sModelFileFault::eMissing::kSection;
        } else if (!mIniFile.keyExists(section.c_str(), key, &status)) {
            mFault.missing = sModelFileFault::eMissing::kKey;
        } else {
            mIniFile.getString(section.c_str(), key, mFault.value, &status);
            mFault.line = mIniFile.getLine(section.c_str(), key, &status);
        }
    }

    // Only when watched: where the last fault is.
    const sModelFileFault& fault() const { return mFault; }

    // Only when watched: the keys and sections of the file that were never asked for, in file
    // order; a section counts as looked at when any key of it was asked for.
    std::vector<sUnreadEntry> unreadEntries() {
        std::vector<sUnreadEntry> unread;
        nZUPEMO000::tStatus status;
        std::vector<std::string> sections;
        mIniFile.getSectionNames(sections, &status);
        for (const std::string& section : sections) {
            const auto asked = mAsked.find(section);
            if (asked == mAsked.end()) {
                unread.push_back({section, "", mIniFile.getLine(section.c_str(), nullptr, &status)});
                continue;
            }
            std::vector<std::string> keys;
            mIniFile.getKeyNames(section.c_str(), keys, &status);
            for (const std::string& key : keys) {
                if (asked->second.count(key) != 0) continue;
                unread.push_back(
                    {section, key, mIniFile.getLine(section.c_str(), key.c_str(), &status)});
            }
        }
        zuerr::throwIfError(status);
        return unread;
    }

private:
    void check(const std::string& section, const char* key,
               const nZUPEMO000::tStatus& status) {
        if (mWatched) {
            mAsked[section].insert(key);
            if (status.isError()) refuse(section, key, status.code);
        }
        zuerr::throwIfError(status);
    }

    tIniFile mIniFile;
    const bool mWatched;
    sModelFileFault mFault;
    std::map<std::string, std::set<std::string>> mAsked;
};

// The category code of the text; 0 for any other text, which rejects the file.
inline std::int32_t categoryOf(const std::string& text) {
    if (text == "PCI") return kPciDeviceCategoryPci;
    if (text == "Expresscard") return kPciDeviceCategoryExpresscard;
    if (text == "SwitchboxQor") return kPciDeviceCategorySwitchbox;
    return 0;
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
sPciModelInfo readModel(cModelFileReader<tIniFile>& file) {
    sPciModelInfo model;
    model.modelName = file.getString(kModelSection, "Model");
    model.deviceCategory = categoryOf(file.getString(kModelSection, "DeviceCategory"));
    if (model.deviceCategory == 0) {
        file.refuse(kModelSection, "DeviceCategory", kQorManErrSoftwareFault);
        raiseSoftwareFault(__LINE__);
    }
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
    // The files are read once per library lifetime; only an empty database tries again.
    if (!mModels.empty()) return;
    std::vector<std::string> files;
    filesystem.listFiles(filesystem.getHardwareRegistrationPattern(), files);
    for (const std::string& file : files) {
        if (observer != nullptr) {
            loadWatched(file, *observer);
            continue;
        }
        try {
            nPciModelInfoDbDetail::cModelFileReader<tIniFile> reader(file, false);
            mModels.push_back(nPciModelInfoDbDetail::readModel(reader));
        } catch (const std::exception&) {
            // An invalid file is left out without a trace; the other files still count.
        }
    }
}

template <class tIniFile>
void cPciModelInfoDbTemplated<tIniFile>::loadWatched(const std::string& file,
                                                     iDiscoveryObserver& observer) {
    // The reader outlives the read, so that its notes are there in the handler.
    std::unique_ptr<nPciModelInfoDbDetail::cModelFileReader<tIniFile>> reader;
    try {
        reader = std::make_unique<nPciModelInfoDbDetail::cModelFileReader<tIniFile>>(file, true);
        sPciModelInfo model = nPciModelInfoDbDetail::readModel(*reader);
        const std::vector<sUnreadEntry> unread = reader->unreadEntries();
        mModels.push_back(std::move(model));
        observer.modelFileValid(file, static_cast<int>(mModels.size()) - 1,
                                mModels.back().modelName, unread);
    } catch (const std::exception& error) {
        sModelFileFault fault;
        if (reader != nullptr) fault = reader->fault();
        else fault.missing = sModelFileFault::eMissing::kFile;
        const auto* status = dynamic_cast<const zuerr::Exception*>(&error);
        if (status != nullptr && fault.code == 0) fault.code = status->code();
        fault.message = error.what();
        observer.modelFileSkipped(file, fault);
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
