// Topology discovery as the PCI plug-in runs it, model by model over the valid model files, with
// the bridge library and the device finder of this machine: what became of every bridge or
// device that carries an anchor's identifiers. The names are read without a lock and any new
// name stays in memory; nothing is written.
#include "cPEMODeviceFinder.h"
#include "cPciModelInfoDbTemplated.h"
#include "cTerminalNameDb.h"
#include "cTopologyDiscovery.h"
#include "checkSupport.h"
#include "checks.h"
#include "error/zuerrException.h"
#include "iDiscoveryObserver.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "pluginPlaces.h"

#include <zuqor/qorStatus.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qorcheck {
namespace {

namespace z = ZUQOR_NAMESPACE;

constexpr const char kCheck[] = "discovery";

// Bus 3, device 0, function 1 reads "0000:03:00.1".
std::string addressText(const z::sPciAddress& address) {
    return pciAddress(address.bus, address.device, address.function);
}

// A default-constructed address is the mark for "no address"; a finding about a whole model passes
// one, and subjectOf then leaves the address out.
bool known(const z::sPciAddress& address) { return address != z::sPciAddress(); }

// The text of a failure with its status code. Only zuerr::Exception carries a code; any other
// exception goes to failureText with 0.
std::string codeOf(const std::exception& error) {
    const auto* status = dynamic_cast<const z::zuerr::Exception*>(&error);
    return failureText(error.what(), status != nullptr ? status->code() : 0);
}

// Labels 1, 2 and 3 read "1,2,3", without blanks. An empty list gives "", so the caller puts
// "none" in its place.
std::string joined(const std::list<std::string>& labels) {
    std::string text;
    for (const std::string& label : labels) text += (text.empty() ? "" : ",") + label;
    return text;
}

// "1 on bus 3 x2 of x8": a port as discovery read it.
std::string portText(const z::sPciPortRecord& port, bool byWidth) {
    // The label "1", secondary bus 3, link width 2 and maximum 8 give the text above. The widths
    // appear only when byWidth says that labels are handed out by link width, since otherwise they
    // explain nothing about the labels.
    std::string text = port.label + " on bus " + std::to_string(port.secondaryBus);
    if (byWidth) {
        text += " x" + std::to_string(port.linkWidth);
        // A maximum of 0 is treated as not known and left out, so the text ends at "x2".
        if (port.maxLinkWidth != 0) text += " of x" + std::to_string(port.maxLinkWidth);
    }
    return text;
}

// Turns each callback of cTopologyDiscovery into one finding and notes in mFound that the model
// had an outcome. reportModelsNotFound speaks for the models that are not in mFound, so it must
// run after the last discoverModel. The class holds references only: the findings, the model
// database and the names must outlive it.
class cDiscoveryFindings : public z::iDiscoveryObserver {
public:
    cDiscoveryFindings(cFindings& findings, z::iPciModelInfoDb& models, const cNamesInMemory& names)
        : mFindings(findings), mModels(models), mNames(names) {}

    // Tells of a device that was taken, as a sound note, so it stays out of the normal output. The
    // names in memory are asked whether the name for this position is new or was remembered.
    void deviceRecognised(int model, const z::sPciAddress& anchor, const std::string& anchorPath,
                          const z::sPciDeviceRecord& record) override {
        mFound.insert(model);
        sSubject subject = subjectOf(model, record.address);
        subject.device = record.terminalName;
        std::string message = "recognised as " + record.terminalName;
        message += mNames.isNew(anchorPath) ? ", a new name for position " + anchorPath
                                            : ", the name remembered for position " + anchorPath;
        // The anchor can be another function than the one the record is filed under; its address
        // is added only when the two differ.
        if (anchor != record.address) message += ", found from " + addressText(anchor);
        reportSound(mFindings, kCheck, subject, message);
    }

    // Explains why a function with the right identifiers was not taken as an anchor. The refusal
    // falls into one of three cases: the model has no such bridge, the number of look-alikes is
    // wrong, or one look-alike is not where its map leads. It is a warning and not an error
    // because the function may simply belong to another device.
    void anchorRefused(int model, const z::sAnchorRefusal& refusal) override {
        // A refused anchor counts as an outcome too: its identifiers are on this machine, so the
        // model must not be listed later as having none.
        mFound.insert(model);
        std::string message =
            "carries the identifiers of the model's anchor but is not taken as "
            "one: ";
        std::string advice;
        // This case is tested before the empty map, because the count text would otherwise speak
        // of a model that needs 0 bridges.
        if (refusal.required == 0) {
            message += "no bridge of the model has these identifiers, so none is ever taken";
            advice =
                "give the model's bridge that is the anchor the anchor's identifiers and an "
                "empty traversal map";
        } else if (refusal.traversalMap.empty()) {
            // An empty traversal map here means that no single look-alike is to blame, only their
            // number. With matched 3 and required 2 the text says that they make 3 bridges where
            // the model needs 2.
            message += "it and its look-alikes make " + std::to_string(refusal.matched) +
                       " bridges where the model needs " + std::to_string(refusal.required);
            advice =
                "check which of the model's bridges with these identifiers are optional, "
                "and that exactly one has an empty traversal map";
        } else {
            message += "the look-alike that map \"" + refusal.traversalMap + "\" leads to, at " +
                       refusal.expectedPath + ", ";
            // Something at the expected place is named by its address, so the user can compare it
            // with the model; an empty place has no address to show.
            message += refusal.bridgeThere
                           ? "is " + addressText(refusal.found) +
                                 ", which has other identifiers or belongs to another device"
                           : "is not there";
            advice =
                "if this is such a device, check the traversal maps of the model against "
                "the slot path " +
                refusal.candidatePath + "; if it is another device, nothing is wrong";
        }
        report(mFindings, eSeverity::kWarning, kCheck, subjectOf(model, refusal.candidate), message,
               advice);
    }

