// The demo machine with hostileTexts() in its model files and its kernel driver's property
// files, for the tools' views to show.
#ifndef ZUQOR_TESTS_SUPPORT_HOSTILEDEMO_H
#define ZUQOR_TESTS_SUPPORT_HOSTILEDEMO_H

#include "hostileTexts.h"
#include "qorsimSandbox.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace zuqorTest {

// A text of the demo machine: a line of a model file (`file` below the hardware registration
// directory), which becomes `before`, the text and `after`; or, without `line`, a property file
// of the kernel driver (`file` below proc/driver/zu/), which becomes the text and its NUL.
struct sDemoTextPlace {
    const char* file;
    const char* line;
    const char* before;
    const char* after;
};

// One place for each of hostileTexts(), in its order; those with a line end in the driver's
// files, since a model file's line cannot hold one. Each kind of text is there: model names,
// connector labels, terminal-name bases (and so terminal and chain names) and port labels.
inline const std::vector<sDemoTextPlace>& demoTextPlaces() {
    static const std::vector<sDemoTextPlace> places = {
        {"qorSwitchBoxS4.ini", "Model=QOR Switch Box S4", "Model=", ""},
        {"chassis0/deviceProperties/modelName", nullptr, nullptr, nullptr},
        {"chassis1/deviceProperties/modelName", nullptr, nullptr, nullptr},
        {"qorSwitchBoxS4.ini", "ConnectorLabels=Uplink,1,2,3,4", "ConnectorLabels=Uplink,1,",
         ",3,4"},
        {"qorExpressCardE1.ini", "ConnectorLabels=1", "ConnectorLabels=", ""},
        {"qorExpressCardE1.ini", "Model=QOR ExpressCard E1", "Model=", ""},
        {"qorHostCardX1.ini", "Model=QOR Host Card X1", "Model=", ""},
        {"qorExpressCardE1.ini", "TerminalNameBase=QXC", "TerminalNameBase=", ""},
        {"qorSwitchBoxS4.ini", "[UpstreamQOR]\n", "[UpstreamQOR]\nTerminalNameBase=", "\n"},
        {"chassis0/deviceProperties/qorDsPortVisibleName0", nullptr, nullptr, nullptr},
        {"capture0/deviceProperties/modelName", nullptr, nullptr, nullptr},
        {"qorHostCardX1.ini", "ConnectorLabels=1", "ConnectorLabels=", ""},
        {"capture1/deviceProperties/modelName", nullptr, nullptr, nullptr},
    };
    return places;
}

// The texts of the demo machine: hostileTexts(), or plain ones in the same places.
inline std::vector<std::string> hostileDemoTexts() {
    std::vector<std::string> texts;
    for (const sHostileText& text : hostileTexts()) texts.push_back(text.bytes);
    return texts;
}
inline std::vector<std::string> plainDemoTexts() {
    std::vector<std::string> texts;
    for (std::size_t index = 0; index < demoTextPlaces().size(); ++index)
        texts.push_back("Plain" + std::to_string(index));
    return texts;
}

// The demo machine of `demo` (its demo.json) with the model files of `models`, built by qorsim,
// with texts(), one for each of demoTextPlaces(), written into its files afterwards: qorsim's
// description, JSON, holds no bytes that are not UTF-8.
class cDemoWithTexts {
public:
    cDemoWithTexts(const std::string& demo, const std::string& models,
                   const std::vector<std::string>& texts)
        : mSandbox(readFile(demo + "/demo.json"), {"--models", models}) {
        if (texts.size() != demoTextPlaces().size())
            throw std::invalid_argument("one text for each place of the demo machine");
        for (std::size_t index = 0; index < texts.size(); ++index) {
            const sDemoTextPlace& place = demoTextPlaces()[index];
            if (place.line == nullptr) {
                writeFile(root() + "/proc/driver/zu/" + place.file, texts[index] + '\0');
                continue;
            }
            if (texts[index].find_first_of("\n\r") != std::string::npos)
                throw std::invalid_argument("a model file's line holds no line end");
            const std::string path =
                root() + "/usr/lib/zuqormanager/hardwareregistration/" + place.file;
            std::string content = readFile(path);
            const std::size_t at = content.find(place.line);
            if (at == std::string::npos)
                throw std::runtime_error(path + " has no line " + place.line);
            content.replace(at, std::string(place.line).size(),
                            place.before + texts[index] + place.after);
            writeFile(path, content);
        }
    }

    const std::string& root() const { return mSandbox.root(); }

private:
    cQorsimSandbox mSandbox;
};

}  // namespace zuqorTest

#endif
