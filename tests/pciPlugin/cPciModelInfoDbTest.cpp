#include "cPciModelInfoDbTemplated.h"
#include "iDiscoveryObserver.h"

#include "../support/temporaryDirectory.h"
#include "error/tStatusConversion.h"
#include "error/zuerrCodes.h"
#include "inifile/cIniFile.h"
#include "inifile/globFiles.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace zq = ZUQOR_NAMESPACE;
using zq::sPciAnchor;
using zq::sPciBridgeDescriptor;
using zq::sPciIds;
using zq::sPciModelInfo;
using zq::nZUPEMO000::tStatus;
using tModelDb = zq::cPciModelInfoDbTemplated<zq::cIniFile>;

// An INI text built section by section; sections and keys keep the order of their first mention.
class cIniText {
public:
    // Overwrites the value in place when the key exists, so the key keeps its line; a new key goes
    // to the end of its section, and a new section to the end of the text. Tests rely on this to
    // change one default of a ready-made model without writing the key twice.
    cIniText& set(const std::string& section, const std::string& key, const std::string& value) {
        auto& keys = sectionNamed(section).keys;
        for (auto& entry : keys) {
            if (entry.first == key) {
                entry.second = value;
                return *this;
            }
        }
        keys.emplace_back(key, value);
        return *this;
    }
    // The identifiers stay text and are not checked here, so a test can pass them with a 0x
    // prefix, without one, or malformed.
    cIniText& setIds(const std::string& section, const char* vid, const char* pid,
                     const char* ssVid, const char* ssPid) {
        return set(section, "Vid", vid)
            .set(section, "Pid", pid)
            .set(section, "SsVid", ssVid)
            .set(section, "SsPid", ssPid);
    }
    // Leaves the section header standing even when its last key goes; eraseSection takes the
    // header too. A key that is not there counts as a test failure, because a case meant to break
    // a model would otherwise leave it unchanged unnoticed.
    cIniText& erase(const std::string& section, const std::string& key) {
        auto& keys = sectionNamed(section).keys;
        for (auto entry = keys.begin(); entry != keys.end(); ++entry) {
            if (entry->first == key) {
                // Erasing invalidates the loop's iterator, so the function has to return here and
                // not go on looping.
                keys.erase(entry);
                return *this;
            }
        }
        ADD_FAILURE() << "no key " << key << " in " << section;
        return *this;
    }
    // Removes the header together with its keys, which gives the database a section that is named
    // elsewhere but absent, a different fault from a section that lacks a key.
    cIniText& eraseSection(const std::string& section) {
        for (auto entry = mSections.begin(); entry != mSections.end(); ++entry) {
            if (entry->name == section) {
                mSections.erase(entry);
                return *this;
            }
        }
        ADD_FAILURE() << "no section " << section;
        return *this;
    }
    // Writes one header or one key=value pair per line, with no blank lines and no spaces around
    // the equals sign. lineIn counts lines and matches keys on exactly this layout, so the two
    // have to change together.
    std::string text() const {
        std::string out;
        for (const auto& section : mSections) {
            out += "[" + section.name + "]\n";
            for (const auto& entry : section.keys) out += entry.first + "=" + entry.second + "\n";
        }
        return out;
    }

private:
    // A vector of pairs keeps the order of mention, which a sorted map would lose; the line
    // numbers expected from the observer depend on that order.
    struct sSection {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    // Creates the section when it is missing, so even a lookup made for erase can add an empty
    // one. The reference points into mSections and holds only until the next section is added,
    // since the vector may then move its elements.
    sSection& sectionNamed(const std::string& name) {
        for (auto& section : mSections) {
            if (section.name == name) return section;
        }
        mSections.push_back({name, {}});
        return mSections.back();
    }
    std::vector<sSection> mSections;
};

// The smallest valid model: an endpoint anchor, no bridges, no labels, the defaults elsewhere.
cIniText minimalModel(const std::string& name) {
    cIniText model;
    // The empty lists are written as a pair of quotes because a key with nothing after the equals
    // sign counts as absent, and these keys are required. HasUpstreamPort is 0, so no UpstreamPort
    // section is needed.
    model.set("UpstreamQOR", "Model", name)
        .set("UpstreamQOR", "DeviceCategory", "PCI")
        .set("UpstreamQOR", "InternalBridges", "\"\"")
        .set("UpstreamQOR", "ConnectorLabels", "\"\"")
        .set("UpstreamQOR", "DownstreamPorts", "\"\"")
        .set("UpstreamQOR", "HasUpstreamPort", "0")
        .set("Anchor", "PciHeaderType", "0")
        .setIds("Anchor", "0x1e5a", "0x0f10", "0x1e5a", "0x0f11");
    return model;
}

// A model that uses every section and every key: an alternate anchor, an internal bridge that is
// the anchor itself, ports that share identifiers, and an upstream port.
cIniText fullModel() {
    cIniText model;
    // Up borrows the anchor's identifiers and there are two anchors, so the two bridges listed in
    // InternalBridges load as three records. Many tests change one entry of this model, and the
    // model itself has to stay valid for those cases to mean anything.
    model.set("UpstreamQOR", "Model", "Switch Box S9")
        .set("UpstreamQOR", "DeviceCategory", "SwitchboxQor")
        .set("UpstreamQOR", "InternalBridges", "Up,Mgmt")
        .set("UpstreamQOR", "ConnectorLabels", "A,B,C,D")
        .set("UpstreamQOR", "LinkWidthPerLabel", "4")
        .set("UpstreamQOR", "DownstreamPorts", "0,1")
        .set("UpstreamQOR", "HasUpstreamPort", "1")
        .set("UpstreamQOR", "TerminalNameBase", "QSB")
        .set("Anchor", "PciHeaderType", "0x1")
        .setIds("Anchor", "0x1e5a", "0x0400", "0x1e5a", "0x0040")
        .set("Anchor", "AlternateAnchors", "Rev2")
        .set("AlternateAnchorRev2", "PciHeaderType", "0")
        .setIds("AlternateAnchorRev2", "0x1e5a", "0x0401", "0x1e5a", "0x0041")
        .set("InternalBridgeUp", "IDsSameAs", "Anchor")
        .set("InternalBridgeUp", "TraversalMapFromAnchor", "\"\"")
        .set("InternalBridgeUp", "ReportAddressFromThisBridge", "1")
        .setIds("InternalBridgeMgmt", "0x1e5a", "0x0402", "0x1e5a", "0x0042")
        .set("InternalBridgeMgmt", "TraversalMapFromAnchor", "d0f0")
        .set("InternalBridgeMgmt", "IsOptional", "1")
        .setIds("DownstreamPort0", "0x1e5a", "0x0403", "0x1e5a", "0x0043")
        .set("DownstreamPort0", "TraversalMapFromAnchor", "d1f0")
        .set("DownstreamPort1", "IDsSameAs", "DownstreamPort0")
        .set("DownstreamPort1", "TraversalMapFromAnchor", "d2f0")
        .set("DownstreamPort1", "IsOptional", "0")
        .setIds("UpstreamPort", "0x1e5a", "0x0404", "0x1e5a", "0x0044")
        .set("UpstreamPort", "TraversalMapFromAnchor", "-");
    return model;
}

// Four groups of four hex digits and three colons make 19 characters, so the buffer of 32 leaves
// room for the terminator. The order is vendor, device, subsystem vendor, subsystem.
std::string idsText(const sPciIds& ids) {
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%04x:%04x:%04x", ids.vendorId, ids.deviceId,
                  ids.subsystemVendorId, ids.subsystemId);
    return text;
}

// The header type is printed in decimal, unlike the identifiers: 0x1 in a file shows as "type 1"
// and 0x10001 as "type 65537".
std::string anchorText(const sPciAnchor& anchor) {
    return "type " + std::to_string(anchor.headerType) + " " + idsText(anchor.ids);
}

