// The registration finder in qorsim sandboxes. The sandbox flavor fixes the standard directories
// below the working directory when the program starts, so the program runs itself again inside
// each sandbox: started with kListMode it runs the finder there and prints what it found, with
// kReportMode it prints what the finder told its observer too.
#include "../support/qorsimSandbox.h"
#include "cQorPluginFinder.h"
#include "error/zuerrException.h"
#include "iEnumerationObserver.h"
#include "qorPluginWrapper/iQorPlugin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <zuqor/qorStatus.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ZUQOR_NAMESPACE::nZuQorPluginWrapper_15_0::iQorPlugin;
using tStrings = std::vector<std::string>;

constexpr const char kListMode[] = "--list-registered-plugins";
constexpr const char kReportMode[] = "--report-registrations";
constexpr const char kReportPrefix[] = "report ";
constexpr const char kReleasedLine[] = "previous list released";
constexpr const char kBuiltInName[] = "PEMO Plugin";
// Relative to the sandbox root, because the sandboxed program is started with that root as its
// working directory.
const std::string kRegistrationDirectory = "usr/lib/x86_64-linux-gnu/zuqormanager/registration";

// Stands for what the list held before the finder ran.
class cPreviousPlugin : public iQorPlugin {
public:
    void initialize() override {}
    void finalize() override {}
    void getDeviceCount(std::uint32_t& count) override { count = 0; }
    void getDeviceAttributeI32(std::uint32_t, std::uint32_t, std::int32_t&) override {}
    void getDeviceAttributeUTF8(std::uint32_t, std::uint32_t, std::string&) override {}
    std::string getName() override { return "previous"; }
};

// Prints each report as one line, files by their name alone. (A listing failure is left out: the
// listing has no flag that makes an unreadable directory fail.)
class cReportPrinter : public ZUQOR_NAMESPACE::iEnumerationObserver {
public:
    void noRegistration(const std::string& directory) override { print("none " + directory); }
    void registrationTaken(const std::string& file, const std::string& library) override {
        print("taken " + name(file) + " " + library);
    }
    void registrationUnreadable(const std::string& file, std::int32_t code) override {
        print("unreadable " + name(file) + " " + std::to_string(code));
    }
    void registrationKeyUnreadable(const std::string& file, const char* key,
                                   std::int32_t code) override {
        print("key " + name(file) + " " + key + " " + std::to_string(code));
    }
    void registrationOtherVersion(const std::string& file, std::uint32_t version) override {
        print("version " + name(file) + " " + std::to_string(version));
    }
    void registrationWithoutLibrary(const std::string& file) override {
        print("no-library " + name(file));
    }
    void registrationPathRefused(const std::string& file, const std::string& library,
                                 std::int32_t code) override {
        print("refused " + name(file) + " " + library + " " + std::to_string(code));
    }
    // The loader's words name the library or the function it lacks.
    void registrationLibraryUnusable(const std::string& file, const std::string& library,
                                     std::int32_t code, const char* description) override {
        const bool saysWhy = std::strstr(description, library.c_str()) != nullptr ||
                             std::strstr(description, "qorPlugin_") != nullptr;
        print("unusable " + name(file) + " " + library + " " + std::to_string(code) +
              (saysWhy ? " described" : " undescribed"));
    }

private:
    static std::string name(const std::string& file) { return file.substr(file.rfind('/') + 1); }
    static void print(const std::string& line) { std::cout << kReportPrefix << line << '\n'; }
};

// The list mode: one line when the previous content was released, then the name of each plug-in
// found; a failure prints "error" and its code. The report mode sets a cReportPrinter first.
int listRegisteredPlugins(bool reporting) {
    cReportPrinter printer;
    if (reporting) ZUQOR_NAMESPACE::setEnumerationObserver(&printer);
    int exitStatus = 1;
    try {
        std::vector<std::shared_ptr<iQorPlugin>> plugins{std::make_shared<cPreviousPlugin>()};
        const std::weak_ptr<iQorPlugin> previous = plugins.front();
        ZUQOR_NAMESPACE::cQorPluginFinder().findPlugins(plugins);
        if (previous.expired()) std::cout << kReleasedLine << '\n';
        for (const auto& plugin : plugins) std::cout << plugin->getName() << '\n';
        exitStatus = 0;
    } catch (const ZUQOR_NAMESPACE::zuerr::Exception& failure) {
        std::cout << "error " << failure.code() << '\n';
    }
    ZUQOR_NAMESPACE::setEnumerationObserver(nullptr);
    return exitStatus;
}

