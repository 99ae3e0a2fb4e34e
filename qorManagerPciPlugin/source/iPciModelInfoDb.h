// The device models that the hardware registration files describe, by model index. Every
// operation that takes an index throws std::out_of_range for one not below getModelCount().
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_IPCIMODELINFODB_H
#define ZUQOR_QORMANAGERPCIPLUGIN_IPCIMODELINFODB_H

#include "iPciQorFilesystem.h"
#include "sPciModelInfo.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

class iPciModelInfoDb {
public:
    // Reads the files once: does nothing when models are loaded already.
    virtual void load(iPciQorFilesystem& filesystem) = 0;
    virtual int getModelCount() = 0;
    virtual const sPciModelInfo& getModel(int index) = 0;
    virtual std::int32_t getDeviceCategory(int index) = 0;
    virtual void getAnchors(int index, std::vector<sPciAnchor>& out) = 0;
    // Downstream ports, then internal bridges, then the upstream port when its map is not "_".
    virtual void getAllBridges(int index, std::vector<sPciBridgeDescriptor>& out) = 0;
    virtual void getDownstreamPorts(int index, std::vector<sPciBridgeDescriptor>& out) = 0;
    virtual void getUpstreamPort(int index, sPciBridgeDescriptor& out) = 0;
    virtual void getConnectorLabels(int index, std::list<std::string>& out) = 0;
    virtual void getLinkWidthPerLabel(int index, std::uint32_t& out) = 0;
    virtual bool hasLinkWidthPerLabel(int index) = 0;
    virtual const std::string& getTerminalNameBase(int index) = 0;

protected:
    ~iPciModelInfoDb() = default;
};

}  // namespace ZUQOR_NAMESPACE

#endif
