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
#include <exception>
#include <list>
#include <map>
#include <set>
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

    // What of an instance was read when its record failed: the record so far, and the upstream
    // port's link.
    struct sPortLink;
    struct sInstanceProgress;

    void findAnchors(int model, sFoundList& found);
    void findBridgeAnchors(int model, const sPciAnchor& anchor, sFoundList& found);
    void findDeviceAnchors(const sPciAnchor& anchor, sFoundList& found);
    cSlotPath slotPathOfDevice(const sPciAddress& address);
    void buildDeviceRecord(int model, const sPciAddress& anchorAddress, const cSlotPath& anchorPath,
                           sInstanceProgress& progress);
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
    struct sInstanceProgress {
        sPciDeviceRecord record;
        bool upstreamRead = false;
        sPortLink upstream;
    };
    sPortLink openLink(std::uint32_t bridge);
    // The labels that a port with this link covers.
    static std::uint32_t labelsOf(const sPortLink& link, std::uint32_t perLabel);
    static void advanceLabels(sLabelCursor& cursor, std::uint32_t count);

    // The reports to the observer; called only when there is one.
    void reportRefusals(int model, const std::set<std::uint32_t>& candidates,
                        const std::map<std::uint32_t, sAnchorRefusal>& refusals);
    void reportSearchFailure(int model, const sFoundList& found, const std::exception& error);
    void reportAbandoned(int model, const sFoundList& found, std::size_t failed,
                         const sInstanceProgress& progress, const std::exception& error);
    void reportRecognised(int model, const sFoundList& found, std::size_t k,
                          const sPciDeviceRecord& record);
    std::string textOf(const cSlotPath& path);

    iPEMODeviceFinder& mFinder;
    nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex& mBridges;
    iPciModelInfoDb& mModels;
    cTerminalNameDb& mTerminalNames;
    iDiscoveryObserver* mObserver;
    // The bridge candidate being looked at, for the report of a failed search.
    std::uint32_t mCandidate = nZuPciBrdWrapper_15_0::kNoBridge;
};

}  // namespace ZUQOR_NAMESPACE

#endif