    // Tells of an anchor that was accepted but did not become a device. The message gathers what
    // discovery had read by then, the labels, the upstream port and the downstream ports, so that
    // the model file can be compared with the hardware.
    void instanceAbandoned(int model, const z::sAbandonedInstance& instance) override {
        mFound.insert(model);
        // This text is compared below with the label constants of cTopologyDiscovery, so the
        // advice about labels depends on failureText giving back exactly those texts.
        const std::string reason = failureText(instance.message, instance.code);
        // An instance that was never tried has no ports or labels of its own to show; the reason
        // belongs to an earlier device of the same model.
        if (!instance.tried) {
            report(mFindings, eSeverity::kError, kCheck, subjectOf(model, instance.anchor),
                   "left out: an earlier device of this model failed (" + reason +
                       "), and the PCI plug-in gives up the rest of the model",
                   "mend the failure of the earlier device");
            return;
        }
        // A linkWidthPerLabel of 0 means that labels do not go by width. With 4 the message says
        // "one per x4", and each port is shown with its width.
        const bool byWidth = instance.linkWidthPerLabel != 0;
        std::string message = "left out: " + reason + "; the model's labels are " +
                              (instance.labels.empty() ? "none" : joined(instance.labels));
        if (byWidth) {
            message += ", one per x" + std::to_string(instance.linkWidthPerLabel);
        }
        // The width of the upstream port is mentioned only if it was read. Width 4 with maximum 8
        // reads "x4 of x8", and a maximum of 0 is left out.
        if (instance.upstreamRead) {
            message += "; the upstream port is x" + std::to_string(instance.upstreamWidth) +
                       (instance.upstreamMaxWidth != 0
                            ? " of x" + std::to_string(instance.upstreamMaxWidth)
                            : "");
        }
        message += "; ports read: ";
        if (instance.ports.empty()) message += "none";
        for (std::size_t k = 0; k < instance.ports.size(); ++k) {
            message += (k == 0 ? "" : ", ") + portText(instance.ports[k], byWidth);
        }
        std::string advice;
        // Two of the reasons concern the count of labels and point to the label keys; any other
        // reason is answered with the traversal maps and the slot path of the anchor.
        if (reason == z::cTopologyDiscovery::kLabelsLeftOver) {
            advice =
                "the ports present use fewer labels than ConnectorLabels lists: check the "
                "labels, LinkWidthPerLabel and the downstream ports' traversal maps";
        } else if (reason == z::cTopologyDiscovery::kLabelsExhausted) {
            advice =
                "a port covers more labels than are left: check ConnectorLabels and "
                "LinkWidthPerLabel against the ports' widths";
        } else {
            advice =
                "check the traversal maps of the model's bridges against this device's "
                "slot path " +
                instance.anchorPath;
        }
        report(mFindings, eSeverity::kError, kCheck, subjectOf(model, instance.anchor), message,
               advice);
    }

    // The search itself failed, so the finding concerns the whole model and not one device. The
    // address may be the default one, when the failure belongs to no particular function.
    void anchorSearchFailed(int model, const z::sPciAddress& at, const std::string& message,
                            std::int32_t code) override {
        // Without this entry the model would also be reported as one whose identifiers nothing on
        // this machine carries, which a failed search cannot tell.
        mFound.insert(model);
        sSubject subject = subjectOf(model, at);
        if (!known(at)) subject.address.clear();
        report(mFindings, eSeverity::kError, kCheck, subject,
               "the search for this model's devices failed (" + failureText(message, code) +
                   "), so the PCI plug-in reports none of them",
               "a plain device must sit on a bus that a bridge leads to; check the model's "
               "anchors");
    }

