// Hardware registration files for tests, written from a few fields.
#ifndef ZUQOR_TESTS_PCIPLUGIN_MODELTEXT_H
#define ZUQOR_TESTS_PCIPLUGIN_MODELTEXT_H

#include <string>
#include <vector>

namespace pciPluginTest {

// A bridge of a model: "VVVV:DDDD" or "VVVV:DDDD:SSSS:ssss" (subsystem ids 0 when not given) and
// its traversal map from the anchor.
struct sBridgeText {
    std::string ids;
    std::string map;
    bool reportAddress = false;
    bool optional = false;
};

struct sModelText {
    std::string model = "Model";
    std::string category = "SwitchboxQor";
    std::string anchorIds;  // "VVVV:DDDD"
    int anchorHeaderType = 1;
    std::vector<std::string> alternateAnchorIds;  // plain devices take the anchor's header type
    std::string labels;                           // the ConnectorLabels value as written
    int linkWidthPerLabel = 0;                    // 0 leaves the key out
    bool hasUpstream = false;
    sBridgeText upstream;
    std::vector<sBridgeText> internal;
    std::vector<sBridgeText> downstream;
    std::string base;  // empty leaves TerminalNameBase out
};

std::string render(const sModelText& model);

// A switch whose upstream port and two downstream ports (d0f0, d1f0) carry its anchor's
// identifiers, 1e5a:0400: each of the four bridges looks like an anchor.
sModelText lookAlikeSwitch();
// A switch box: upstream 1e5a:0500, ports 1e5a:0501 at d0f0 and d1f0, with these connector labels
// and link width per label (0 leaves the key out).
sModelText switchBox(const std::string& labels, int perLabel, const std::string& model = "Box");

}  // namespace pciPluginTest

#endif