// Flags add a word only when they are set, and an empty map leaves "map=" followed directly by a
// space. Comparing this text therefore checks the map, the identifiers and both flags at once.
std::string bridgeText(const sPciBridgeDescriptor& bridge) {
    return "map=" + bridge.traversalMap + " " + idsText(bridge.ids) +
           (bridge.reportAddress ? " report" : "") + (bridge.isOptional ? " optional" : "");
}

// Keeps the order and the duplicates of the records, so comparing the result also checks how many
// there are and in which sequence.
std::vector<std::string> anchorsText(const std::vector<sPciAnchor>& anchors) {
    std::vector<std::string> out;
    for (const auto& anchor : anchors) out.push_back(anchorText(anchor));
    return out;
}

std::vector<std::string> bridgesText(const std::vector<sPciBridgeDescriptor>& bridges) {
    std::vector<std::string> out;
    for (const auto& bridge : bridges) out.push_back(bridgeText(bridge));
    return out;
}

// A typed empty vector for comparing with lists that should hold nothing.
const std::vector<std::string> kNoText;
// How an upstream port that was never read is rendered: an underscore as its map and zeros as its
// identifiers. The underscore is also what keeps such a port out of getAllBridges.
const std::string kEmptyBridge = "map=_ 0000:0000:0000:0000";

// The hardware registration files are those of one pattern; listing goes through globFiles as
// the plug-in's own filesystem object does. The other operations are not the database's business.
class cPatternFilesystem : public zq::iPciQorFilesystem {
public:
    explicit cPatternFilesystem(std::string pattern) : mPattern(std::move(pattern)) {}

    void setPattern(std::string pattern) { mPattern = std::move(pattern); }

    std::string getHardwareRegistrationPattern() override { return mPattern; }
    // globFiles reports trouble through the status, and throwIfError turns that into an exception.
    // The empty pattern makes this path fail, which the tests of a failing listing and of a
    // skipped reload both use.
    void listFiles(const std::string& pattern, std::vector<std::string>& files) override {
        tStatus status;
        zq::globFiles(pattern.c_str(), files, &status);
        zq::zuerr::throwIfError(status);
    }
    // From here on the operations record a test failure and return a neutral value instead of
    // throwing, so an unexpected call is reported without changing the path that the database
    // takes.
    std::string getStateDirectory() override {
        ADD_FAILURE() << "the model database asked for the state directory";
        return "";
    }
    void ensureFileExists(const std::string&, mode_t) override {
        ADD_FAILURE() << "ensureFileExists";
    }
    bool isLocked() override {
        ADD_FAILURE() << "isLocked";
        return false;
    }
    bool lock(const std::string&) override {
        ADD_FAILURE() << "lock";
        return false;
    }
    void lockForReading(const std::string&) override { ADD_FAILURE() << "lockForReading"; }
    void unlock() override { ADD_FAILURE() << "unlock"; }

private:
    std::string mPattern;
};

// GoogleTest builds a new fixture object for each test, so the directory member, the filesystem
// and its pattern are set up anew and do not carry over from one test to the next.
class PciModelInfoDbTest : public ::testing::Test {
protected:
    // Only names ending in .ini match, directories included, which the test of unreadable files
    // uses. A test may replace the pattern afterwards to make the listing fail.
    void SetUp() override { mFilesystem.setPattern(mDirectory + "/*.ini"); }

    // Writing a name again replaces the former content, which lets the table tests reuse one file
    // for case after case. The returned path is the one to compare with what the observer is told.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = mDirectory + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the content is
        // flushed before a caller loads the directory. Binary mode keeps the bytes as given, which
        // the UTF-16 sample needs.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string write(const std::string& name, const cIniText& model) const {
        return write(name, model.text());
    }
    // A failing ASSERT leaves only this helper, not the test that called it. The std:: qualifier
    // is needed inside, because the member of the same name hides the library function.
    void remove(const std::string& name) const {
        ASSERT_EQ(std::remove((mDirectory + "/" + name).c_str()), 0) << name;
    }

    // A fresh database loaded from the directory as it is now.
    std::unique_ptr<tModelDb> loadFresh() {
        // A new object is needed for each look at the directory: once a database holds a model,
        // calling load on it again changes nothing.
        auto db = std::make_unique<tModelDb>();
        db->load(mFilesystem);
        return db;
    }

    // Copies of all records of a fresh database.
    std::vector<sPciModelInfo> loadModels() {
        // The database dies with this function while getModel hands out references into it, so the
        // records are copied into the vector before returning.
        auto db = loadFresh();
        std::vector<sPciModelInfo> models;
        for (int i = 0; i < db->getModelCount(); ++i) models.push_back(db->getModel(i));
        return models;
    }

    // The one model of the directory, or an empty record (with a failure) when there is not one.
    sPciModelInfo loadOne() {
        // Goes through the full list and not straight to index 0, so a skipped file or an extra
        // record becomes a failure that shows the count instead of an exception about the index.
        const std::vector<sPciModelInfo> models = loadModels();
        if (models.size() == 1) return models.front();
        ADD_FAILURE() << "expected one model, got " << models.size();
        return {};
    }

    // Names come in database order, so a comparison also covers the order in which the files were
    // listed.
    std::vector<std::string> modelNames() {
        std::vector<std::string> names;
        for (const auto& model : loadModels()) names.push_back(model.modelName);
        return names;
    }

    // Has to stay declared before mDirectory, whose initialiser calls path() on it; members are
    // initialised in the order of their declaration.
    zuqorTest::cTemporaryDirectory mTemporary;
    std::string mDirectory = mTemporary.path();
    // Starts with an empty pattern, which would make a listing fail; SetUp puts the real one in
    // place before the test body runs.
    cPatternFilesystem mFilesystem{""};
};

