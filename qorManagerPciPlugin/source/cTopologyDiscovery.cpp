/*
 * Turns the anchors of one model into device records in two passes: the search fills a list of
 * addresses and slot paths, and the build then reads ports and labels for one entry at a time.
 * Bridges are located by appending a traversal map to a copy of the anchor's slot path and asking
 * the bridge library what sits there. The build uses up the connector labels in order, upstream
 * port first, so the order of those steps decides which label a port gets. Progress is kept
 * outside the step that may throw, and mCandidate marks the bridge under examination, so that an
 * observer can be told where a failure happened before the exception goes on.
 */
#include "cTopologyDiscovery.h"

#include "error/tStatusConversion.h"
#include "error/zuerrException.h"
#include "error/zuerrRaise.h"
#include "pciBrdWrapper/zuPciBrd.h"

#include <zuqor/qorManager.h>

#include <algorithm>
#include <set>

namespace ZUQOR_NAMESPACE {
namespace {

using nZuPciBrdWrapper_15_0::iPciBrdWrapper_ex;
using nZuPciBrdWrapper_15_0::kNoBridge;

// A bridge open for the life of this object, so that every OpenBridge meets its CloseBridge.
class cOpenBridge {
public:
    cOpenBridge(iPciBrdWrapper_ex& bridges, std::uint32_t bridge)
        : mBridges(bridges), mBridge(bridge) {
        // If this throws, the destructor does not run, so a bridge that failed to open is not
        // closed.
        mBridges.OpenBridge(mBridge);
    }
    ~cOpenBridge() { mBridges.CloseBridge(mBridge); }
    cOpenBridge(const cOpenBridge&) = delete;
    cOpenBridge& operator=(const cOpenBridge&) = delete;

private:
    iPciBrdWrapper_ex& mBridges;
    std::uint32_t mBridge;
};

// A copy of `path`; a copy that could not take every step is thrown.
cSlotPath copyOf(const cSlotPath& path) {
    cSlotPath copy(path);
    zuerr::throwIfError(copy.status());
    return copy;
}

}  // namespace

void cTopologyDiscovery::sFoundList::addSlotPath(const cSlotPath& path) {
    slotPaths.push_back(path);
    // The stored copy is checked and not the argument, because a copy constructor has no return
    // value and leaves a failure in the copy's status.
    zuerr::throwIfError(slotPaths.back().status());
}

// The search is complete before the first record is built, so a failed search appends nothing. A
// failed build ends the model: records of earlier instances stay in `devices`, later instances are
// not tried.
void cTopologyDiscovery::discoverModel(int model, std::vector<sPciDeviceRecord>& devices) {
    sFoundList found;
    try {
        findAnchors(model, found);
    } catch (const std::exception& error) {
        if (mObserver != nullptr) reportSearchFailure(model, found, error);
        throw;
    }
    for (std::size_t k = 0; k < found.addresses.size(); ++k) {
        // Declared outside the try block so that the handler can still read what was filled in
        // before the exception.
        sInstanceProgress progress;
        try {
            buildDeviceRecord(model, found.addresses[k], found.slotPaths[k], progress);
        } catch (const std::exception& error) {
            if (mObserver != nullptr) reportAbandoned(model, found, k, progress, error);
            throw;
        }
        // The report must come before the move on the next line, which leaves the record's
        // contents unspecified.
        if (mObserver != nullptr) reportRecognised(model, found, k, progress.record);
        devices.push_back(std::move(progress.record));
    }
}

void cTopologyDiscovery::findAnchors(int model, sFoundList& found) {
    std::vector<sPciAnchor> anchors;
    mModels.getAnchors(model, anchors);
    for (const sPciAnchor& anchor : anchors) {
        if (anchor.headerType == kPciHeaderTypeBridge) {
            findBridgeAnchors(model, anchor, found);
        } else {
            findDeviceAnchors(anchor, found);
        }
    }
}

// Tries each candidate as the anchor by following the maps of its required look-alikes from the
// candidate's own path. Say two required bridges share the identifiers, one with an empty map and
// one with a map leading below it: the upper bridge reaches the lower and gives 2 of 2, so it is
// the anchor. The lower one, if its map leads to no candidate, gives 1 of 2 and is refused.
void cTopologyDiscovery::findBridgeAnchors(int model, const sPciAnchor& anchor, sFoundList& found) {
    const sPciIds& ids = anchor.ids;
    std::vector<std::uint32_t> matches;
    mBridges.FindBridgesByPciIds(&ids.vendorId, &ids.deviceId, &ids.subsystemVendorId,
                                 &ids.subsystemId, matches);
    // The set drops duplicates and fixes the order of trial: ascending bridge number.
    std::set<std::uint32_t> candidates(matches.begin(), matches.end());

    // The model's bridges that carry the anchor's identifiers: the anchor and its look-alikes.
    std::vector<sPciBridgeDescriptor> all;
    mModels.getAllBridges(model, all);
    std::vector<sPciBridgeDescriptor> sameIds;
    std::copy_if(all.begin(), all.end(), std::back_inserter(sameIds),
                 [&](const sPciBridgeDescriptor& d) { return d.ids == ids; });
    const auto required = static_cast<std::size_t>(
        std::count_if(sameIds.begin(), sameIds.end(),
                      [](const sPciBridgeDescriptor& d) { return !d.isOptional; }));

    // Why each candidate was last refused; kept only for an observer, which hears of those that
    // no accepted instance took in the end.
    std::map<std::uint32_t, sAnchorRefusal> refusals;
    auto candidate = candidates.begin();
    while (candidate != candidates.end()) {
        const std::uint32_t c = *candidate;
        // Set before the first library call for this candidate, so that a throw from here on can
        // be tied to it.
        mCandidate = c;
        std::set<std::uint32_t> instance{c};
        cSlotPath path;
        mBridges.GetBridgeSlotPath(c, path);
        const sPciBridgeDescriptor* missed = nullptr;
        std::uint32_t missedAt = kNoBridge;
        for (const sPciBridgeDescriptor& descriptor : sameIds) {
            // An empty map means the candidate's own place, which `instance` already holds.
            // Optional bridges are not part of `required`, so counting one that is present would
            // spoil the comparison below.
            if (descriptor.traversalMap.empty() || descriptor.isOptional) continue;
            const std::uint32_t bridge = bridgeAt(path, descriptor.traversalMap);
            // An empty place ends the check, while a bridge that is not a candidate (other
            // identifiers, or taken by an accepted instance) is noted and the check goes on. In
            // both cases the first miss is the one kept for the report.
            if (bridge == kNoBridge) {
                if (missed == nullptr) missed = &descriptor;
                break;
            }
            if (candidates.count(bridge) != 0) {
                instance.insert(bridge);
            } else if (missed == nullptr) {
                missed = &descriptor;
                missedAt = bridge;
            }
        }
        // Being a set, `instance` counts a bridge once even if two maps lead to it or one leads
        // back to the candidate.
        if (instance.size() != required) {
            if (mObserver != nullptr) {
                sAnchorRefusal& refusal = refusals[c];
                // A candidate may be tried again after another was accepted, so the fields of its
                // earlier refusal are cleared first.
                refusal = sAnchorRefusal();
                refusal.candidate = addressOf(c);
                refusal.candidatePath = textOf(path);
                refusal.required = required;
                refusal.matched = instance.size();
                if (missed != nullptr) {
                    refusal.traversalMap = missed->traversalMap;
                    cSlotPath expected = copyOf(path);
                    nZUPEMO000::tStatus status;
                    expected.appendSteps(missed->traversalMap, &status);
                    zuerr::throwIfError(status);
                    refusal.expectedPath = textOf(expected);
                    refusal.bridgeThere = missedAt != kNoBridge;
                    if (refusal.bridgeThere) refusal.found = addressOf(missedAt);
                }
            }
            ++candidate;
            continue;
        }
        found.addresses.push_back(addressOf(c));
        found.addSlotPath(path);
        // Taking out the whole instance keeps its other members from being tried as anchors of the
        // same device.
        for (const std::uint32_t bridge : instance) candidates.erase(bridge);
        // The erase above removed the current element and made the iterator invalid, so the scan
        // starts over on the smaller set. It still ends, since each acceptance removes at least
        // one candidate and each refusal moves forward.
        candidate = candidates.begin();
    }
    // Cleared so that a failure at a later anchor is not blamed on the last bridge looked at here.
    mCandidate = kNoBridge;
    if (mObserver != nullptr) reportRefusals(model, candidates, refusals);
}

void cTopologyDiscovery::findDeviceAnchors(const sPciAnchor& anchor, sFoundList& found) {
    // The finder appends all its addresses at once and the paths follow one by one. If a path
    // fails, the number of paths is therefore the index of the device at fault, which
    // reportSearchFailure relies on.
    const std::size_t first = found.addresses.size();
    mFinder.findDevices(anchor.ids, found.addresses);
    for (std::size_t k = first; k < found.addresses.size(); ++k) {
        found.addSlotPath(slotPathOfDevice(found.addresses[k]));
    }
}

// A plain device has no entry of its own in the bridge library, so its path is that of the bridge
// above its bus with the device's own step put in front.
cSlotPath cTopologyDiscovery::slotPathOfDevice(const sPciAddress& address) {
    std::uint32_t parent = kNoBridge;
    mBridges.FindParentBridgeForBus(address.bus, parent);
    cSlotPath path;
    mBridges.GetBridgeSlotPath(parent, path);
    nZUPEMO000::tStatus status;
    path.pushFrontStep(address.device, address.function, &status);
    zuerr::throwIfError(status);
    return path;
}

// Writes straight into `progress` instead of returning a record, so that what was read survives an
// exception. Example with 4 lanes per label: an x16 upstream port uses up labels 1 to 4, an x8
// downstream port is then recorded with label 5 and uses up 5 and 6, and the next port gets label
// 7.
void cTopologyDiscovery::buildDeviceRecord(int model, const sPciAddress& anchorAddress,
                                           const cSlotPath& anchorPath,
                                           sInstanceProgress& progress) {
    sPciDeviceRecord& record = progress.record;

    // The reported address: that of the last flagged bridge, else the anchor's.
    std::vector<sPciBridgeDescriptor> all;
    mModels.getAllBridges(model, all);
    bool flagged = false;
    for (const sPciBridgeDescriptor& descriptor : all) {
        if (!descriptor.reportAddress) continue;
        // Each flagged bridge overwrites the one before. As getAllBridges lists the upstream port
        // last, a flagged upstream port wins over flagged downstream ports and internal bridges.
        record.address = addressOf(bridgeAt(anchorPath, descriptor.traversalMap));
        flagged = true;
    }
    if (!flagged) record.address = anchorAddress;

    sLabelCursor labels;
    mModels.getConnectorLabels(model, labels.labels);
    // Must follow the filling of the list: begin() of the still empty list would equal end(), and
    // the cursor would look used up.
    labels.position = labels.labels.begin();
    std::uint32_t perLabel = 0;
    mModels.getLinkWidthPerLabel(model, perLabel);
    // Decides between a label count derived from lanes and a flat one label per port. labelsOf
    // divides by perLabel, so it is called only in the first case, where perLabel must not be 0.
    const bool byWidth = mModels.hasLinkWidthPerLabel(model);

    // The upstream port uses up its labels but gets no port record.
    sPciBridgeDescriptor upstream;
    mModels.getUpstreamPort(model, upstream);
    std::uint8_t upstreamBus = 0;
    if (upstream.traversalMap != kNoTraversalMap) {
        const std::uint32_t bridge = bridgeAt(anchorPath, upstream.traversalMap);
        mBridges.GetBridgeAddress(bridge, &upstreamBus, nullptr, nullptr);
        if (byWidth) {
            // Stored before the labels are used up, so that a report of labels running out can
            // show the upstream width.
            progress.upstream = openLink(bridge);
            progress.upstreamRead = true;
            advanceLabels(labels, labelsOf(progress.upstream, perLabel));
        } else {
            advanceLabels(labels, 1);
        }
    }
    // Bus 0 stands for none here: a model without an upstream port and a port whose bus reads 0
    // both give -1.
    record.upstreamBus = upstreamBus == 0 ? -1 : upstreamBus;

    std::vector<sPciBridgeDescriptor> downstream;
    mModels.getDownstreamPorts(model, downstream);
    for (const sPciBridgeDescriptor& descriptor : downstream) {
        // Ports that remain when the labels have run out exactly get no record and raise no error.
        if (labels.atEnd()) break;
        const std::uint32_t bridge = bridgeAt(anchorPath, descriptor.traversalMap);
        if (bridge == kNoBridge) continue;  // an absent port uses no label
        sPciPortRecord port;
        port.label = *labels.position;
        // Unlike the link attributes, the secondary bus is read without opening the bridge.
        port.secondaryBus =
            static_cast<std::int32_t>(attributeOf(bridge, kZuPciBrdAttrSecondaryBus));
        // The port goes in before its labels are used up, so that a failed record shows it.
        if (byWidth) {
            const sPortLink link = openLink(bridge);
            port.linkWidth = static_cast<std::int32_t>(link.width);
            port.linkParameter = static_cast<std::int32_t>(link.generation);
            port.maxLinkWidth = static_cast<std::int32_t>(link.maxWidth);
            port.maxLinkGeneration = static_cast<std::int32_t>(link.maxGeneration);
            record.ports.push_back(std::move(port));
            advanceLabels(labels, labelsOf(link, perLabel));
        } else {
            record.ports.push_back(std::move(port));
            advanceLabels(labels, 1);
        }
    }
    // The loop ends early only when the labels are used up.
    if (!labels.atEnd()) ZUERR_RAISE_MESSAGE(kQorManErrSoftwareFault, kLabelsLeftOver);

    const sPciModelInfo& info = mModels.getModel(model);
    // Reached only once labels and ports agree, so a failed instance is not given a terminal name.
    mTerminalNames.assignTerminalName(anchorPath, info.modelName,
                                      mModels.getTerminalNameBase(model), record.terminalName);
    record.modelName = info.modelName;
    record.deviceCategory = mModels.getDeviceCategory(model);
    record.linkWidthPerLabel = static_cast<std::int32_t>(perLabel);
}

std::uint32_t cTopologyDiscovery::bridgeAt(const cSlotPath& from, const std::string& steps) {
    // appendSteps changes the path it is called on, and callers follow several maps from the same
    // anchor path, hence the copy.
    cSlotPath path = copyOf(from);
    nZUPEMO000::tStatus status;
    path.appendSteps(steps, &status);
    // Steps that cannot be appended are thrown here, before the lookup, and so are not mistaken
    // for an absent bridge.
    zuerr::throwIfError(status);
    std::uint32_t bridge = kNoBridge;
    mBridges.FindBridgeBySlotPath(path, bridge);
    return bridge;
}

sPciAddress cTopologyDiscovery::addressOf(std::uint32_t bridge) {
    sPciAddress address;
    mBridges.GetBridgeAddress(bridge, &address.bus, &address.device, &address.function);
    return address;
}

std::uint32_t cTopologyDiscovery::attributeOf(std::uint32_t bridge, std::uint32_t attribute) {
    std::uint32_t value = 0;
    mBridges.GetAttributeU32(bridge, attribute, &value);
    return value;
}

std::uint32_t cTopologyDiscovery::attributeIfKnown(std::uint32_t bridge, std::uint32_t attribute) {
    try {
        return attributeOf(bridge, attribute);
    } catch (const zuerr::Exception& error) {
        if (error.code() != kZuPciBrdErrUnknownAttribute) throw;
        // labelsOf takes this 0 as the sign to use the current width.
        return 0;
    }
}

cTopologyDiscovery::sPortLink cTopologyDiscovery::openLink(std::uint32_t bridge) {
    // The guard closes the bridge on return and also when one of the reads below throws.
    cOpenBridge open(mBridges, bridge);
    sPortLink link;
    link.width = attributeOf(bridge, kZuPciBrdAttrLinkWidth);
    link.generation = attributeOf(bridge, kZuPciBrdAttrLinkGeneration);
    link.maxWidth = attributeIfKnown(bridge, kZuPciBrdAttrMaxLinkWidth);
    link.maxGeneration = attributeIfKnown(bridge, kZuPciBrdAttrMaxLinkGeneration);
    return link;
}

// Labels follow the port's lanes, not the state of its link: a connector with nothing plugged in
// (width 0) or a degraded cable (x1 on an x4 port) is still there and still carries its labels.
// Only where the bridge library does not know the maximum does the current width stand in.
std::uint32_t cTopologyDiscovery::labelsOf(const sPortLink& link, std::uint32_t perLabel) {
    // The division rounds down: with 4 lanes per label, a maximum of 16 gives 4 labels, 8 gives 2
    // and 6 gives 1. A port of maximum 8 that runs at x1 still gives 2.
    return (link.maxWidth != 0 ? link.maxWidth : link.width) / perLabel;
}

void cTopologyDiscovery::advanceLabels(sLabelCursor& cursor, std::uint32_t count) {
    for (std::uint32_t step = 0; step < count; ++step) {
        // Checked before each step, so using up exactly the labels that remain is allowed and
        // leaves the cursor at the end. With 2 left, a count of 2 passes and a count of 3 raises
        // on the third step.
        if (cursor.atEnd()) ZUERR_RAISE_MESSAGE(kQorManErrSoftwareFault, kLabelsExhausted);
        ++cursor.position;
    }
}

std::string cTopologyDiscovery::textOf(const cSlotPath& path) {
    std::string text;
    nZUPEMO000::tStatus status;
    path.toText(text, &status);
    zuerr::throwIfError(status);
    return text;
}

void cTopologyDiscovery::reportRefusals(int model, const std::set<std::uint32_t>& candidates,
                                        const std::map<std::uint32_t, sAnchorRefusal>& refusals) {
    // Walks the candidates left over, not the refusals, because a bridge refused at first may
    // since have been taken by an accepted instance and still have its entry in the map.
    for (const std::uint32_t candidate : candidates) {
        const auto refusal = refusals.find(candidate);
        if (refusal != refusals.end()) mObserver->anchorRefused(model, refusal->second);
    }
}

namespace {

std::int32_t codeOf(const std::exception& error) {
    // The pointer form of the cast yields null for other exception types, where the reference form
    // would throw.
    const auto* status = dynamic_cast<const zuerr::Exception*>(&error);
    return status != nullptr ? status->code() : 0;
}

}  // namespace

void cTopologyDiscovery::reportSearchFailure(int model, const sFoundList& found,
                                             const std::exception& error) {
    // The device whose slot path failed, else the bridge candidate being looked at.
    sPciAddress at;
    // With 3 addresses and 1 path, for example, the path of addresses[1] is the one that failed.
    if (found.addresses.size() > found.slotPaths.size()) {
        at = found.addresses[found.slotPaths.size()];
    } else if (mCandidate != kNoBridge) {
        // The library may fail again on the same bridge. That second error is swallowed so that
        // the first one still gets reported.
        try {
            at = addressOf(mCandidate);
        } catch (const std::exception&) {
            // The address stays unknown.
        }
    }
    mCandidate = kNoBridge;
    mObserver->anchorSearchFailed(model, at, error.what(), codeOf(error));
    // The instances found before are lost with the model.
    for (std::size_t k = 0; k < found.slotPaths.size(); ++k) {
        sAbandonedInstance instance;
        instance.anchor = found.addresses[k];
        instance.anchorPath = textOf(found.slotPaths[k]);
        instance.message = error.what();
        instance.code = codeOf(error);
        instance.tried = false;
        mObserver->instanceAbandoned(model, instance);
    }
}

void cTopologyDiscovery::reportAbandoned(int model, const sFoundList& found, std::size_t failed,
                                         const sInstanceProgress& progress,
                                         const std::exception& error) {
    // Port map, labels and lanes per label are fetched again, because buildDeviceRecord held them
    // in locals that are gone by now.
    sPciBridgeDescriptor upstream;
    mModels.getUpstreamPort(model, upstream);
    std::list<std::string> labels;
    mModels.getConnectorLabels(model, labels);
    std::uint32_t perLabel = 0;
    mModels.getLinkWidthPerLabel(model, perLabel);
    // This instance and, unbuilt, every later one of the model.
    for (std::size_t k = failed; k < found.addresses.size(); ++k) {
        sAbandonedInstance instance;
        instance.anchor = found.addresses[k];
        instance.anchorPath = textOf(found.slotPaths[k]);
        instance.message = error.what();
        instance.code = codeOf(error);
        instance.tried = k == failed;
        instance.hasUpstreamPort = upstream.traversalMap != kNoTraversalMap;
        instance.labels = labels;
        instance.linkWidthPerLabel = perLabel;
        // `progress` belongs to the failed instance alone, so the later ones keep their defaults.
        if (instance.tried) {
            instance.upstreamRead = progress.upstreamRead;
            instance.upstreamWidth = progress.upstream.width;
            instance.upstreamMaxWidth = progress.upstream.maxWidth;
            instance.ports = progress.record.ports;
        }
        mObserver->instanceAbandoned(model, instance);
    }
}

void cTopologyDiscovery::reportRecognised(int model, const sFoundList& found, std::size_t k,
                                          const sPciDeviceRecord& record) {
    // The anchor's address is passed beside the record, as record.address may be that of a flagged
    // bridge instead.
    mObserver->deviceRecognised(model, found.addresses[k], textOf(found.slotPaths[k]), record);
}

}  // namespace ZUQOR_NAMESPACE
