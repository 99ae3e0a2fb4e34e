// The model information database over an INI file class: one model record per valid hardware
// registration file, in listing order, loaded once and never changed afterwards.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CPCIMODELINFODBTEMPLATED_H
#define ZUQOR_QORMANAGERPCIPLUGIN_CPCIMODELINFODBTEMPLATED_H

#include "iDiscoveryObserver.h"
#include "iPciModelInfoDb.h"

#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

template <class tIniFile>
class cPciModelInfoDbTemplated : public iPciModelInfoDb {
public:
    void load(iPciQorFilesystem& filesystem) override { load(filesystem, nullptr); }
    // The same, telling the observer of every file whether it is valid, and if not why not.
    void load(iPciQorFilesystem& filesystem, iDiscoveryObserver* observer);
    int getModelCount() override { return static_cast<int>(mModels.size()); }
    const sPciModelInfo& getModel(int index) override { return model(index); }
    std::int32_t getDeviceCategory(int index) override { return model(index).deviceCategory; }
    void getAnchors(int index, std::vector<sPciAnchor>& out) override;
    void getAllBridges(int index, std::vector<sPciBridgeDescriptor>& out) override;
    void getDownstreamPorts(int index, std::vector<sPciBridgeDescriptor>& out) override;
    void getUpstreamPort(int index, sPciBridgeDescriptor& out) override;
    void getConnectorLabels(int index, std::list<std::string>& out) override;
    void getLinkWidthPerLabel(int index, std::uint32_t& out) override;
    bool hasLinkWidthPerLabel(int index) override;
    const std::string& getTerminalNameBase(int index) override;

private:
    // Reads one file for load, telling the observer what became of it.
    void loadWatched(const std::string& file, iDiscoveryObserver& observer);
    // The vector's range check: an index outside the records throws std::out_of_range.
    const sPciModelInfo& model(int index) const;

    std::vector<sPciModelInfo> mModels;
};

}  // namespace ZUQOR_NAMESPACE

#include "cPciModelInfoDbTemplated.inl"

#include "inifile/cIniFile.h"

namespace ZUQOR_NAMESPACE {

// The plug-in's one instantiation lives in cPciModelInfoDb.cpp.
extern template class cPciModelInfoDbTemplated<cIniFile>;

}  // namespace ZUQOR_NAMESPACE

#endif
