/*
 * Builds the JSON text that describes a simulated PCI machine, and takes apart the text and files
 * that runs on it leave behind. machineTopology draws every bus number from one counter, which
 * boxChain shares, and gathers two lists on the way: the nested bridges and the capture devices
 * that name the buses they sit on. readNamesFile turns a names file into maps plus a list of
 * departures from the form, and writtenForm, namesGivenTwice and namesLost work on such maps.
 * Nothing is kept between calls, so each result depends on the arguments alone, apart from
 * temporaryFilesIn, which looks at a directory.
 */
#include "stressMachine.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace zuqorStress {
namespace {

constexpr int kHighestBus = 255;

// Hands out bus numbers 1 to 255, each once. Bus 0 is never given because the root ports sit on
// it, and a bus number has only eight bits, so the call after 255 throws instead of wrapping
// round.
class cBusCounter {
public:
    int next() {
        if (mLast == kHighestBus) throw std::invalid_argument("the machine needs more buses");
        return ++mLast;
    }

private:
    int mLast = 0;
};

std::string slotText(int device, int function = 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x.%d", device, function);
    return text;
}

// `ids` is a run of ready key and value pairs and `children` are finished JSON objects. The commas
// around both are added here, so neither may begin or end with one.
std::string bridge(const std::string& slot, const std::string& ids, int secondaryBus,
                   const std::vector<std::string>& children) {
    std::string text = R"({"slot": ")" + slot + "\", " + ids +
                       R"(, "linkWidth": 4, "linkSpeed": "8.0 GT/s PCIe", "secondaryBus": )" +
                       std::to_string(secondaryBus) + R"(, "children": [)";
    for (std::size_t k = 0; k < children.size(); ++k) text += (k == 0 ? "" : ", ") + children[k];
    return text + "]}";
}

const char kRootPortIds[] = R"("vendor": "0x7a7a", "device": "0x0001")";
const char kCardUpIds[] =
    R"("vendor": "0x1e5a", "device": "0x0200", "subsystemVendor": "0x1e5a", "subsystem": "0x0010")";
const char kCardPortIds[] =
    R"("vendor": "0x1e5a", "device": "0x0201", "subsystemVendor": "0x1e5a", "subsystem": "0x0010")";
const char kBoxUpIds[] =
    R"("vendor": "0x1e5a", "device": "0x0100", "subsystemVendor": "0x1e5a", "subsystem": "0x0020")";
const char kBoxPortIds[] =
    R"("vendor": "0x1e5a", "device": "0x0101", "subsystemVendor": "0x1e5a", "subsystem": "0x0020")";
// A whole function object, unlike the id fragments above, since it has no bridge fields. Its ids
// must stay equal to the decimal ones in captureDevice: 0x1e5a is 7770, 0x0f30 is 3888 and 0x0f31
// is 3889.
const char kCaptureFunction[] =
    R"({"slot": "00.0", "vendor": "0x1e5a", "device": "0x0f30", "subsystemVendor": "0x1e5a",)"
    R"( "subsystem": "0x0f31", "class": "0x048000"})";

std::string captureDevice(int number, int bus) {
    return R"({"name": "capture)" + std::to_string(number) +
           R"(", "deviceProperties": {"modelName": "QOR Capture Module M1",)"
           R"( "qorDeviceCategory": 3, "qorUpstreamMap": ""}, "busProperties": {"busType":)"
           R"( {"hex": "70636920"}, "pciBusNumber": )" +
           std::to_string(bus) +
           R"(, "pciDeviceNumber": 0, "pciFunctionNumber": 0, "pciVendorID": 7770,)"
           R"( "pciDeviceID": 3888, "pciSubsystemVendorID": 7770, "pciSubsystemID": 3889}})";
}