TEST_F(PciModelInfoDbTest, CompleteFileIsReadFieldByField) {
    write("s9.ini", fullModel());
    const sPciModelInfo model = loadOne();

    EXPECT_EQ(model.modelName, "Switch Box S9");
    // 12 is the number for the text SwitchboxQor; the table in the category test has the others.
    EXPECT_EQ(model.deviceCategory, 12);
    // The Anchor section comes first, then the alternates in list order. The list entry Rev2 leads
    // to the section AlternateAnchorRev2, the prefix and the entry simply joined.
    EXPECT_EQ(anchorsText(model.anchors), (std::vector<std::string>{"type 1 1e5a:0400:1e5a:0040",
                                                                    "type 0 1e5a:0401:1e5a:0041"}));
    EXPECT_EQ(model.connectorLabels, (std::list<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(model.linkWidthPerLabel, 4);
    EXPECT_EQ(bridgeText(model.upstreamPort), "map=- 1e5a:0404:1e5a:0044");
    // Port 1 borrows port 0's identifiers and keeps its own map.
    EXPECT_EQ(
        bridgesText(model.downstreamPorts),
        (std::vector<std::string>{"map=d1f0 1e5a:0403:1e5a:0043", "map=d2f0 1e5a:0403:1e5a:0043"}));
    // The bridge that is the anchor comes once per anchor, with that anchor's identifiers.
    EXPECT_EQ(bridgesText(model.internalBridges),
              (std::vector<std::string>{"map= 1e5a:0400:1e5a:0040 report",
                                        "map= 1e5a:0401:1e5a:0041 report",
                                        "map=d0f0 1e5a:0402:1e5a:0042 optional"}));
    EXPECT_EQ(model.terminalNameBase, "QSB");
}

// The output arguments start out filled with wrong content, and with more elements than most
// answers have, so a query that appended or left a tail behind would show up in the comparison.
TEST_F(PciModelInfoDbTest, QueriesReplaceTheirOutputWithTheRecordsFields) {
    write("s9.ini", fullModel());
    auto db = loadFresh();
    ASSERT_EQ(db->getModelCount(), 1);
    const sPciModelInfo& model = db->getModel(0);

    // Its map, identifiers and flags differ from those of the records in the model, so a leftover
    // element cannot be mistaken for a real one.
    const sPciBridgeDescriptor stale{"stale", {1, 2, 3, 4}, true, true};
    std::vector<sPciAnchor> anchors(3);
    db->getAnchors(0, anchors);
    EXPECT_EQ(anchorsText(anchors), anchorsText(model.anchors));
    std::vector<sPciBridgeDescriptor> bridges(5, stale);
    db->getDownstreamPorts(0, bridges);
    EXPECT_EQ(bridgesText(bridges), bridgesText(model.downstreamPorts));
    // The query above has already overwritten the vector, so it is filled with stale entries
    // again, seven of them against an expected answer of six.
    bridges.assign(7, stale);
    // The combined list holds the downstream ports, then the internal bridges, then the upstream
    // port: 2 + 3 + 1 records for this model.
    db->getAllBridges(0, bridges);
    EXPECT_EQ(bridgesText(bridges),
              (std::vector<std::string>{
                  "map=d1f0 1e5a:0403:1e5a:0043", "map=d2f0 1e5a:0403:1e5a:0043",
                  "map= 1e5a:0400:1e5a:0040 report", "map= 1e5a:0401:1e5a:0041 report",
                  "map=d0f0 1e5a:0402:1e5a:0042 optional", "map=- 1e5a:0404:1e5a:0044"}));
    sPciBridgeDescriptor upstream = stale;
    db->getUpstreamPort(0, upstream);
    EXPECT_EQ(bridgeText(upstream), bridgeText(model.upstreamPort));
    std::list<std::string> labels{"old"};
    db->getConnectorLabels(0, labels);
    EXPECT_EQ(labels, model.connectorLabels);
    std::uint32_t width = 99;
    db->getLinkWidthPerLabel(0, width);
    EXPECT_EQ(width, 4u);
    EXPECT_TRUE(db->hasLinkWidthPerLabel(0));
    EXPECT_EQ(db->getDeviceCategory(0), 12);
    // Compares addresses, not texts: the name base is handed out as a reference to the record's
    // own string, so it stays usable only as long as the record does.
    EXPECT_EQ(&db->getTerminalNameBase(0), &model.terminalNameBase);
}

// Leaves out the optional keys and all bridge sections, so what the record holds beyond the file's
// few entries is the database's defaults.
TEST_F(PciModelInfoDbTest, MinimalFileHasEmptyListsAndTheDefaults) {
    write("mini.ini", minimalModel("Mini"));
    auto db = loadFresh();
    ASSERT_EQ(db->getModelCount(), 1);
    const sPciModelInfo& model = db->getModel(0);

    // 10 is the number for the text PCI.
    EXPECT_EQ(model.deviceCategory, 10);
    EXPECT_EQ(anchorsText(model.anchors), (std::vector<std::string>{"type 0 1e5a:0f10:1e5a:0f11"}));
    EXPECT_TRUE(model.connectorLabels.empty());
    EXPECT_EQ(bridgesText(model.downstreamPorts), kNoText);
    EXPECT_EQ(bridgesText(model.internalBridges), kNoText);
    EXPECT_EQ(bridgeText(model.upstreamPort), kEmptyBridge);
    // The file has no TerminalNameBase key, so the record gets the default base QOR.
    EXPECT_EQ(model.terminalNameBase, "QOR");
    // Two elements go in and none may come out: the list has to be cleared even when there is
    // nothing to add, and the unread upstream port must not be put in it.
    std::vector<sPciBridgeDescriptor> all(2);
    db->getAllBridges(0, all);
    EXPECT_EQ(bridgesText(all), kNoText);
}

// A model name is not a unique key. Two files that name the same model give two records, told
// apart here by their TerminalNameBase, with a.ini at index 0 and b.ini at index 1.
TEST_F(PciModelInfoDbTest, ModelsComeInListingOrderEvenForTheSameModel) {
    // Written in the reverse of the listing's order.
    write("b.ini", minimalModel("Same").set("UpstreamQOR", "TerminalNameBase", "SECOND"));
    write("a.ini", minimalModel("Same").set("UpstreamQOR", "TerminalNameBase", "FIRST"));
    const std::vector<sPciModelInfo> models = loadModels();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].modelName, "Same");
    EXPECT_EQ(models[0].terminalNameBase, "FIRST");
    EXPECT_EQ(models[1].modelName, "Same");
    EXPECT_EQ(models[1].terminalNameBase, "SECOND");
}

