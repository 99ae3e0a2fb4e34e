// What the model information database and topology discovery decide, told as they decide it, for
// a tool that explains why a device is missing. The plug-in gives no observer: every report is
// behind a null check, so that nothing is built for nobody and the plug-in runs as before.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_IDISCOVERYOBSERVER_H
#define ZUQOR_QORMANAGERPCIPLUGIN_IDISCOVERYOBSERVER_H

#include "sPciDeviceRecord.h"
#include "sPciIds.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

// Why a model file was left out: the read that failed first.
struct sModelFileFault {
    enum class eMissing {
        kNothing,  // the key is there; its value was refused
        kKey,      // the section is there, the key is not
        kSection,  // the section is not there
        kFile,     // the file could not be read at all
    };
    std::string section;  // the section read; empty for kFile
    std::string key;      // the key read; empty for kFile
    std::string value;    // the text the key holds; empty when it is missing
    std::int32_t code = 0;
    std::string message;  // what() of the exception: a status's description (JSON) for a status
    int line = 0;         // of the key, 1-based; 0 when it is missing
    eMissing missing = eMissing::kNothing;
};

// A key that the model reader never asked for (a misspelt key is otherwise silently absent), or
// with an empty key a whole section that it never looked at.
struct sUnreadEntry {
    std::string section;
    std::string key;
    int line = 0;  // of the key, or of the section's header
};

// A bridge that carries an anchor's identifiers but was not taken as an anchor, for the first
// look-alike sibling that did not sit where the model says, as last tried.
struct sAnchorRefusal {
    sPciAddress candidate;
    std::string candidatePath;  // the candidate's slot path
    // The model's bridges with the anchor's identifiers that must be present (not optional);
    // 0 when none does, so that no bridge is ever taken.
    std::size_t required = 0;
    std::size_t matched = 0;   // the distinct bridges found where the maps lead, itself included
    std::string traversalMap;  // of the look-alike that was missed; empty when none was
    std::string expectedPath;  // where its map leads from the candidate
    // What sits there: nothing, or a bridge with other identifiers or of another instance.
    bool bridgeThere = false;
    sPciAddress found;
};

// An instance given up: what failed and how far its ports were read. With the labels of the
// model beside the ports' widths, a mismatch of labels and ports shows.
struct sAbandonedInstance {
    sPciAddress anchor;
    std::string anchorPath;  // empty when the slot path of a plain device could not be found
    std::string message;     // what() of the exception, as for sModelFileFault
    std::int32_t code = 0;   // its status code, 0 for an exception without one
    // False when an earlier instance of the model failed, which gives up this one unbuilt.
    bool tried = true;
    bool hasUpstreamPort = false;  // the model has one; its link follows when it was read
    bool upstreamRead = false;
    std::uint32_t upstreamWidth = 0;
    std::uint32_t upstreamMaxWidth = 0;
    // The ports as far as they were read; the last one may be the port whose labels ran out.
    std::vector<sPciPortRecord> ports;
    std::list<std::string> labels;  // the model's connector labels
    std::uint32_t linkWidthPerLabel = 0;
};

class iDiscoveryObserver {
public:
    // A model file read into the record of that model index.
    virtual void modelFileValid(const std::string& /*file*/, int /*model*/,
                                const std::string& /*modelName*/,
                                const std::vector<sUnreadEntry>& /*unread*/) {}
    virtual void modelFileSkipped(const std::string& /*file*/, const sModelFileFault& /*fault*/) {}

    // A device of the model recorded, with the anchor it was found from.
    virtual void deviceRecognised(int /*model*/, const sPciAddress& /*anchor*/,
                                  const std::string& /*anchorPath*/,
                                  const sPciDeviceRecord& /*record*/) {}
    virtual void anchorRefused(int /*model*/, const sAnchorRefusal& /*refusal*/) {}
    virtual void instanceAbandoned(int /*model*/, const sAbandonedInstance& /*instance*/) {}
    // The search for the model's anchors failed before any instance was built: every instance
    // of the model is lost (each is reported abandoned, untried). The address is that of the
    // device or bridge being looked at, 255, 255, 255 when none; the message and code as for an
    // abandoned instance.
    virtual void anchorSearchFailed(int /*model*/, const sPciAddress& /*at*/,
                                    const std::string& /*message*/, std::int32_t /*code*/) {}

protected:
    ~iDiscoveryObserver() = default;
};

}  // namespace ZUQOR_NAMESPACE

#endif