    // The models of which nothing on this machine carries an anchor's identifiers: a sound note
    // each, and when that holds for every model, a note that says why the plug-in finds nothing.
    void reportModelsNotFound() {
        const int count = mModels.getModelCount();
        for (int model = 0; model < count; ++model) {
            // With three models and mFound holding only model 1, models 0 and 2 get a sound note
            // each, and the closing note below is skipped.
            if (mFound.count(model) != 0) continue;
            std::vector<z::sPciAnchor> anchors;
            mModels.getAnchors(model, anchors);
            std::string identifiers;
            // A model can have several anchors; the identifiers of each are listed, separated by
            // commas.
            for (const z::sPciAnchor& anchor : anchors) {
                if (!identifiers.empty()) identifiers += ", ";
                identifiers += idsText(anchor.ids);
            }
            reportSound(mFindings, kCheck, subjectOf(model, z::sPciAddress()),
                        "no bridge or device of this machine carries the anchor identifiers " +
                            identifiers);
        }
        if (!mFound.empty()) return;
        // This is a plain note and not a sound one, so it shows without -v. The count is at least
        // 1 here, because checkDiscovery returns early when there is no valid model.
        report(mFindings, eSeverity::kNote, kCheck, sSubject(),
               "no bridge or device of this machine carries the anchor identifiers of " +
                   (count == 1 ? std::string("the one valid model")
                               : "any of the " + std::to_string(count) + " valid models") +
                   ", so the PCI plug-in finds no device",
               "if a device is attached, compare its identifiers (lspci -nnv: vendor, device and "
               "subsystem) with Vid, Pid, SsVid and SsPid of the anchor of its model file, or "
               "install its model file; -v lists each model's anchor identifiers");
    }

private:
    // Vendor, device, subsystem vendor and subsystem in that order, as four hexadecimal digits
    // each: 0x12 becomes "0012". The four fields, three colons and the terminator take 20 of the
    // 24 bytes.
    static std::string idsText(const z::sPciIds& ids) {
        char text[24];
        std::snprintf(text, sizeof text, "%04x:%04x:%04x:%04x", ids.vendorId, ids.deviceId,
                      ids.subsystemVendorId, ids.subsystemId);
        return text;
    }

    // The model index must be one that the database knows. With the default address the subject
    // names the model alone.
    sSubject subjectOf(int model, const z::sPciAddress& address) {
        sSubject subject;
        if (known(address)) subject.address = addressText(address);
        subject.model = mModels.getModel(model).modelName;
        return subject;
    }

    cFindings& mFindings;
    z::iPciModelInfoDb& mModels;
    const cNamesInMemory& mNames;
    std::set<int> mFound;  // models with an outcome for at least one function
};

}  // namespace

// Loads the valid models and the remembered names, opens a bridge session, and then runs discovery
// with an observer that writes the findings.
void checkDiscovery(const sCheckOptions& options, cFindings& findings) {
    cCheckFilesystem filesystem(options.modelsDirectory);
    // Only the valid files take part; the model check tells of the others.
    z::cPciModelInfoDbTemplated<z::cIniFile> models;
    models.load(filesystem);
    // Silent on purpose of order: checkModels has already reported that there are no model files,
    // or why each was left out.
    if (models.getModelCount() == 0) return;

    cNamesInMemory namesFile;
    z::cTerminalNameDb names(filesystem, namesFile);
    names.load();
    // Discovery goes on without the names: devices are still found, but none can be matched to the
    // name it had.
    if (namesFile.unreadable() != 0) {
        report(findings, eSeverity::kWarning, kCheck,
               fileSubject(filesystem.getStateDirectory() + z::cTerminalNameDb::kNamesFileName),
               std::string("the names file cannot be read (") +
                   qorStatus_describe(namesFile.unreadable()) +
                   "): every device found is shown with a new name",
               "");
    }

    z::cPEMODeviceFinder finder;
    // Bound inside the try: a library that cannot be loaded is the bridge library check's finding.
    std::optional<z::nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex> bound;
    // Both the construction and the opening of the session may throw, and either failure ends this
    // check with one finding.
    try {
        bound.emplace();
        bound->OpenSession(0);
    } catch (const std::exception& error) {
        report(findings, eSeverity::kError, kCheck, sSubject(),
               "the bridge library cannot be used (" + codeOf(error) +
                   "), so the PCI plug-in recognises no device",
               "see the bridge library check");
        return;
    }
    z::nZuPciBrdWrapper_15_0::cPciBrdWrapper_ex& bridges = *bound;
    cDiscoveryFindings observer(findings, models, namesFile);
    z::cTopologyDiscovery discovery(finder, bridges, models, names, &observer);
    std::vector<z::sPciDeviceRecord> devices;
    // The try sits inside the loop so that a model that fails does not keep the later ones from
    // being examined.
    for (int model = 0; model < models.getModelCount(); ++model) {
        try {
            discovery.discoverModel(model, devices);
        } catch (const std::exception&) {
            // Told to the observer; the plug-in too goes on with the next model.
        }
    }
    // The session ends once no model needs the bridges any more; the summary below uses only the
    // model database and mFound.
    bridges.CloseSession();
    names.release();
    observer.reportModelsNotFound();
}

}  // namespace qorcheck