// The accepted texts are compared whole and with their case. The refused ones differ in case (pci,
// ExpressCard), stop short (Switchbox) or run on (PCIe), so lenient matching of any of these kinds
// would fail a case.
TEST_F(PciModelInfoDbTest, DeviceCategoryTextIsMatchedExactly) {
    const struct {
        const char* text;
        std::int32_t category;  // 0: the file is skipped
    } cases[] = {
        {"PCI", 10},        {"Expresscard", 11}, {"SwitchboxQor", 12}, {"pci", 0},
        {"ExpressCard", 0}, {"Switchbox", 0},    {"PCIe", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write("model.ini", minimalModel("M").set("UpstreamQOR", "DeviceCategory", c.text));
        // Takes the whole list and not loadOne, because an empty directory listing of models is
        // the expected result for the refused texts.
        const std::vector<sPciModelInfo> models = loadModels();
        if (c.category == 0) {
            EXPECT_TRUE(models.empty());
        } else {
            ASSERT_EQ(models.size(), 1u);
            EXPECT_EQ(models[0].deviceCategory, c.category);
        }
    }
}

// A width of 0 stands for no width: the file that says 0 and the file without the key both read as
// 0, and hasLinkWidthPerLabel is false for both.
TEST_F(PciModelInfoDbTest, LinkWidthPerLabelIsZeroWhenAbsent) {
    const struct {
        const char* text;  // nullptr: the key is absent
        std::uint32_t width;
        bool has;
    } cases[] = {{nullptr, 0, false}, {"4", 4, true}, {"0", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "absent" : c.text);
        cIniText model = minimalModel("M");
        if (c.text != nullptr) model.set("UpstreamQOR", "LinkWidthPerLabel", c.text);
        write("model.ini", model);
        auto db = loadFresh();
        ASSERT_EQ(db->getModelCount(), 1);
        // Starting from 77 shows that the query writes the 0 itself and does not merely leave the
        // caller's variable alone.
        std::uint32_t width = 77;
        db->getLinkWidthPerLabel(0, width);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(db->hasLinkWidthPerLabel(0), c.has);
    }
}

// Two separate conditions are at work. HasUpstreamPort decides whether the section is read at all,
// and the map decides whether the port that was read appears in getAllBridges.
TEST_F(PciModelInfoDbTest, UpstreamPortIsReadOnlyWhenDeclaredAndListedOnlyWithAMap) {
    const std::string down = "map=d1f0 1e5a:0701:1e5a:0071";
    const std::string internal = "map=d0f0 1e5a:0702:1e5a:0072";
    // With flag 0 the section is present but ignored, so the port keeps its empty default. With
    // flag 1 and an underscore as map the identifiers are loaded, yet the combined list omits the
    // port. The flag 2 behaves like 1, so the test is for nonzero and not for exactly 1.
    const struct {
        const char* hasUpstreamPort;
        const char* map;
        std::string upstream;
        std::vector<std::string> all;
    } cases[] = {
        {"0", "-", kEmptyBridge, {down, internal}},
        {"1", "_", "map=_ 1e5a:0703:1e5a:0073", {down, internal}},
        {"1", "-", "map=- 1e5a:0703:1e5a:0073", {down, internal, "map=- 1e5a:0703:1e5a:0073"}},
        {"2", "-", "map=- 1e5a:0703:1e5a:0073", {down, internal, "map=- 1e5a:0703:1e5a:0073"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("HasUpstreamPort=") + c.hasUpstreamPort + " map " + c.map);
        write("model.ini", minimalModel("M")
                               .set("UpstreamQOR", "HasUpstreamPort", c.hasUpstreamPort)
                               .set("UpstreamQOR", "DownstreamPorts", "D")
                               .set("UpstreamQOR", "InternalBridges", "I")
                               .setIds("DownstreamPortD", "1e5a", "0701", "1e5a", "0071")
                               .set("DownstreamPortD", "TraversalMapFromAnchor", "d1f0")
                               .setIds("InternalBridgeI", "1e5a", "0702", "1e5a", "0072")
                               .set("InternalBridgeI", "TraversalMapFromAnchor", "d0f0")
                               .setIds("UpstreamPort", "1e5a", "0703", "1e5a", "0073")
                               .set("UpstreamPort", "TraversalMapFromAnchor", c.map));
        auto db = loadFresh();
        ASSERT_EQ(db->getModelCount(), 1);
        sPciBridgeDescriptor upstream;
        db->getUpstreamPort(0, upstream);
        EXPECT_EQ(bridgeText(upstream), c.upstream);
        std::vector<sPciBridgeDescriptor> all;
        db->getAllBridges(0, all);
        EXPECT_EQ(bridgesText(all), c.all);
    }
}

// A bridge counts as the anchor when all four of its identifiers equal those of the first anchor.
// Self spells them out without IDsSameAs, which shows that the values decide and not the way they
// were given. Such a bridge is repeated with the identifiers of each anchor, because the device
// may turn out to be any of them.
TEST_F(PciModelInfoDbTest, BridgeOfTheFirstAnchorComesOncePerAnchorInAnchorOrder) {
    write("model.ini", minimalModel("M")
                           .set("UpstreamQOR", "InternalBridges", "Self,Alt,Near")
                           .set("UpstreamQOR", "DownstreamPorts", "P")
                           .set("UpstreamQOR", "HasUpstreamPort", "1")
                           .set("Anchor", "PciHeaderType", "1")
                           .setIds("Anchor", "0x1e5a", "0x0500", "0x1e5a", "0x0050")
                           .set("Anchor", "AlternateAnchors", "B,C")
                           .set("AlternateAnchorB", "PciHeaderType", "1")
                           .setIds("AlternateAnchorB", "0x1e5a", "0x0501", "0x1e5a", "0x0051")
                           .set("AlternateAnchorC", "PciHeaderType", "0")
                           .setIds("AlternateAnchorC", "0x1e5a", "0x0502", "0x1e5a", "0x0052")
                           .setIds("InternalBridgeSelf", "0x1e5a", "0x0500", "0x1e5a", "0x0050")
                           .set("InternalBridgeSelf", "TraversalMapFromAnchor", "\"\"")
                           .set("InternalBridgeSelf", "ReportAddressFromThisBridge", "1")
                           .setIds("InternalBridgeAlt", "0x1e5a", "0x0501", "0x1e5a", "0x0051")
                           .set("InternalBridgeAlt", "TraversalMapFromAnchor", "d0f0")
                           // Differs from the first anchor in the subsystem only.
                           .setIds("InternalBridgeNear", "0x1e5a", "0x0500", "0x1e5a", "0x0059")
                           .set("InternalBridgeNear", "TraversalMapFromAnchor", "d1f0")
                           .set("DownstreamPortP", "IDsSameAs", "Anchor")
                           .set("DownstreamPortP", "TraversalMapFromAnchor", "d2f0")
                           .set("DownstreamPortP", "IsOptional", "1")
                           .set("UpstreamPort", "IDsSameAs", "Anchor")
                           .set("UpstreamPort", "TraversalMapFromAnchor", "-"));
    const sPciModelInfo model = loadOne();

    EXPECT_EQ(anchorsText(model.anchors),
              (std::vector<std::string>{"type 1 1e5a:0500:1e5a:0050", "type 1 1e5a:0501:1e5a:0051",
                                        "type 0 1e5a:0502:1e5a:0052"}));
    // Self equals the first anchor and gives three records, all with its map and report flag. Alt
    // equals only the second anchor and Near differs in the last identifier, 0059 against 0050, so
    // each stays single: 3 + 1 + 1 = 5 records, in the order of InternalBridges.
    EXPECT_EQ(bridgesText(model.internalBridges),
              (std::vector<std::string>{
                  "map= 1e5a:0500:1e5a:0050 report", "map= 1e5a:0501:1e5a:0051 report",
                  "map= 1e5a:0502:1e5a:0052 report", "map=d0f0 1e5a:0501:1e5a:0051",
                  "map=d1f0 1e5a:0500:1e5a:0059"}));
    // Downstream ports expand by the same rule as internal bridges, and every copy keeps the
    // port's own map and optional flag.
    EXPECT_EQ(bridgesText(model.downstreamPorts),
              (std::vector<std::string>{"map=d2f0 1e5a:0500:1e5a:0050 optional",
                                        "map=d2f0 1e5a:0501:1e5a:0051 optional",
                                        "map=d2f0 1e5a:0502:1e5a:0052 optional"}));
    // The upstream port is read without expansion.
    EXPECT_EQ(bridgeText(model.upstreamPort), "map=- 1e5a:0500:1e5a:0050");
}

// X points to Shared, and Shared in turn to Further. The expected 0601 is Shared's own number:
// 0600 would mean that X kept its own, and 0602 that the chain was followed. Shared's map d6f0 and
// its report flag stay behind too.
TEST_F(PciModelInfoDbTest, IdsSameAsBorrowsOnlyTheIdentifiersAndOnlyOneStep) {
    write("model.ini", minimalModel("M")
                           .set("UpstreamQOR", "InternalBridges", "X")
                           .set("InternalBridgeX", "IDsSameAs", "Shared")
                           // Its own identifiers give way to the named section's.
                           .setIds("InternalBridgeX", "0x1e5a", "0x0600", "0x1e5a", "0x0060")
                           .set("InternalBridgeX", "TraversalMapFromAnchor", "d5f0")
                           .set("InternalBridgeX", "IsOptional", "1")
                           .set("Shared", "IDsSameAs", "Further")
                           .setIds("Shared", "0x1e5a", "0x0601", "0x1e5a", "0x0061")
                           .set("Shared", "TraversalMapFromAnchor", "d6f0")
                           .set("Shared", "ReportAddressFromThisBridge", "1")
                           .setIds("Further", "0x1e5a", "0x0602", "0x1e5a", "0x0062"));
    const sPciModelInfo model = loadOne();
    EXPECT_EQ(bridgesText(model.internalBridges),
              (std::vector<std::string>{"map=d5f0 1e5a:0601:1e5a:0061 optional"}));
}

// The text 10 means 0x10 even without a prefix, so it shows as 0010. The value 0x12345 does not
// fit into 16 bits and loses its top digit, leaving 2345, with no error raised. For the header
// type 0x10001 is 65536 + 1 = 65537.
TEST_F(PciModelInfoDbTest, HexNumbersReadWithOrWithoutPrefixAndCutToTheFieldWidth) {
    const struct {
        const char* key;
        const char* text;
        std::string anchor;
    } cases[] = {
        {"Vid", "0x10", "type 0 0010:0f10:1e5a:0f11"},
        {"Vid", "10", "type 0 0010:0f10:1e5a:0f11"},
        {"Pid", "0XaB", "type 0 1e5a:00ab:1e5a:0f11"},
        {"SsVid", "0x12345", "type 0 1e5a:0f10:2345:0f11"},
        {"SsPid", "ffff", "type 0 1e5a:0f10:1e5a:ffff"},
        // The header type keeps all 32 bits.
        {"PciHeaderType", "0x10001", "type 65537 1e5a:0f10:1e5a:0f11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        write("model.ini", minimalModel("M").set("Anchor", c.key, c.text));
        const sPciModelInfo model = loadOne();
        EXPECT_EQ(anchorsText(model.anchors), (std::vector<std::string>{c.anchor}));
    }
}

// The list "0, 1" splits at the comma into "0" and " 1", and the blank becomes part of the name,
// so the second port is the section "DownstreamPort 1". DownstreamPort1 is there as a decoy:
// trimming would bring in its 0802 and d2f0.
TEST_F(PciModelInfoDbTest, ListPiecesAreNotTrimmedWhenNamingSections) {
    write("model.ini", minimalModel("M")
                           .set("UpstreamQOR", "DownstreamPorts", "0, 1")
                           .setIds("DownstreamPort0", "1e5a", "0800", "1e5a", "0080")
                           .set("DownstreamPort0", "TraversalMapFromAnchor", "d0f0")
                           .setIds("DownstreamPort 1", "1e5a", "0801", "1e5a", "0081")
                           .set("DownstreamPort 1", "TraversalMapFromAnchor", "d1f0")
                           .setIds("DownstreamPort1", "1e5a", "0802", "1e5a", "0082")
                           .set("DownstreamPort1", "TraversalMapFromAnchor", "d2f0"));
    const sPciModelInfo model = loadOne();
    EXPECT_EQ(
        bridgesText(model.downstreamPorts),
        (std::vector<std::string>{"map=d0f0 1e5a:0800:1e5a:0080", "map=d1f0 1e5a:0801:1e5a:0081"}));
}

// A model is loaded whole or not at all. Whatever is wrong with a.ini, no partial record may
// appear for it, and b.ini has to load as if the other file were not there.
TEST_F(PciModelInfoDbTest, InvalidFileIsSkippedWholeAndTheOthersStillCount) {
    using tChange = std::function<void(cIniText&)>;
    // Builds a change to be applied later to a fresh copy of the full model. The captured pointers
    // refer to string literals, which outlive the lambda.
    const auto erase = [](const char* section, const char* key) -> tChange {
        return [=](cIniText& model) { model.erase(section, key); };
    };
    const auto set = [](const char* section, const char* key, const char* value) -> tChange {
        return [=](cIniText& model) { model.set(section, key, value); };
    };
    // The cases fall into missing keys, missing sections, values of the wrong form, and references
    // that lead nowhere. Numbers must be numbers to their last character, so 4x and 1.5 are
    // refused and not cut to 4 and 1.
    const struct {
        const char* name;
        tChange change;
    } cases[] = {
        {"no Model", erase("UpstreamQOR", "Model")},
        {"no DeviceCategory", erase("UpstreamQOR", "DeviceCategory")},
        {"no InternalBridges", erase("UpstreamQOR", "InternalBridges")},
        {"no ConnectorLabels", erase("UpstreamQOR", "ConnectorLabels")},
        {"no DownstreamPorts", erase("UpstreamQOR", "DownstreamPorts")},
        {"no HasUpstreamPort", erase("UpstreamQOR", "HasUpstreamPort")},
        {"no anchor PciHeaderType", erase("Anchor", "PciHeaderType")},
        {"no anchor Vid", erase("Anchor", "Vid")},
        {"no anchor Pid", erase("Anchor", "Pid")},
        {"no anchor SsVid", erase("Anchor", "SsVid")},
        {"no anchor SsPid", erase("Anchor", "SsPid")},
        {"no alternate PciHeaderType", erase("AlternateAnchorRev2", "PciHeaderType")},
        {"no alternate SsPid", erase("AlternateAnchorRev2", "SsPid")},
        {"no alternate section", [](cIniText& m) { m.eraseSection("AlternateAnchorRev2"); }},
        {"no internal Vid", erase("InternalBridgeMgmt", "Vid")},
        {"no internal map", erase("InternalBridgeMgmt", "TraversalMapFromAnchor")},
        {"no map beside IDsSameAs", erase("InternalBridgeUp", "TraversalMapFromAnchor")},
        {"no internal section", [](cIniText& m) { m.eraseSection("InternalBridgeMgmt"); }},
        {"no Pid where a port borrows it", erase("DownstreamPort0", "Pid")},
        {"no downstream map", erase("DownstreamPort1", "TraversalMapFromAnchor")},
        {"no upstream SsVid", erase("UpstreamPort", "SsVid")},
        {"no upstream map", erase("UpstreamPort", "TraversalMapFromAnchor")},
        {"no upstream section", [](cIniText& m) { m.eraseSection("UpstreamPort"); }},
        {"key name in another case",
         [](cIniText& m) { m.erase("UpstreamQOR", "Model").set("UpstreamQOR", "model", "X"); }},
        {"lower-case category", set("UpstreamQOR", "DeviceCategory", "pci")},
        {"bad hex", set("InternalBridgeMgmt", "Vid", "xyz")},
        {"bad header type", set("Anchor", "PciHeaderType", "one")},
        {"bad link width", set("UpstreamQOR", "LinkWidthPerLabel", "four")},
        {"link width with a tail", set("UpstreamQOR", "LinkWidthPerLabel", "4x")},
        {"bad HasUpstreamPort", set("UpstreamQOR", "HasUpstreamPort", "yes")},
        {"blank HasUpstreamPort", set("UpstreamQOR", "HasUpstreamPort", "\"\"")},
        {"bad report flag", set("InternalBridgeUp", "ReportAddressFromThisBridge", "1.5")},
        {"bad optional flag", set("InternalBridgeMgmt", "IsOptional", "maybe")},
        {"IDsSameAs names no section", set("DownstreamPort1", "IDsSameAs", "Nowhere")},
        // Port 1 holds no identifiers of its own, only its own IDsSameAs.
        {"IDsSameAs of IDsSameAs", set("InternalBridgeMgmt", "IDsSameAs", "DownstreamPort1")},
        {"IDsSameAs in an anchor",
         [](cIniText& m) {
             // Anchors have to carry their own identifiers. IDsSameAs does not stand in for the
             // missing Vid here as it would in a bridge section, so the file is skipped.
             m.erase("AlternateAnchorRev2", "Vid")
                 .set("AlternateAnchorRev2", "IDsSameAs", "Anchor");
         }},
    };

    write("b.ini", minimalModel("Other"));
    // The unchanged file is valid, so each case fails by its change alone.
    write("a.ini", fullModel());
    ASSERT_EQ(modelNames(), (std::vector<std::string>{"Switch Box S9", "Other"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round starts again from the full model, so changes do not add up across cases;
        // b.ini stays as written before the loop.
        cIniText model = fullModel();
        c.change(model);
        write("a.ini", model);
        EXPECT_EQ(modelNames(), (std::vector<std::string>{"Other"}));
    }
}

TEST_F(PciModelInfoDbTest, UnreadableFileIsSkipped) {
    write("b.ini", minimalModel("Other"));
    // A directory called a.ini matches the pattern but has no content to read. The UTF-16 text
    // needs its explicit length of 8, since the zero bytes in it would otherwise end the string
    // early.
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a directory", [this] { ASSERT_EQ(mkdir((mDirectory + "/a.ini").c_str(), 0700), 0); }},
        {"UTF-16", [this] { write("a.ini", std::string("\xFF\xFE[\0U\0]\0", 8)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_EQ(modelNames(), (std::vector<std::string>{"Other"}));
        // The path has to be free before the next case, because a directory left there would keep
        // write from creating a file of that name.
        zuqorTest::cTemporaryDirectory::removeTree(mDirectory + "/a.ini");
    }
}

// Each operation taking an index goes through the same four checks, so a new one needs only a row
// in the table. The wrappers supply output variables where the operation wants them.
TEST_F(PciModelInfoDbTest, EveryIndexOperationRejectsAnIndexOutsideTheRecords) {
    const struct {
        const char* name;
        std::function<void(tModelDb&, int)> call;
    } operations[] = {
        {"getModel", [](tModelDb& db, int i) { db.getModel(i); }},
        {"getDeviceCategory", [](tModelDb& db, int i) { db.getDeviceCategory(i); }},
        {"getAnchors",
         [](tModelDb& db, int i) {
             std::vector<sPciAnchor> out;
             db.getAnchors(i, out);
         }},
        {"getAllBridges",
         [](tModelDb& db, int i) {
             std::vector<sPciBridgeDescriptor> out;
             db.getAllBridges(i, out);
         }},
        {"getDownstreamPorts",
         [](tModelDb& db, int i) {
             std::vector<sPciBridgeDescriptor> out;
             db.getDownstreamPorts(i, out);
         }},
        {"getUpstreamPort",
         [](tModelDb& db, int i) {
             sPciBridgeDescriptor out;
             db.getUpstreamPort(i, out);
         }},
        {"getConnectorLabels",
         [](tModelDb& db, int i) {
             std::list<std::string> out;
             db.getConnectorLabels(i, out);
         }},
        {"getLinkWidthPerLabel",
         [](tModelDb& db, int i) {
             std::uint32_t out = 0;
             db.getLinkWidthPerLabel(i, out);
         }},
        {"hasLinkWidthPerLabel", [](tModelDb& db, int i) { db.hasLinkWidthPerLabel(i); }},
        {"getTerminalNameBase", [](tModelDb& db, int i) { db.getTerminalNameBase(i); }},
    };
    // Never loaded, so it has no records and even index 0 is out of range.
    tModelDb empty;
    write("a.ini", fullModel());
    write("b.ini", minimalModel("Other"));
    auto loaded = loadFresh();
    // With two records the valid indexes are 0 and 1. The loop tries the last valid one, the first
    // one past it, and -1, which must be refused as it is and not wrap round to a large number.
    ASSERT_EQ(loaded->getModelCount(), 2);
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        EXPECT_THROW(operation.call(empty, 0), std::out_of_range);
        // Record 1 is the minimal model, without bridges, labels or upstream port, so this also
        // shows that empty fields under a valid index are not an error.
        EXPECT_NO_THROW(operation.call(*loaded, 1));
        EXPECT_THROW(operation.call(*loaded, 2), std::out_of_range);
        EXPECT_THROW(operation.call(*loaded, -1), std::out_of_range);
    }
}

// What stops a reload is holding a record, not having been loaded before. The first load finds no
// file and the second only a broken one, so both leave the database empty and the next call lists
// the directory again.
TEST_F(PciModelInfoDbTest, EmptyDatabaseTriesAgainOnTheNextLoad) {
    tModelDb db;
    db.load(mFilesystem);
    EXPECT_EQ(db.getModelCount(), 0);
    write("a.ini", minimalModel("Broken").erase("UpstreamQOR", "Model"));
    db.load(mFilesystem);
    EXPECT_EQ(db.getModelCount(), 0);
    // The broken a.ini is still there, so the third load passes over it and takes Good as index 0.
    write("b.ini", minimalModel("Good"));
    db.load(mFilesystem);
    ASSERT_EQ(db.getModelCount(), 1);
    EXPECT_EQ(db.getModel(0).modelName, "Good");
}

// The first load fixes the content. Afterwards one file is added and the loaded one removed, and
// the record must remain First, neither extended nor replaced.
TEST_F(PciModelInfoDbTest, LoadedDatabaseDoesNotReload) {
    write("b.ini", minimalModel("First"));
    tModelDb db;
    db.load(mFilesystem);
    ASSERT_EQ(db.getModelCount(), 1);

    write("a.ini", minimalModel("Added"));
    remove("b.ini");
    db.load(mFilesystem);
    // Not even the listing is asked for again: this pattern would make it fail.
    mFilesystem.setPattern("");
    // A call that reached listFiles would throw with the empty pattern, so its silence proves that
    // load returns before the listing.
    EXPECT_NO_THROW(db.load(mFilesystem));
    ASSERT_EQ(db.getModelCount(), 1);
    EXPECT_EQ(db.getModel(0).modelName, "First");
}

// A failing listing is treated differently from a failing file: the file would be skipped, while
// the error of the listing reaches the caller of load with its code intact.
TEST_F(PciModelInfoDbTest, FailingListingPropagates) {
    mFilesystem.setPattern("");
    tModelDb db;
    try {
        db.load(mFilesystem);
        // Reached only when nothing was thrown; without it the test would pass even if load
        // swallowed the error.
        ADD_FAILURE() << "load returned";
    } catch (const zq::zuerr::Exception& error) {
        EXPECT_EQ(error.code(), kGlobErrNoPattern);
    }
    EXPECT_EQ(db.getModelCount(), 0);
}

// An INI class that writes down every call the database makes, then lets cIniFile do the work.
// cIniFile's own calls to its virtual getters are not the database's and are left out.
std::vector<std::string> gIniCalls;

// The database creates its INI objects itself from the template argument, so a test has no
// instance to question and the log has to be global. It keeps growing until someone clears it,
// which a test must do before the load it wants to examine.
class cRecordingIniFile : public zq::cIniFile {
public:
    // The path is left out of the log because the temporary directory is not a fixed text; what
    // matters to the expected list is that the file is opened read-only.
    void open(const char* path, std::uint32_t flags, tStatus* status) override {
        gIniCalls.push_back(std::string("open ") + (flags == kReadOnly ? "read-only" : "writable"));
        cIniFile::open(path, flags, status);
    }
    bool keyExists(const char* section, const char* key, tStatus* status) override {
        // The guard needs a name: an unnamed temporary would be destroyed at the end of this line,
        // and the calls made inside cIniFile would then be logged as if they came from the
        // database.
        const cOuterCall call(*this, "keyExists", section, key);
        return cIniFile::keyExists(section, key, status);
    }
    void getString(const char* section, const char* key, std::string& out,
                   tStatus* status) override {
        const cOuterCall call(*this, "getString", section, key);
        cIniFile::getString(section, key, out, status);
    }
    void getHexU32(const char* section, const char* key, std::uint32_t& out,
                   tStatus* status) override {
        const cOuterCall call(*this, "getHexU32", section, key);
        cIniFile::getHexU32(section, key, out, status);
    }
    void getI32(const char* section, const char* key, std::int32_t& out, tStatus* status) override {
        const cOuterCall call(*this, "getI32", section, key);
        cIniFile::getI32(section, key, out, status);
    }
    void getStringList(const char* section, const char* key, std::list<std::string>& out,
                       tStatus* status) override {
        const cOuterCall call(*this, "getStringList", section, key);
        cIniFile::getStringList(section, key, out, status);
    }

private:
    // Counts how deep the getters of one file object are nested and logs only the outermost call.
    // If the base getI32 calls the virtual getString, the inner guard finds a depth of 1 and
    // writes nothing. The count goes down in the destructor, so it is also right after an
    // exception.
    class cOuterCall {
    public:
        cOuterCall(cRecordingIniFile& file, const char* operation, const char* section,
                   const char* key)
            : mFile(file) {
            // The comparison uses the depth before the increment, so the count rises for every
            // call, logged or not, and each destructor has exactly one step to take back.
            if (mFile.mDepth++ == 0) {
                gIniCalls.push_back(std::string(operation) + " " + section + " " + key);
            }
        }
        ~cOuterCall() { --mFile.mDepth; }

    private:
        cRecordingIniFile& mFile;
    };

    // Kept per object, so a second INI file used during a call would be logged on its own count.
    int mDepth = 0;
};

// Fixes the order in which one section's identifiers are read: Vid, Pid, SsVid, SsPid. The check
// that reading stops at a bad SsVid depends on SsPid coming after it.
std::vector<std::string> idCalls(const std::string& section) {
    return {"getHexU32 " + section + " Vid", "getHexU32 " + section + " Pid",
            "getHexU32 " + section + " SsVid", "getHexU32 " + section + " SsPid"};
}

// The order of reading decides which fault is reported when a file has several, so it is held down
// call by call and not only by the loaded result.
TEST_F(PciModelInfoDbTest, FileIsReadInTheFixedOrderAndNotPastItsFirstFault) {
    // The chain returns a reference to the temporary made by minimalModel, and declaring the
    // variable as an object copies it before that temporary goes away; a reference here would
    // dangle.
    const cIniText model = minimalModel("M")
                               .set("UpstreamQOR", "InternalBridges", "I")
                               .set("UpstreamQOR", "LinkWidthPerLabel", "2")
                               .set("UpstreamQOR", "DownstreamPorts", "D")
                               .set("UpstreamQOR", "HasUpstreamPort", "1")
                               .set("Anchor", "AlternateAnchors", "B")
                               .set("AlternateAnchorB", "PciHeaderType", "0")
                               .setIds("AlternateAnchorB", "1", "2", "3", "4")
                               .set("InternalBridgeI", "IDsSameAs", "Anchor")
                               .set("InternalBridgeI", "TraversalMapFromAnchor", "\"\"")
                               .setIds("DownstreamPortD", "5", "6", "7", "8")
                               .set("DownstreamPortD", "TraversalMapFromAnchor", "d0f0")
                               .set("DownstreamPortD", "ReportAddressFromThisBridge", "1")
                               .set("DownstreamPortD", "IsOptional", "0")
                               .setIds("UpstreamPort", "9", "a", "b", "c")
                               .set("UpstreamPort", "TraversalMapFromAnchor", "-");
    // An optional key is first asked for with keyExists and read only when present, while a
    // required key is read straight away. AlternateAnchors is read even before the main anchor's
    // own header type.
    std::vector<std::string> expected = {
        "open read-only",
        "getString UpstreamQOR Model",
        "getString UpstreamQOR DeviceCategory",
        "getStringList UpstreamQOR InternalBridges",
        "getStringList UpstreamQOR ConnectorLabels",
        "keyExists UpstreamQOR LinkWidthPerLabel",
        "getI32 UpstreamQOR LinkWidthPerLabel",
        "getStringList UpstreamQOR DownstreamPorts",
        "getI32 UpstreamQOR HasUpstreamPort",
        "keyExists Anchor AlternateAnchors",
        "getStringList Anchor AlternateAnchors",
        "getHexU32 Anchor PciHeaderType",
    };
    const auto append = [&expected](const std::vector<std::string>& calls) {
        expected.insert(expected.end(), calls.begin(), calls.end());
    };
    append(idCalls("Anchor"));
    append({"getHexU32 AlternateAnchorB PciHeaderType"});
    append(idCalls("AlternateAnchorB"));
    // The bridge borrows from Anchor, so its four identifier reads name that section. They are
    // made again although the anchor was read before, and then the map comes from the bridge's own
    // section.
    append({"keyExists InternalBridgeI IDsSameAs", "getString InternalBridgeI IDsSameAs"});
    append(idCalls("Anchor"));
    // InternalBridgeI has neither flag, so each one costs only a keyExists. DownstreamPortD below
    // has both, and there a getI32 follows each question.
    append({"getString InternalBridgeI TraversalMapFromAnchor",
            "keyExists InternalBridgeI ReportAddressFromThisBridge",
            "keyExists InternalBridgeI IsOptional", "keyExists DownstreamPortD IDsSameAs"});
    append(idCalls("DownstreamPortD"));
    append({"getString DownstreamPortD TraversalMapFromAnchor",
            "keyExists DownstreamPortD ReportAddressFromThisBridge",
            "getI32 DownstreamPortD ReportAddressFromThisBridge",
            "keyExists DownstreamPortD IsOptional", "getI32 DownstreamPortD IsOptional",
            "keyExists UpstreamPort IDsSameAs"});
    append(idCalls("UpstreamPort"));
    // TerminalNameBase is looked up last of all, after the upstream port; the model does not have
    // it, so no getString follows.
    append({"getString UpstreamPort TraversalMapFromAnchor",
            "keyExists UpstreamPort ReportAddressFromThisBridge",
            "keyExists UpstreamPort IsOptional", "keyExists UpstreamQOR TerminalNameBase"});

    write("model.ini", model);
    zq::cPciModelInfoDbTemplated<cRecordingIniFile> db;
    // The log is shared by all recording files, so entries from before have to go; the second half
    // of the test clears it again for the same reason.
    gIniCalls.clear();
    db.load(mFilesystem);
    EXPECT_EQ(db.getModelCount(), 1);
    EXPECT_EQ(gIniCalls, expected);

    // A fault ends the file at the call that found it.
    cIniText broken = model;
    // The value zz is not a hex number, and it sits in the third identifier of a section in the
    // middle of the file, with good entries before and after it.
    write("model.ini", broken.set("DownstreamPortD", "SsVid", "zz"));
    zq::cPciModelInfoDbTemplated<cRecordingIniFile> brokenDb;
    gIniCalls.clear();
    brokenDb.load(mFilesystem);
    EXPECT_EQ(brokenDb.getModelCount(), 0);
    // Has to be an ASSERT, since back() on an empty vector in the next check would be undefined.
    ASSERT_FALSE(gIniCalls.empty());
    // The refused read is the last entry, so SsPid, the port's map, the upstream port and the name
    // base were never asked for.
    EXPECT_EQ(gIniCalls.back(), "getHexU32 DownstreamPortD SsVid");
}

// What an observer of the database hears: per file valid with what the reader never asked for,
// or skipped with where its fault is.
class cModelFileRecorder : public zq::iDiscoveryObserver {
public:
    // The model number starts at -1, which no record has, so an entry that was not filled in
    // cannot pass for index 0.
    struct sValid {
        std::string file;
        int model = -1;
        std::string modelName;
        std::vector<zq::sUnreadEntry> unread;
    };
    // Stores copies, because the arguments are references that need not outlive the call, and the
    // tests look at them after load has returned.
    void modelFileValid(const std::string& file, int model, const std::string& modelName,
                        const std::vector<zq::sUnreadEntry>& unread) override {
        valid.push_back({file, model, modelName, unread});
    }
    void modelFileSkipped(const std::string& file, const zq::sModelFileFault& fault) override {
        skipped.emplace_back(file, fault);
    }
    // Entries stand in the order of the calls. The two lists are separate, so the order between a
    // valid and a skipped file is not kept.
    std::vector<sValid> valid;
    std::vector<std::pair<std::string, zq::sModelFileFault>> skipped;
};

using eMissing = zq::sModelFileFault::eMissing;

// The 1-based line of "key=" in the section of an INI text as cIniText writes it, or of the
// section's header for an empty key; 0 when absent.
int lineIn(const std::string& text, const std::string& section, const std::string& key) {
    int number = 0;
    bool inSection = false;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        // On a last line without a newline end is npos, and the length computed from it is cut by
        // substr to what remains.
        const std::string line = text.substr(begin, end - begin);
        ++number;
        if (!line.empty() && line[0] == '[') {
            // Any other header switches the flag off again, so a key of the same name in a later
            // section is not found by mistake.
            inSection = line == "[" + section + "]";
            if (inSection && key.empty()) return number;
        } else if (inSection && !key.empty() && line.compare(0, key.size() + 1, key + "=") == 0) {
            return number;
        }
        // Going on would add 1 to npos, which wraps to 0 and would start the text over from the
        // beginning.
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return 0;
}

// Renders each entry as section/key@line, parted by single blanks. A section that was not read as
// a whole has an empty key, as in "UpstreamPort/@9".
std::string unreadText(const std::vector<zq::sUnreadEntry>& unread) {
    std::string text;
    for (const auto& entry : unread) {
        text += (text.empty() ? "" : " ") + entry.section + "/" + entry.key + "@" +
                std::to_string(entry.line);
    }
    return text;
}

// A fault is placed where the reader was looking, which need not be where the mistake was made:
// when DownstreamPort1 borrows from Nowhere, the report names Nowhere. A missing section is
// reported with Vid, the first key required of it, and kSection tells it from a section that only
// lacks the key.
TEST_F(PciModelInfoDbTest, ObserverHearsWhyABrokenFileIsSkippedAndWhere) {
    using tChange = std::function<void(cIniText&)>;
    const struct {
        const char* name;
        tChange change;
        const char* section;
        const char* key;
        const char* value;  // "" with a missing key or section
        eMissing missing;
        std::int32_t code;
    } cases[] = {
        {"bad hex number", [](cIniText& m) { m.set("InternalBridgeMgmt", "Vid", "xyz"); },
         "InternalBridgeMgmt", "Vid", "xyz", eMissing::kNothing, zq::zuerr::kIniFileErrBadNumber},
        {"bad decimal", [](cIniText& m) { m.set("UpstreamQOR", "LinkWidthPerLabel", "4x"); },
         "UpstreamQOR", "LinkWidthPerLabel", "4x", eMissing::kNothing,
         zq::zuerr::kIniFileErrNotANumber},
        {"misspelt required key",
         [](cIniText& m) { m.erase("UpstreamQOR", "Model").set("UpstreamQOR", "Modle", "X"); },
         "UpstreamQOR", "Model", "", eMissing::kKey, zq::zuerr::kIniFileErrNoKey},
        {"missing required key", [](cIniText& m) { m.erase("UpstreamQOR", "DownstreamPorts"); },
         "UpstreamQOR", "DownstreamPorts", "", eMissing::kKey, zq::zuerr::kIniFileErrNoKey},
        {"missing HasUpstreamPort", [](cIniText& m) { m.erase("UpstreamQOR", "HasUpstreamPort"); },
         "UpstreamQOR", "HasUpstreamPort", "", eMissing::kKey, kQorManErrSoftwareFault},
        {"unknown category", [](cIniText& m) { m.set("UpstreamQOR", "DeviceCategory", "pci"); },
         "UpstreamQOR", "DeviceCategory", "pci", eMissing::kNothing, kQorManErrSoftwareFault},
        // A key line with an empty value is no key at all.
        {"empty InternalBridges value",
         [](cIniText& m) { m.set("UpstreamQOR", "InternalBridges", ""); }, "UpstreamQOR",
         "InternalBridges", "", eMissing::kKey, zq::zuerr::kIniFileErrNoKey},
        {"section named but missing", [](cIniText& m) { m.eraseSection("InternalBridgeMgmt"); },
         "InternalBridgeMgmt", "Vid", "", eMissing::kSection, zq::zuerr::kIniFileErrNoKey},
        {"IDsSameAs names no section",
         [](cIniText& m) { m.set("DownstreamPort1", "IDsSameAs", "Nowhere"); }, "Nowhere", "Vid",
         "", eMissing::kSection, zq::zuerr::kIniFileErrNoKey},
        {"missing upstream section", [](cIniText& m) { m.eraseSection("UpstreamPort"); },
         "UpstreamPort", "Vid", "", eMissing::kSection, zq::zuerr::kIniFileErrNoKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cIniText model = fullModel();
        c.change(model);
        const std::string path = write("a.ini", model);
        // Each case has its own database and recorder, so the count of one skipped file and the
        // absence of valid ones refer to this case alone.
        tModelDb db;
        cModelFileRecorder recorder;
        db.load(mFilesystem, &recorder);
        EXPECT_EQ(db.getModelCount(), 0);
        EXPECT_TRUE(recorder.valid.empty());
        // The checks that follow index the list, so the test must stop here if nothing was
        // recorded.
        ASSERT_EQ(recorder.skipped.size(), 1u);
        const zq::sModelFileFault& fault = recorder.skipped[0].second;
        EXPECT_EQ(recorder.skipped[0].first, path);
        EXPECT_EQ(fault.section, c.section);
        EXPECT_EQ(fault.key, c.key);
        EXPECT_EQ(fault.value, c.value);
        EXPECT_EQ(fault.missing, c.missing);
        EXPECT_EQ(fault.code, c.code);
        EXPECT_FALSE(fault.message.empty());
        // The line of the refused value; nothing to point at when the key is missing.
        const int line =
            c.missing == eMissing::kNothing ? lineIn(model.text(), c.section, c.key) : 0;
        // Guards the table itself. A misspelt section or key in it would make lineIn return 0, and
        // a report without a line would then seem right. The bound is 1 because the first line of
        // the text is always a section header and never a key.
        if (c.missing == eMissing::kNothing) {
            EXPECT_GT(line, 1);
        }
        EXPECT_EQ(fault.line, line);
    }
}

// When the text cannot be read at all there is no section, key or line to name, so the fault says
// that the file as a whole is missing its content, and its line is 0.
TEST_F(PciModelInfoDbTest, ObserverHearsOfAnUnreadableFileAsAWhole) {
    write("a.ini", std::string("\xFF\xFE[\0U\0]\0", 8));
    tModelDb db;
    cModelFileRecorder recorder;
    db.load(mFilesystem, &recorder);
    ASSERT_EQ(recorder.skipped.size(), 1u);
    EXPECT_EQ(recorder.skipped[0].second.missing, eMissing::kFile);
    EXPECT_EQ(recorder.skipped[0].second.code, zq::zuerr::kIniFileErrUnreadable);
    EXPECT_EQ(recorder.skipped[0].second.line, 0);
}

// A misspelt optional key does not make a file invalid; the default quietly applies. The list of
// unread entries is what makes such a slip visible, together with sections that nothing refers to.
TEST_F(PciModelInfoDbTest, ObserverHearsOfEveryKeyAndSectionThatNothingReads) {
    cIniText model = fullModel();
    model
        .set("InternalBridgeMgmt", "IsOptinal", "1")   // misspelt: the bridge is required
        .set("UpstreamQOR", "TerminalNamebase", "QX")  // misspelt: the base stays "QOR"
        .set("DownstreamPort2", "TraversalMapFromAnchor", "d3f0");  // not listed in DownstreamPorts
    // The correctly spelt keys have to go, or they would still be read and the record would not
    // show the effect of the misspelling.
    model.erase("InternalBridgeMgmt", "IsOptional");
    model.erase("UpstreamQOR", "TerminalNameBase");
    write("a.ini", model);
    cIniText other = minimalModel("Other");
    // This section would be too short to load, with a map but no identifiers. The file is valid
    // all the same, since HasUpstreamPort is 0 and the section is not read.
    other.set("UpstreamPort", "TraversalMapFromAnchor", "-");
    write("b.ini", other);
    tModelDb db;
    cModelFileRecorder recorder;
    db.load(mFilesystem, &recorder);
    EXPECT_TRUE(recorder.skipped.empty());
    ASSERT_EQ(recorder.valid.size(), 2u);
    // The number given to the observer is the index under which getModel returns the same record.
    EXPECT_EQ(recorder.valid[0].model, 0);
    EXPECT_EQ(recorder.valid[0].modelName, "Switch Box S9");
    const std::string text = model.text();
    // Entries come in the order of the text. DownstreamPort2 was added last and is never read, so
    // it appears once, with the line of its header and no key, and its map key is not listed
    // separately.
    EXPECT_EQ(unreadText(recorder.valid[0].unread),
              "UpstreamQOR/TerminalNamebase@" +
                  std::to_string(lineIn(text, "UpstreamQOR", "TerminalNamebase")) +
                  " InternalBridgeMgmt/IsOptinal@" +
                  std::to_string(lineIn(text, "InternalBridgeMgmt", "IsOptinal")) +
                  " DownstreamPort2/@" + std::to_string(lineIn(text, "DownstreamPort2", "")));
    // Without HasUpstreamPort the section of the upstream port is never looked at.
    EXPECT_EQ(recorder.valid[1].model, 1);
    EXPECT_EQ(unreadText(recorder.valid[1].unread),
              "UpstreamPort/@" + std::to_string(lineIn(other.text(), "UpstreamPort", "")));
    // What the observer hears does not change what is loaded.
    EXPECT_EQ(db.getModelCount(), 2);
    EXPECT_EQ(db.getTerminalNameBase(0), "QOR");
    // The last internal bridge is Mgmt, the second name in "Up,Mgmt". With IsOptinal unread it
    // falls back to being required.
    EXPECT_FALSE(db.getModel(0).internalBridges.back().isOptional);
}

}  // namespace
