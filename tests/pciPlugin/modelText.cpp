/*
 * Writes hardware registration INI text from a model description and supplies two ready switch
 * models for the discovery tests. The first section lists bridges and ports by number, and a
 * section follows for each number, so lists and section names must come from the same counts. In
 * lookAlikeSwitch the ports share the anchor's identifiers and can be mistaken for it, while in
 * switchBox they have their own.
 */
#include "modelText.h"

namespace pciPluginTest {
namespace {

// An empty list becomes a pair of quotes, so that its key still has a written value.
std::string quoted(const std::string& list) { return list.empty() ? "\"\"" : list; }

// "VVVV:DDDD" or "VVVV:DDDD:SSSS:ssss" (subsystem ids 0 when not given).
std::string idKeys(const std::string& ids) {
    // Each part is four digits and a colon, so part k starts at 5k. For "1e5a:0400", nine
    // characters long, part 2 would start at 10 and becomes "0"; the length check also keeps
    // substr from throwing.
    const auto part = [&](std::size_t k) {
        return ids.size() > k * 5 ? ids.substr(k * 5, 4) : std::string("0");
    };
    return "Vid=0x" + part(0) + "\nPid=0x" + part(1) + "\nSsVid=0x" + part(2) + "\nSsPid=0x" +
           part(3) + "\n";
}

// The map is written even when empty, as for the upstream ports below, which carry the anchor's
// own identifiers. The two flags appear only when set.
std::string bridgeSection(const std::string& name, const sBridgeText& bridge) {
    return "[" + name + "]\n" + idKeys(bridge.ids) +
           "TraversalMapFromAnchor=" + (bridge.map.empty() ? "\"\"" : bridge.map) + "\n" +
           (bridge.reportAddress ? "ReportAddressFromThisBridge=1\n" : "") +
           (bridge.optional ? "IsOptional=1\n" : "");
}

// A count of 3 gives "0,1,2" and a count of 0 an empty string.
std::string names(std::size_t count) {
    std::string list;
    for (std::size_t k = 0; k < count; ++k) list += (k == 0 ? "" : ",") + std::to_string(k);
    return list;
}

}  // namespace

std::string render(const sModelText& model) {
    std::string text = "[UpstreamQOR]\nModel=" + model.model +
                       "\nDeviceCategory=" + model.category +
                       "\nInternalBridges=" + quoted(names(model.internal.size())) +
                       "\nDownstreamPorts=" + quoted(names(model.downstream.size())) +
                       "\nConnectorLabels=" + quoted(model.labels) +
                       "\nHasUpstreamPort=" + (model.hasUpstream ? "1" : "0") + "\n";
    // Zero means that the key is left out, not that a width of 0 is written.
    if (model.linkWidthPerLabel != 0)
        text += "LinkWidthPerLabel=" + std::to_string(model.linkWidthPerLabel) + "\n";
    if (!model.base.empty()) text += "TerminalNameBase=" + model.base + "\n";
    text += "\n[Anchor]\nPciHeaderType=" + std::to_string(model.anchorHeaderType) + "\n" +
            idKeys(model.anchorIds);
    if (!model.alternateAnchorIds.empty())
        text += "AlternateAnchors=" + names(model.alternateAnchorIds.size()) + "\n";
    // Alternates take the header type of the main anchor, so a model cannot mix types among its
    // anchors.
    for (std::size_t k = 0; k < model.alternateAnchorIds.size(); ++k) {
        text += "\n[AlternateAnchor" + std::to_string(k) +
                "]\nPciHeaderType=" + std::to_string(model.anchorHeaderType) + "\n" +
                idKeys(model.alternateAnchorIds[k]);
    }
    // Without an upstream port its description is ignored, in agreement with HasUpstreamPort=0
    // above.
    if (model.hasUpstream) text += "\n" + bridgeSection("UpstreamPort", model.upstream);
    for (std::size_t k = 0; k < model.internal.size(); ++k)
        text += "\n" + bridgeSection("InternalBridge" + std::to_string(k), model.internal[k]);
    for (std::size_t k = 0; k < model.downstream.size(); ++k)
        text += "\n" + bridgeSection("DownstreamPort" + std::to_string(k), model.downstream[k]);
    return text;
}

sModelText lookAlikeSwitch() {
    sModelText shared;
    shared.model = "Shared";
    shared.anchorIds = "1e5a:0400";
    shared.hasUpstream = true;
    shared.upstream = {"1e5a:0400", ""};
    shared.downstream = {{"1e5a:0400", "d0f0"}, {"1e5a:0400", "d1f0"}};
    // One label for each of the three ports, the upstream one first.
    shared.labels = "Up,1,2";
    return shared;
}

// The caller chooses labels and width per label, so a test can make them disagree with the three
// ports: with 0 per label "U,1,2" pairs up, while "U,1,2,3" has one too many.
sModelText switchBox(const std::string& labels, int perLabel, const std::string& model) {
    sModelText box;
    box.model = model;
    box.anchorIds = "1e5a:0500";
    box.hasUpstream = true;
    box.upstream = {"1e5a:0500", ""};
    box.downstream = {{"1e5a:0501", "d0f0"}, {"1e5a:0501", "d1f0"}};
    box.labels = labels;
    box.linkWidthPerLabel = perLabel;
    return box;
}

}  // namespace pciPluginTest