// The path of the running test program, which find() starts a second time; empty when the link
// cannot be read.
std::string ownExecutable() {
    char path[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// The text of a registration file.
std::string registration(const std::string& version, const std::string& path) {
    return "[Plugin]\nQorPluginInterfaceVersion=" + version + "\nQorPluginPath=" + path + "\n";
}

struct sFound {
    int exitStatus = -1;
    bool previousReleased = false;
    tStrings names;
    tStrings reports;  // kReportMode only
    std::string err;
};

class PluginFinder : public ::testing::Test {
protected:
    // A copy of the test plug-in under a name of its own, so that each loads as a plug-in.
    std::string testPluginCopy(const std::string& name) {
        const std::string path = mLibraries.path() + "/lib" + name + ".so";
        copyTestPlugin(path);
        return path;
    }
    static void copyTestPlugin(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ifstream source(ZUQOR_TEST_PLUGIN, std::ios::binary);
        std::ofstream target(path, std::ios::binary);
        target << source.rdbuf();
        EXPECT_TRUE(source.good() && target.good()) << path;
    }
    // Builds a sandbox from `topology` and runs the finder in it.
    sFound find(const std::string& topology, const tStrings& extraDirectories = {},
                const char* mode = kListMode) {
        makeSandbox(topology, extraDirectories);
        return runFinder(mode);
    }
    void makeSandbox(const std::string& topology, const tStrings& extraDirectories = {}) {
        mSandbox = std::make_unique<zuqorTest::cQorsimSandbox>(topology);
        for (const std::string& directory : extraDirectories) {
            const std::string command = "mkdir -p '" + mSandbox->root() + "/" + directory + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    }
    // Runs the finder in the sandbox, with `environment` (NAME=VALUE) added to the program's.
    sFound runFinder(const char* mode, const tStrings& environment = {}) {
        tStrings command = {"env", "-C", mSandbox->root()};
        command.insert(command.end(), environment.begin(), environment.end());
        command.push_back(ownExecutable());
        command.push_back(mode);
        const zuqorTest::sProgramResult result =
            zuqorTest::runProgram(command, mSandbox->directory());
        sFound found;
        found.exitStatus = result.exitStatus;
        found.err = result.err;
        std::istringstream lines(result.out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line == kReleasedLine)
                found.previousReleased = true;
            else if (line.rfind(kReportPrefix, 0) == 0)
                found.reports.push_back(line.substr(std::strlen(kReportPrefix)));
            else
                found.names.push_back(line);
        }
        return found;
    }
    // A sandbox whose registration directory holds `files` (name to INI text).
    sFound findRegistered(const std::map<std::string, std::string>& files,
                          const tStrings& extraDirectories = {}, const char* mode = kListMode) {
        return find(registeredTopology(files), extraDirectories, mode);
    }
    static std::string registeredTopology(const std::map<std::string, std::string>& files) {
        std::string registrations;
        for (const auto& file : files) {
            if (!registrations.empty()) registrations += ", ";
            registrations +=
                zuqorTest::jsonString(file.first) + ": " + zuqorTest::jsonString(file.second);
        }
        return "{\"registrations\": {" + registrations + "}}";
    }
    bool exists(const std::string& relative) const {
        return access((mSandbox->root() + "/" + relative).c_str(), F_OK) == 0;
    }

    zuqorTest::cTemporaryDirectory mLibraries;
    std::unique_ptr<zuqorTest::cQorsimSandbox> mSandbox;
};

// The files are taken by name: a.ini gives A, b.ini gives B and c.ini gives A again. d.txt lacks
// the .ini ending and is ignored, and the built-in plug-in closes the list.
TEST_F(PluginFinder, RegistrationsInSortedOrderThenTheBuiltInPlugin) {
    const std::string a = testPluginCopy("qorPluginA");
    const std::string b = testPluginCopy("qorPluginB");
    // The same library registered twice is wrapped twice.
    const sFound found = findRegistered({{"b.ini", registration("1", b)},
                                         {"a.ini", registration("1", a)},
                                         {"c.ini", registration("1", a)},
                                         {"d.txt", registration("1", b)}});
    ASSERT_EQ(found.exitStatus, 0) << found.err;
    EXPECT_EQ(found.names, (tStrings{a, b, a, kBuiltInName}));
    EXPECT_TRUE(found.previousReleased);
}

TEST_F(PluginFinder, OnlyInterfaceVersionOneIsAccepted) {
    const std::string a = testPluginCopy("qorPluginA");
    const std::string b = testPluginCopy("qorPluginB");
    const std::string c = testPluginCopy("qorPluginC");
    // Versions 2 and 0 are dropped. The quoted 1 of b.ini counts as 1, so B and C remain; C comes
    // from c.ini, as d.ini names the same library under version 0.
    const sFound found = findRegistered({{"a.ini", registration("2", a)},
                                         {"b.ini", registration("\"1\"", b)},
                                         {"c.ini", registration("1", c)},
                                         {"d.ini", registration("0", c)}});
    ASSERT_EQ(found.exitStatus, 0) << found.err;
    EXPECT_EQ(found.names, (tStrings{b, c, kBuiltInName}));
}

TEST_F(PluginFinder, BrokenRegistrationsAreSkippedAndTheOthersLoad) {
    const std::string good = testPluginCopy("qorPluginGood");
    // Each file but m.ini has one defect: a missing library, an unusable plug-in, keys absent or
    // in another section, a version that is no number, or no text. The files f.ini and n.ini name
    // the good library, so their rejection can come from the version alone.
    const sFound found = findRegistered(
        {{"a.ini", registration("1", mLibraries.path() + "/libqorMissing.so")},
         {"b.ini", registration("1", ZUQOR_FOUR_FUNCTIONS_PLUGIN)},
         {"c.ini", registration("1", ZUQOR_NULL_ENTRY_PLUGIN)},
         {"d.ini", "[Plugin]\nName=nothing\n\n[Other]\nQorPluginInterfaceVersion=1\n"},
         {"e.ini", "[Plugin]\nQorPluginInterfaceVersion=1\n"},
         {"f.ini", registration("one", good)},
         {"g.ini", ""},
         {"m.ini", registration("1", good)},
         {"n.ini", "[Plugin]\nQorPluginPath=" + good + "\n"}},
        {kRegistrationDirectory + "/h.ini"});
    ASSERT_EQ(found.exitStatus, 0) << found.err;
    EXPECT_EQ(found.names, (tStrings{good, kBuiltInName}));
}

TEST_F(PluginFinder, WithoutRegistrationsOnlyTheBuiltInPlugin) {
    sFound found = find("{}");
    // Makes sure of the premise: an empty topology creates no registration directory at all, while
    // the empty registrations object used further down creates one without files.
    ASSERT_FALSE(exists("usr/lib/x86_64-linux-gnu"));
    EXPECT_EQ(found.exitStatus, 0) << found.err;
    EXPECT_EQ(found.names, (tStrings{kBuiltInName})) << "no registration directory";
    EXPECT_TRUE(found.previousReleased);

    found = findRegistered({});
    ASSERT_TRUE(exists(kRegistrationDirectory));
    EXPECT_EQ(found.exitStatus, 0) << found.err;
    EXPECT_EQ(found.names, (tStrings{kBuiltInName})) << "empty registration directory";
}

// Each registration's outcome is told once, in listing order, with what made the finder skip it;
// the plug-ins found are those without the observer.
TEST_F(PluginFinder, TheObserverHearsWhatBecameOfEachRegistration) {
    const std::string good = testPluginCopy("qorPluginGood");
    const std::string missing = mLibraries.path() + "/libqorMissing.so";
    const std::string four = ZUQOR_FOUR_FUNCTIONS_PLUGIN;
    const std::string null = ZUQOR_NULL_ENTRY_PLUGIN;
    const auto code = [](std::int32_t value) { return " " + std::to_string(value); };
    // The loader's failures, to load and to find a function, both carry its words.
    const std::string loaderFailed = code(kZuPemoErrInvalidParameter) + " described";
    const struct {
        const char* file;
        std::string text;
        std::string report;
    } cases[] = {
        {"a.ini", registration("1", good), "taken a.ini " + good},
        {"b.ini", registration("2", good), "version b.ini 2"},
        {"c.ini", registration("one", good),
         "key c.ini QorPluginInterfaceVersion" + code(kIniFileErrNotANumber)},
        {"d.ini", "[Plugin]\nQorPluginInterfaceVersion=1\n",
         "key d.ini QorPluginPath" + code(kIniFileErrNoKey)},
        {"e.ini", "[Other]\nQorPluginInterfaceVersion=1\n",
         "key e.ini QorPluginInterfaceVersion" + code(kIniFileErrNoKey)},
        {"f.ini", registration("1", "\"\""), "no-library f.ini"},
        {"g.ini", registration("1", missing), "unusable g.ini " + missing + loaderFailed},
        {"i.ini", registration("1", four), "unusable i.ini " + four + loaderFailed},
        // A function at address 0 is found by the wrapper itself, after the loader.
        {"j.ini", registration("1", null), "unusable j.ini " + null + code(kQorManErrInvalidParam)},
        {"k.ini", registration("1", good), "taken k.ini " + good},
    };
    std::map<std::string, std::string> files;
    for (const auto& registered : cases) files[registered.file] = registered.text;
    // A directory named like a registration cannot be opened as one.
    const sFound found = findRegistered(files, {kRegistrationDirectory + "/h.ini"}, kReportMode);
    ASSERT_EQ(found.exitStatus, 0) << found.err;
    EXPECT_EQ(found.names, (tStrings{good, good, kBuiltInName}));

    ASSERT_EQ(found.reports.size(), std::size(cases) + 1);
    auto report = found.reports.begin();
    for (const auto& registered : cases) {
        if (std::string(registered.file) == "i.ini") {
            EXPECT_EQ(report->rfind("unreadable h.ini ", 0), 0u) << *report;
            EXPECT_NE(*report, "unreadable h.ini 0");
            ++report;
        }
        EXPECT_EQ(report->rfind(registered.report, 0), 0u) << registered.file << ": " << *report;
        ++report;
    }
}

// A relative path with a slash would be found from the working directory: it is refused before
// anything is loaded. A bare name goes to the loader's search, which does not look in the working
// directory, and an absolute path loads. Every library is a copy of the test plug-in, whose
// constructor leaves NAME.log in the working directory (the sandbox's root) when it is loaded.
TEST_F(PluginFinder, ARelativePathWithASlashIsRefusedAndNothingOfItLoads) {
    const std::string refused = " " + std::to_string(kQorManErrRelativePluginPath);
    const std::string absolute = testPluginCopy("qorAbsolute");
    testPluginCopy("qorBare");
    const struct {
        const char* file;
        std::string path;    // QorPluginPath
        std::string placed;  // where the library lies, below the sandbox's root unless absolute
        std::string report;  // the start of what the observer hears
        const char* mark;    // the log file that its constructor leaves
        bool loads;
    } cases[] = {
        {"a.ini", "plugins/libqorSubdir.so", "plugins/libqorSubdir.so",
         "refused a.ini plugins/libqorSubdir.so" + refused, "qorSubdir.log", false},
        {"b.ini", "./usr/lib/x/evil.bin", "usr/lib/x/evil.bin",
         "refused b.ini ./usr/lib/x/evil.bin" + refused, "evil.bin.log", false},
        {"c.ini", "../root/libqorUpward.so", "libqorUpward.so",
         "refused c.ini ../root/libqorUpward.so" + refused, "qorUpward.log", false},
        // Only in the working directory: the loader's search does not find it there.
        {"d.ini", "libqorHere.so", "libqorHere.so",
         "unusable d.ini libqorHere.so " + std::to_string(kZuPemoErrInvalidParameter),
         "qorHere.log", false},
        {"e.ini", "libqorBare.so", "", "taken e.ini libqorBare.so", "qorBare.log", true},
        {"f.ini", absolute, "", "taken f.ini " + absolute, "qorAbsolute.log", true},
    };
    std::map<std::string, std::string> files;
    for (const auto& registered : cases)
        files[registered.file] = registration("1", registered.path);
    makeSandbox(registeredTopology(files));
    for (const auto& registered : cases) {
        if (!registered.placed.empty()) copyTestPlugin(mSandbox->root() + "/" + registered.placed);
    }
    // The bare name is found through the loader's search path.
    std::string searchPath = mLibraries.path();
    if (const char* inherited = std::getenv("LD_LIBRARY_PATH"))
        searchPath += ":" + std::string(inherited);
    const sFound found = runFinder(kReportMode, {"LD_LIBRARY_PATH=" + searchPath});
    ASSERT_EQ(found.exitStatus, 0) << found.err;
    EXPECT_EQ(found.names, (tStrings{"libqorBare.so", absolute, kBuiltInName}));

    ASSERT_EQ(found.reports.size(), std::size(cases)) << found.err;
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& registered = cases[index];
        SCOPED_TRACE(registered.file);
        EXPECT_EQ(found.reports[index].rfind(registered.report, 0), 0u) << found.reports[index];
        EXPECT_EQ(exists(registered.mark), registered.loads) << registered.mark;
    }
}

TEST_F(PluginFinder, TheObserverHearsThatNoRegistrationIsThere) {
    const std::string directory = "/usr/lib/x86_64-linux-gnu/zuqormanager/registration";
    sFound found = find("{}", {}, kReportMode);
    EXPECT_EQ(found.exitStatus, 0) << found.err;
    ASSERT_EQ(found.reports.size(), 1u) << "no registration directory";
    EXPECT_EQ(found.reports[0], "none " + mSandbox->root() + directory);

    found = findRegistered({}, {}, kReportMode);
    EXPECT_EQ(found.exitStatus, 0) << found.err;
    ASSERT_EQ(found.reports.size(), 1u) << "empty registration directory";
    EXPECT_EQ(found.reports[0], "none " + mSandbox->root() + directory);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == kListMode) return listRegisteredPlugins(false);
    if (argc == 2 && std::string(argv[1]) == kReportMode) return listRegisteredPlugins(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