// A box and the boxes chained behind its first port; its capture module joins `devices`.
std::string boxChain(int boxes, cBusCounter& buses, std::vector<std::string>& devices) {
    // A box takes five buses: one inside it, then one for each port. The number is drawn before
    // anything behind it is built, so a bridge's secondary bus is lower than all buses further
    // down. For one card with two boxes, the outer box has bus 4 inside and 5 on its first port,
    // the inner box takes 6 to 10, and the outer box goes on with 11 to 13.
    const int internal = buses.next();
    std::vector<std::string> ports;
    for (int port = 0; port < 4; ++port) {
        const int bus = buses.next();
        std::vector<std::string> behind;
        if (port == 0 && boxes > 1) behind.push_back(boxChain(boxes - 1, buses, devices));
        if (port == 1) {
            behind.push_back(kCaptureFunction);
            // The recursion on port 0 has already run, so the deepest box's module comes first in
            // `devices`. In the example above, capture0 is on bus 8 and capture1 on bus 11.
            devices.push_back(captureDevice(static_cast<int>(devices.size()), bus));
        }
        ports.push_back(bridge(slotText(port), kBoxPortIds, bus, behind));
    }
    return bridge(slotText(0), kBoxUpIds, internal, ports);
}

}  // namespace

std::string sandboxLibraries() {
    return std::filesystem::path(ZUQOR_SANDBOX_MANAGER).parent_path().string();
}

std::vector<std::string> reachableMachineOptions(const zuqorTest::cReachableCopy& reachable) {
    return {"--models", ZUQOR_EXAMPLE_MODELS, "--pci-plugin",
            reachable.of(sandboxLibraries() + "/libzuqorpci.so")};
}

std::string machineTopology(const sMachineShape& shape) {
    // A bus has device numbers 0 to 31 and the cards start at 1, hence 31 at most. The length of a
    // chain is limited only by the bus counter: a card takes 3 + 5 * boxesPerCard buses, so a
    // single card can have 50 boxes (253 buses), while 51 throw.
    if (shape.cards < 1 || shape.cards > 31 || shape.boxesPerCard < 1)
        throw std::invalid_argument("a machine has 1 to 31 cards with a box each at least");
    cBusCounter buses;
    std::vector<std::string> rootPorts, devices;
    for (int card = 0; card < shape.cards; ++card) {
        const int rootBus = buses.next();
        const int cardBus = buses.next();
        const int cableBus = buses.next();
        // The buses above are taken from the root inwards, but the text is nested from the inside
        // out, so the three numbers must be drawn before this call.
        const std::string box = boxChain(shape.boxesPerCard, buses, devices);
        const std::string cable = bridge(slotText(0), kCardPortIds, cableBus, {box});
        const std::string cardUp = bridge(slotText(0), kCardUpIds, cardBus, {cable});
        rootPorts.push_back(bridge(slotText(card + 1), kRootPortIds, rootBus, {cardUp}));
    }
    std::string text = R"({"pci": [)";
    for (std::size_t k = 0; k < rootPorts.size(); ++k) text += (k == 0 ? "" : ", ") + rootPorts[k];
    text += R"(], "devices": [)";
    for (std::size_t k = 0; k < devices.size(); ++k) text += (k == 0 ? "" : ", ") + devices[k];
    return text + R"(], "pciPlugin": true})";
}

std::string namesOfGoneDevices(int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        // Root buses above every bus that a machine of ours numbers.
        char section[32];
        // 32 sections share a bus, and the second number goes up in steps of 8, the device number
        // shifted past the three function bits. So k = 0 gives MRc0:00,00 and k = 33 gives
        // MRc1:00,08. From k = 2048 on the bus would need a third digit.
        std::snprintf(section, sizeof section, "MR%02x:00,%02x", 0xc0 + k / 32, (k % 32) * 8);
        text += std::string(k == 0 ? "" : "\n") + "[" + section +
                "]\nModel = \"QOR Switch Box S4\"\nTerminalName = \"QOR" +
                std::to_string(2 * (k + 1)) + "\"\n";
    }
    return text;
}

