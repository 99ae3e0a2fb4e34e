// Finds every instance of one device model on the PCI bus and turns each into a device record:
// anchors first (bridges through the bridge library, plain devices through the device finder),
// then per instance the reported address, the upstream port, the downstream ports paired with
// the connector labels, and the terminal name.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CTOPOLOGYDISCOVERY_H
#define ZUQOR_QORMANAGERPCIPLUGIN_CTOPOLOGYDISCOVERY_H

#include "cTerminalNameDb.h"
#include "iDiscoveryObserver.h"
#include "iPEMODeviceFinder.h"
#include "iPciModelInfoDb.h"
#include "pciBrdWrapper/iPciBrdWrapper_ex.h"
#include "sPciDeviceRecord.h"
#include "slotpath/cSlotPath.h"

#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

class cTopologyDiscovery {
public:
    // Messages of the two label failures.
    static constexpr const char kLabelsLeftOver[] =
        "The number of labels is more than the number of ports.";
    static constexpr const char kLabelsExhausted[] = "Iterator advanced to End.";

    // None is owned; the bridge session is open while discoverModel runs. The observer, when
    // given, hears what became of every bridge or device that carries an anchor's identifiers.
    cTopologyDiscovery(iPEMODeviceFinder& finder, nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex& bridges,
                       iPciModelInfoDb& models, cTerminalNameDb& terminalNames,
                       iDiscoveryObserver* observer = nullptr)
        : mFinder(finder),
          mBridges(bridges),
          mModels(models),
          mTerminalNames(terminalNames),
          mObserver(observer) {}

    // Appends one record per instance of the model, in the order in which the anchors were
    // found. Throws on the first failure; records appended before it stay.
    void discoverModel(int model, std::vector<sPciDeviceRecord>& devices);

private:
    // The instances of one model whose anchors were found; entry k of both lists is one
    // instance. Slot paths are only copied, never moved, so they stay where they were added.
    struct sFoundList {
        std::vector<sPciAddress> addresses;
        std::deque<cSlotPath> slotPaths;
        void addSlotPath(const cSlotPath& path);
    };
    // The connector labels and the position of the next one to hand out.
    struct sLabelCursor {
        std::list<std::string> labels;
        std::list<std::string>::const_iterator position;
        bool atEnd() const { return position == labels.end(); }
    };

    void findBridgeAnchors(int model, const sPciAnchor& anchor, sFoundList& found);
    void findDeviceAnchors(const sPciAnchor& anchor, sFoundList& found);
    cSlotPath slotPathOfDevice(const sPciAddress& address);
    void buildDeviceRecord(int model, const sPciAddress& anchorAddress, const cSlotPath& anchorPath,
                           std::vector<sPciDeviceRecord>& devices);
    // The bridge that `steps` lead to from `from`; kNoBridge when none.
    std::uint32_t bridgeAt(const cSlotPath& from, const std::string& steps);
    sPciAddress addressOf(std::uint32_t bridge);
    std::uint32_t attributeOf(std::uint32_t bridge, std::uint32_t attribute);
    // The attribute, or 0 when the bridge library does not know it (kZuPciBrdErrUnknownAttribute,
    // as a library without the maxima answers); any other failure is thrown.
    std::uint32_t attributeIfKnown(std::uint32_t bridge, std::uint32_t attribute);
    // What the bridge library tells of a port's link, read between OpenBridge and CloseBridge.
    struct sPortLink {
        std::uint32_t width = 0;
        std::uint32_t generation = 0;
        std::uint32_t maxWidth = 0;  // 0 when unknown, as is maxGeneration
        std::uint32_t maxGeneration = 0;
    };
    sPortLink openLink(std::uint32_t bridge);
    // The labels that a port with this link covers.
    static std::uint32_t labelsOf(const sPortLink& link, std::uint32_t perLabel);
    static void advanceLabels(sLabelCursor& cursor, std::uint32_t count);

    iPEMODeviceFinder& mFinder;
    nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex& mBridges;
    iPciModelInfoDb& mModels;
    cTerminalNameDb& mTerminalNames;
    iDiscoveryObserver* mObserver;
};

}  // namespace ZUQOR_NAMESPACE

#endif