sNamesFile readNamesFile(const std::string& text) {
    sNamesFile file;
    if (text.find('\0') != std::string::npos) file.problems.push_back("holds a NUL byte");
    if (!text.empty() && text.back() != '\n') file.problems.push_back("the last line has no end");
    std::istringstream lines(text);
    std::string line, section;
    std::map<std::string, int> keysOf;  // per section: 1 Model seen, 2 both seen
    int number = 0;
    const std::string model = "Model = \"", name = "TerminalName = \"";
    // The closing quote must be the first one after the prefix, so a value holds no quote itself.
    // The size test keeps the prefix's own opening quote from passing as the closing one; an empty
    // value is accepted.
    const auto quoted = [&line](const std::string& prefix) {
        return line.size() > prefix.size() && line.compare(0, prefix.size(), prefix) == 0 &&
               line.back() == '"' && line.find('"', prefix.size()) == line.size() - 1;
    };
    const auto problem = [&](const std::string& what) {
        file.problems.push_back("line " + std::to_string(number) + ": " + what + ": " + line);
    };
    while (std::getline(lines, line)) {
        ++number;
        // Empty lines are skipped wherever they stand, so their placing is not reported, nor is
        // the order of the sections.
        if (line.empty()) continue;
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            if (keysOf.count(section) != 0) problem("a section again");
            // A repeated section starts afresh: its keys are expected again and replace the values
            // read earlier.
            keysOf[section] = 0;
        } else if (quoted(model) && !section.empty() && keysOf[section] == 0) {
            keysOf[section] = 1;
            file.models[section] = line.substr(model.size(), line.size() - model.size() - 1);
        } else if (quoted(name) && !section.empty() && keysOf[section] == 1) {
            keysOf[section] = 2;
            file.names[section] = line.substr(name.size(), line.size() - name.size() - 1);
        } else {
            problem("not in the written form");
        }
    }
    for (const auto& entry : keysOf) {
        if (entry.second != 2) file.problems.push_back("section without both keys: " + entry.first);
    }
    return file;
}

// Goes by `names`, so a section that has only a model is left out, and one without a model gets an
// empty value.
std::string writtenForm(const sNamesFile& file) {
    std::string text;
    for (const auto& entry : file.names) {
        const auto model = file.models.find(entry.first);
        text += std::string(text.empty() ? "" : "\n") + "[" + entry.first + "]\nModel = \"" +
                (model == file.models.end() ? "" : model->second) + "\"\nTerminalName = \"" +
                entry.second + "\"\n";
    }
    return text;
}

// Counts by name rather than by section, so a name held by three sections is still listed once.
std::vector<std::string> namesGivenTwice(const std::map<std::string, std::string>& names) {
    std::map<std::string, int> uses;
    for (const auto& entry : names) ++uses[entry.second];
    std::vector<std::string> twice;
    for (const auto& use : uses)
        if (use.second > 1) twice.push_back(use.first);
    return twice;
}

std::vector<std::string> namesLost(const std::map<std::string, std::string>& before,
                                   const std::map<std::string, std::string>& after) {
    std::vector<std::string> lost;
    for (const auto& entry : before) {
        const auto found = after.find(entry.first);
        if (found == after.end() || found->second != entry.second)
            lost.push_back(entry.first + "=" + entry.second);
    }
    return lost;
}

std::vector<std::string> completeLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // Text after the last LF is dropped, so "a\nb" yields only "a"; an empty line between two LFs
    // is kept.
    for (std::size_t end; (end = output.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(output.substr(begin, end - begin));
    return lines;
}

std::map<std::string, std::string> devicesOfLine(const std::string& line) {
    std::map<std::string, std::string> devices;
    std::size_t begin = 0;
    while (begin < line.size()) {
        std::size_t end = line.find(", ", begin);
        if (end == std::string::npos) end = line.size();
        const std::string entry = line.substr(begin, end - begin);
        const std::size_t space = entry.find(' ');
        // Seven is the length of "BB:DD.F". Only the place of the first space is tested, so the
        // device name may have spaces of its own. Entries that fail are strung together under "?",
        // with nothing between them.
        if (space == 7)
            devices[entry.substr(0, space)] = entry.substr(space + 1);
        else
            devices["?"] += entry;
        // Steps over the ", ". After the last entry this lands beyond the end of the line, which
        // ends the loop.
        begin = end + 2;
    }
    return devices;
}

std::string stateDirectoryOf(const std::string& root) { return root + "/var/lib/zuqormanager"; }
std::string namesFileOf(const std::string& root) {
    return stateDirectoryOf(root) + "/zuqorpci.ini";
}
std::string lockFileOf(const std::string& root) { return stateDirectoryOf(root) + "/zuqorpci.loc"; }

std::vector<std::string> temporaryFilesIn(const std::string& directory) {
    std::vector<std::string> found;
    // A directory that cannot be opened gives the same empty list as one without such files.
    if (DIR* listing = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.rfind("ini$$.", 0) == 0) found.push_back(name);
        }
        closedir(listing);
    }
    // readdir promises no order, so sorting makes two listings comparable.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace zuqorStress
