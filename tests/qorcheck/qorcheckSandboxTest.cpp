// qorcheck run as a user runs it: the sandbox flavor's program in qorsim sandboxes of the demo
// machine, each broken in one way, naming the cause on the right file, line or address and
// exiting with 1 for an error; the demo machine itself gives neither error nor warning.
#include "../support/hostileDemo.h"
#include "../support/qorsimSandbox.h"
#include "../support/temporaryDirectory.h"
#include "../support/workingDirectory.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tJson = nlohmann::json;

struct sRun {
    int exitStatus = -1;
    std::string text;    // standard output
    std::string errors;  // standard error
    tJson document;      // with --json
};

sRun runQorcheck(const std::string& directory, std::vector<std::string> arguments,
                 const std::string& program = ZUQOR_QORCHECK_PROGRAM) {
    zuqorTest::cTemporaryDirectory scratch;
    arguments.insert(arguments.begin(), program);
    const zuqorTest::cWorkingDirectory inside(directory);
    const zuqorTest::sProgramResult result = zuqorTest::runProgram(arguments, scratch.path());
    sRun run;
    run.exitStatus = result.exitStatus;
    run.text = result.out;
    run.errors = result.err;
    run.document = tJson::parse(result.out, nullptr, false);
    return run;
}

// The findings of a --json --verbose run.
sRun examine(const std::string& directory, const std::string& program = ZUQOR_QORCHECK_PROGRAM) {
    return runQorcheck(directory, {"--json", "--verbose"}, program);
}

std::string member(const tJson& finding, const char* name) {
    const tJson& subject = finding["subject"];
    if (!subject.contains(name)) return "";
    return subject[name].is_string() ? subject[name].get<std::string>() : subject[name].dump();
}

std::string describe(const tJson& finding) { return finding.dump(); }

// The first finding of `check` with `severity` whose message holds `saying`, or null.
const tJson* findingOf(const sRun& run, const std::string& check, const std::string& severity,
                       const std::string& saying) {
    if (!run.document.is_object()) return nullptr;
    for (const tJson& finding : run.document["findings"]) {
        if (finding["check"] == check && finding["severity"] == severity &&
            finding["message"].get<std::string>().find(saying) != std::string::npos) {
            return &finding;
        }
    }
    return nullptr;
}

std::string allFindings(const sRun& run) {
    std::string text;
    if (!run.document.is_object()) return run.text;
    for (const tJson& finding : run.document["findings"]) {
        if (finding["severity"] != "note") text += describe(finding) + "\n";
    }
    return text;
}

std::string demoTopology() {
    return zuqorTest::readFile(std::string(ZUQOR_EXAMPLE_DEMO) + "/demo.json");
}

class cDemoSandbox : public zuqorTest::cQorsimSandbox {
public:
    cDemoSandbox() : cQorsimSandbox(demoTopology(), {"--models", ZUQOR_EXAMPLE_MODELS}) {}

    std::string path(const std::string& relative) const { return root() + "/" + relative; }
    void write(const std::string& relative, const std::string& content) const {
        zuqorTest::writeFile(path(relative), content);
    }
    void remove(const std::string& relative) const {
        ASSERT_EQ(std::remove(path(relative).c_str()), 0) << relative;
    }
    std::string registration() const {
        return path("usr/lib/x86_64-linux-gnu/zuqormanager/registration/zuqorpci.ini");
    }
    std::string stateDirectory() const { return path("var/lib/zuqormanager/"); }
};

constexpr const char kDriver[] = "proc/driver/zu/";

TEST(QorcheckDemo, TheDemoMachineIsSoundAndSaysSoInOneLine) {
    const cDemoSandbox sandbox;
    // Once before its names file exists, once after the first session made it.
    for (int pass = 0; pass < 2; ++pass) {
        const sRun run = runQorcheck(sandbox.root(), {});
        EXPECT_EQ(run.exitStatus, 0) << run.text;
        EXPECT_EQ(run.text, "qorcheck: 0 errors, 0 warnings, 0 notes\n") << "pass " << pass;
    }
    // The sound notes are there for --verbose: the demo's bridges and devices were seen.
    const sRun verbose = examine(sandbox.root());
    EXPECT_NE(findingOf(verbose, "bridge-library", "note", "binds all 18 functions"), nullptr);
    EXPECT_NE(findingOf(verbose, "registration", "note", "binds all five"), nullptr);
    EXPECT_NE(findingOf(verbose, "driver", "note", "reports this device"), nullptr);
    EXPECT_NE(findingOf(verbose, "state", "note", "keeps the name QOR1"), nullptr);
}

// The names of the models, the terminal names that their bases give and the driver's model
// names, taken from a stranger's files, in the text output: one line per finding still, the
// texts escaped.
TEST(QorcheckDemo, QuotesHostileTextsEscapedOnTheLineOfTheirFinding) {
    const zuqorTest::cDemoWithTexts sandbox(ZUQOR_EXAMPLE_DEMO, ZUQOR_EXAMPLE_MODELS,
                                            zuqorTest::hostileDemoTexts());
    // The first run gives the names, which the runs after it find in the names file.
    examine(sandbox.root());
    const sRun text = runQorcheck(sandbox.root(), {"--verbose"});
    const sRun json = examine(sandbox.root());
    ASSERT_TRUE(json.document.is_object()) << json.text;
    EXPECT_EQ(text.exitStatus, json.exitStatus) << text.text;
    EXPECT_EQ(zuqorTest::lineCount(text.text), json.document["findings"].size() + 1) << text.text;
    EXPECT_EQ(zuqorTest::unsafeIn(text.text), "") << text.text;
    for (const char* model : {"an ESC sequence", "a tab", "DEL", "a carriage return", "a line feed",
                              "invalid UTF-8", "a backslash"}) {
        EXPECT_NE(text.text.find("model " + zuqorTest::hostileText(model).shown), std::string::npos)
            << model << "\n"
            << text.text;
    }
    for (const char* base : {"U+009B in UTF-8", "another C0 control"}) {
        EXPECT_NE(text.text.find("device " + zuqorTest::hostileText(base).shown + "1"),
                  std::string::npos)
            << base << "\n"
            << text.text;
    }
}

TEST(QorcheckMachine, ADirectoryThatIsNoSandboxIsAnError) {
    zuqorTest::cTemporaryDirectory empty;
    const sRun run = examine(empty.path());
    EXPECT_EQ(run.exitStatus, 1);
    const tJson* finding = findingOf(run, "machine", "error", "not a sandbox");
    ASSERT_NE(finding, nullptr) << run.text;
    EXPECT_NE((*finding)["advice"].get<std::string>().find("sandbox"), std::string::npos);
}

TEST(QorcheckMachine, FunctionsOfAnotherDomainAreNamedInANote) {
    const cDemoSandbox sandbox;
    const std::string devices = sandbox.path("sys/bus/pci/devices/");
    ASSERT_EQ(mkdir((devices + "0001:00:00.0").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((devices + "0002:03:00.0").c_str(), 0755), 0);
    const sRun run = examine(sandbox.root());
    const tJson* finding = findingOf(run, "machine", "note", "not examined");
    ASSERT_NE(finding, nullptr) << run.text;
    const std::string message = (*finding)["message"];
    EXPECT_NE(message.find("2 PCI functions"), std::string::npos) << message;
    EXPECT_NE(message.find("0001, 0002"), std::string::npos) << message;
    EXPECT_EQ(run.exitStatus, 0) << allFindings(run);
}

TEST(QorcheckMachine, AMissingPciTreeIsAnError) {
    const cDemoSandbox sandbox;
    ASSERT_EQ(std::system(("rm -rf '" + sandbox.path("sys") + "'").c_str()), 0);
    const sRun run = examine(sandbox.root());
    EXPECT_EQ(run.exitStatus, 1);
    const tJson* finding = findingOf(run, "machine", "error", "sysfs PCI tree is missing");
    ASSERT_NE(finding, nullptr) << run.text;
    EXPECT_EQ(member(*finding, "file"), "sys/bus/pci/devices");
}

// The program copied beside a lib/ of its own, in which the bridge library is missing or is
// another library under its name.
class cLonelyProgram {
public:
    explicit cLonelyProgram(const char* bridgeLibrary) {
        mkdir((mDirectory.path() + "/bin").c_str(), 0755);
        mkdir((mDirectory.path() + "/lib").c_str(), 0755);
        copy(ZUQOR_QORCHECK_PROGRAM, program());
        chmod(program().c_str(), 0755);
        const std::string libraries = ZUQOR_SANDBOX_LIBRARY_DIR;
        copy(libraries + "/libzurelocations.so.0",
             mDirectory.path() + "/lib/libzurelocations.so.0");
        if (bridgeLibrary != nullptr) {
            copy(libraries + "/" + bridgeLibrary, mDirectory.path() + "/lib/libzupcibrd.so.1");
        }
    }
    std::string program() const { return mDirectory.path() + "/bin/qorcheck"; }
    std::string bridgeLibrary() const { return mDirectory.path() + "/lib/libzupcibrd.so.1"; }

private:
    static void copy(const std::string& from, const std::string& to) {
        zuqorTest::writeFile(to, zuqorTest::readFile(from));
    }
    zuqorTest::cTemporaryDirectory mDirectory;
};

TEST(QorcheckBridgeLibrary, SaysWhatTheLoaderSaidOrWhichFunctionsAreMissing) {
    const cDemoSandbox sandbox;
    {
        // Only its own lib/ counts, whatever the loader's search would find.
        const cLonelyProgram lonely(nullptr);
        const sRun run = examine(sandbox.root(), lonely.program());
        EXPECT_EQ(run.exitStatus, 1);
        const tJson* finding = findingOf(run, "bridge-library", "error",
                                         "the bridge library " + lonely.bridgeLibrary() +
                                             " is missing");
        ASSERT_NE(finding, nullptr) << run.text;
        EXPECT_EQ(member(*finding, "file"), lonely.bridgeLibrary());
        // The loader's own words name the library.
        EXPECT_NE((*finding)["message"].get<std::string>().find(lonely.bridgeLibrary() +
                                                                ": cannot open"),
                  std::string::npos)
            << describe(*finding);
        // No finding of any check shows the libraries' internal description.
        for (const tJson& each : run.document["findings"]) {
            EXPECT_EQ(each["message"].get<std::string>().find("zudynlib_debug"), std::string::npos)
                << describe(each);
        }
    }
    {
        // A library that loads but has none of the functions.
        const cLonelyProgram lonely("libzurelocations.so.0");
        const sRun run = examine(sandbox.root(), lonely.program());
        EXPECT_EQ(run.exitStatus, 1);
        const tJson* finding = findingOf(run, "bridge-library", "error", "lacks 18 of its 18");
        ASSERT_NE(finding, nullptr) << run.text;
        EXPECT_NE((*finding)["message"].get<std::string>().find("ZuPciBrd_EepromUpdate"),
                  std::string::npos);
        EXPECT_NE(member(*finding, "file").find("/lib/libzupcibrd.so.1"), std::string::npos);
    }
}

// The machine flavor's program takes the bridge library from the loader's search; its plain
// output names the one it loaded whenever that is not the build's own, in the lib/ beside bin/.
TEST(QorcheckBridgeLibrary, TheMachineProgramNamesALibraryThatIsNotTheBuildsOwn) {
    const std::string own = std::string(ZUQOR_INSTALLED_LIBRARY_DIR) + "/libzupcibrd.so.1";
    const std::string other = std::string(ZUQOR_SANDBOX_LIBRARY_DIR) + "/libzupcibrd.so.1";
    const struct {
        const char* firstOnTheLoadersPath;
        bool named;
    } cases[] = {{ZUQOR_INSTALLED_LIBRARY_DIR, false}, {ZUQOR_SANDBOX_LIBRARY_DIR, true}};
    const zuqorTest::cTemporaryDirectory anywhere;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstOnTheLoadersPath);
        const sRun run = runQorcheck(anywhere.path(),
                                     {std::string("LD_LIBRARY_PATH=") + c.firstOnTheLoadersPath,
                                      ZUQOR_INSTALLED_QORCHECK},
                                     "env");
        const std::string note = "note: [bridge-library] " + other +
                                 ": the loader's search found this bridge library, not this "
                                 "build's own " + own;
        EXPECT_EQ(run.text.find(note) != std::string::npos, c.named) << run.text << run.errors;
        EXPECT_EQ(run.text.find("[bridge-library] " + own), std::string::npos) << run.text;
    }
}

TEST(QorcheckRegistration, EachBrokenRegistrationIsNamedWithItsLine) {
    const std::string pluginLibrary = std::string(ZUQOR_SANDBOX_LIBRARY_DIR) + "/libzuqorpci.so";
    const struct {
        const char* name;
        std::string text;
        const char* severity;
        int line;
        const char* saying;
    } cases[] = {
        {"missing library",
         "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=/nowhere/libgone.so\n", "error", 3,
         "/nowhere/libgone.so: cannot open shared object file"},
        {"library without the plug-in functions",
         "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=" +
             std::string(ZUQOR_SANDBOX_LIBRARY_DIR) + "/libzurelocations.so.0\n",
         "error", 3, "qorPlugin_initialize"},
        {"another version",
         "[Plugin]\nQorPluginInterfaceVersion=2\nQorPluginPath=" + pluginLibrary + "\n", "warning",
         2, "interface version 2"},
        {"version not a number",
         "[Plugin]\nQorPluginInterfaceVersion=one\nQorPluginPath=" + pluginLibrary + "\n", "error",
         2, "cannot be read"},
        {"no path", "[Plugin]\nQorPluginInterfaceVersion=1\n", "error", 0,
         "has no key QorPluginPath"},
        {"relative path with a slash",
         "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=plugins/libvendor.so\n", "error", 3,
         "plugins/libvendor.so is relative and holds a slash"},
        {"relative path with a slash, the key first",
         "[Plugin]\nQorPluginPath=./usr/lib/x/evil.bin\nQorPluginInterfaceVersion=1\n", "error", 2,
         "a relative plug-in path with a slash is refused (kQorManErrRelativePluginPath)"},
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.name);
        const cDemoSandbox sandbox;
        sandbox.write("usr/lib/x86_64-linux-gnu/zuqormanager/registration/zuqorpci.ini",
                      broken.text);
        const sRun run = examine(sandbox.root());
        const tJson* finding = findingOf(run, "registration", broken.severity, broken.saying);
        ASSERT_NE(finding, nullptr) << allFindings(run);
        EXPECT_EQ(member(*finding, "file"), sandbox.registration());
        EXPECT_EQ(member(*finding, "line"), broken.line == 0 ? "" : std::to_string(broken.line));
        // Without the PCI plug-in no registration is in use: always an error somewhere.
        EXPECT_EQ(run.exitStatus, 1);
    }
}

// A plug-in library inside the sandbox was put there by whoever made it: a warning on the line of
// the key, and qorcheck loads none of it. The library is the test plug-in, whose constructor
// leaves vendor.log in the working directory (the sandbox's root) when it is loaded.
TEST(QorcheckRegistration, ALibraryInsideTheSandboxIsNamedAndNotLoaded) {
    const zuqorTest::cTemporaryDirectory outside;
    const struct {
        const char* name;
        bool throughLink;  // registered by a link outside the sandbox that leads inside
    } cases[] = {{"inside", false}, {"a link from outside", true}};
    for (const auto& registered : cases) {
        SCOPED_TRACE(registered.name);
        const cDemoSandbox sandbox;
        const std::string library = sandbox.path("usr/lib/vendor/libvendor.so");
        zuqorTest::writeFile(library, zuqorTest::readFile(ZUQOR_TEST_PLUGIN));
        std::string path = library;
        if (registered.throughLink) {
            path = outside.path() + "/libvendor.so";
            std::remove(path.c_str());
            ASSERT_EQ(symlink(library.c_str(), path.c_str()), 0);
        }
        const std::string file = "usr/lib/x86_64-linux-gnu/zuqormanager/registration/vendor.ini";
        sandbox.write(file, "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=" + path + "\n");

        const sRun run = examine(sandbox.root());
        const tJson* finding =
            findingOf(run, "registration", "warning", "lies inside this sandbox");
        ASSERT_NE(finding, nullptr) << allFindings(run);
        EXPECT_EQ(member(*finding, "file"), sandbox.path(file));
        EXPECT_EQ(member(*finding, "line"), "3");
        EXPECT_NE((*finding)["message"].get<std::string>().find(path), std::string::npos);
        EXPECT_NE((*finding)["message"].get<std::string>().find("did not load it"),
                  std::string::npos);
        EXPECT_NE((*finding)["advice"].get<std::string>().find("remove this registration"),
                  std::string::npos);
        EXPECT_NE(access(sandbox.path("vendor.log").c_str(), F_OK), 0) << "the library was loaded";
        // The build's own plug-in is taken as ever; a warning is no error.
        EXPECT_NE(findingOf(run, "registration", "note", "binds all five"), nullptr);
        EXPECT_EQ(run.exitStatus, 0) << allFindings(run);
    }
}

TEST(QorcheckRegistration, AMissingDirectorySaysWhereItLookedAndWhatToDo) {
    const cDemoSandbox sandbox;
    sandbox.remove("usr/lib/x86_64-linux-gnu/zuqormanager/registration/zuqorpci.ini");
    sandbox.remove("usr/lib/x86_64-linux-gnu/zuqormanager/registration");
    const sRun run = examine(sandbox.root());
    EXPECT_EQ(run.exitStatus, 1);
    const tJson* finding = findingOf(run, "registration", "error", "directory is missing");
    ASSERT_NE(finding, nullptr) << run.text;
    EXPECT_EQ(member(*finding, "file"),
              sandbox.path("usr/lib/x86_64-linux-gnu/zuqormanager/registration"));
}

// Holds the writers' lock in a child process until the object goes.
class cLockHolder {
public:
    explicit cLockHolder(const std::string& lockFile) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        mChild = fork();
        if (mChild == 0) {
            const int descriptor = open(lockFile.c_str(), O_RDWR);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const bool held = descriptor >= 0 && fcntl(descriptor, F_SETLK, &lock) == 0;
            const char answer = held ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char answer = 'n';
        EXPECT_EQ(read(ready[0], &answer, 1), 1);
        close(ready[0]);
        EXPECT_EQ(answer, 'y');
    }
    ~cLockHolder() {
        kill(mChild, SIGTERM);
        waitpid(mChild, nullptr, 0);
    }
    pid_t pid() const { return mChild; }

private:
    pid_t mChild = -1;
};

TEST(QorcheckState, NamesTheProcessThatHoldsTheLock) {
    const cDemoSandbox sandbox;
    // A first run makes the state files.
    ASSERT_EQ(runQorcheck(sandbox.root(), {}).exitStatus, 0);
    const cLockHolder holder(sandbox.stateDirectory() + "zuqorpci.loc");
    const sRun run = examine(sandbox.root());
    const tJson* finding = findingOf(run, "state", "warning", "held by process");
    ASSERT_NE(finding, nullptr) << run.text;
    EXPECT_NE((*finding)["message"].get<std::string>().find(std::to_string(holder.pid())),
              std::string::npos);
    EXPECT_EQ(member(*finding, "file"), sandbox.stateDirectory() + "zuqorpci.loc");
    // The wait of the manager's session for the lock is told as it begins.
    EXPECT_NE(
        run.errors.find("locked by process " + std::to_string(holder.pid()) + "; the manager"),
        std::string::npos)
        << run.errors;
}

TEST(QorcheckState, TheNamesFileItsBrokenFormsAndItsAbsentPositions) {
    const std::string names = "var/lib/zuqormanager/zuqorpci.ini";
    {
        const cDemoSandbox sandbox;
        sandbox.write(names, std::string("\xFF\xFE[", 3));
        const sRun run = examine(sandbox.root());
        EXPECT_EQ(run.exitStatus, 1);
        const tJson* finding = findingOf(run, "state", "error", "UTF-16 byte order mark");
        ASSERT_NE(finding, nullptr) << run.text;
    }
    {
        // An unplugged device's position, and one name kept for two positions.
        const cDemoSandbox sandbox;
        sandbox.write(names,
                      "[MR00:00,38]\nModel=\"QOR Host Card X1\"\nTerminalName=\"QOR7\"\n"
                      "[MR00:00,40]\nModel=\"QOR Host Card X1\"\nTerminalName=\"QOR7\"\n");
        const sRun run = examine(sandbox.root());
        const tJson* absent = findingOf(run, "state", "note", "no bridge of this machine");
        ASSERT_NE(absent, nullptr) << run.text;
        EXPECT_EQ(member(*absent, "line"), "1");
        EXPECT_EQ(member(*absent, "device"), "QOR7");
        const tJson* shared = findingOf(run, "state", "warning", "both keep the name QOR7");
        ASSERT_NE(shared, nullptr) << run.text;
        EXPECT_EQ(member(*shared, "line"), "4");
    }
}

TEST(QorcheckDriver, EachDeviceLeftOutIsNamedWithTheReason) {
    const cDemoSandbox sandbox;
    // capture0 without a model name, capture1 with category 0, chassis0 with the terminal name
    // that the PCI plug-in gives the first host card.
    sandbox.remove(std::string(kDriver) + "capture0/deviceProperties/modelName");
    sandbox.write(std::string(kDriver) + "capture1/deviceProperties/qorDeviceCategory",
                  std::string(4, '\0'));
    sandbox.write(std::string(kDriver) + "chassis0/deviceProperties/qorTerminalDeviceName",
                  std::string("QOR1\0", 5));
    const sRun run = examine(sandbox.root());
    EXPECT_EQ(run.exitStatus, 1);

    const tJson* noModel = findingOf(run, "driver", "error", "deviceProperties/modelName");
    ASSERT_NE(noModel, nullptr) << allFindings(run);
    EXPECT_EQ(member(*noModel, "file"), std::string(kDriver) + "capture0");

    const tJson* category = findingOf(run, "driver", "error", "qorDeviceCategory is 0");
    ASSERT_NE(category, nullptr) << allFindings(run);
    EXPECT_EQ(member(*category, "address"), "0000:12:00.0");
    EXPECT_EQ(member(*category, "file"), std::string(kDriver) + "capture1");

    const tJson* shared = findingOf(run, "driver", "error", "terminal name QOR1");
    ASSERT_NE(shared, nullptr) << allFindings(run);
    EXPECT_EQ(member(*shared, "device"), "QOR1");
    EXPECT_EQ(member(*shared, "address"), "0000:06:00.1");
    EXPECT_NE((*shared)["message"].get<std::string>().find("0000:01:00.0"), std::string::npos)
        << describe(*shared);
}

// A text of the driver longer than the built-in plug-in's buffer is left out without a word: a
// port so cut off takes the device behind it out of its chain (chassis1, behind chassis0's port
// Out, shows as a top device without a name). qorcheck names the port, the device and the file.
TEST(QorcheckDriver, ATextLongerThanTheBufferIsNamedWithItsPortDeviceAndFile) {
    const struct {
        const char* file;  // below the driver's tree
        std::size_t size;
        const char* severity;
        const char* address;
        const char* saying;
    } cases[] = {
        {"chassis0/deviceProperties/qorDsPortVisibleName0", 100000, "error", "0000:06:00.1",
         "drops port 0 of this device"},
        {"chassis0/deviceProperties/qorDsPortMap0", 257, "error", "0000:06:00.1",
         "drops port 0 of this device"},
        {"chassis1/deviceProperties/qorTerminalDeviceName", 300, "warning", "0000:08:00.1",
         "without its terminal name"},
        {"chassis1/deviceProperties/qorUpstreamMap", 4097, "warning", "0000:08:00.1",
         "without its upstream map"},
    };
    for (const auto& longText : cases) {
        SCOPED_TRACE(longText.file);
        const cDemoSandbox sandbox;
        sandbox.write(std::string(kDriver) + longText.file, std::string(longText.size, 'x'));
        const sRun run = examine(sandbox.root());
        const tJson* finding = findingOf(run, "driver", longText.severity, longText.saying);
        ASSERT_NE(finding, nullptr) << allFindings(run);
        EXPECT_EQ(member(*finding, "file"), std::string(kDriver) + longText.file);
        EXPECT_EQ(member(*finding, "address"), longText.address);
        EXPECT_EQ(member(*finding, "model"), "QOR Expansion Chassis C1");
        const std::string message = (*finding)["message"];
        const std::string property = longText.file + std::string(longText.file).rfind('/') + 1;
        EXPECT_NE(message.find(property + " is longer than the 256 bytes"), std::string::npos)
            << message;
    }
}

TEST(QorcheckCommandLine, ABadCommandLineExitsWithTwo) {
    zuqorTest::cTemporaryDirectory directory;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--bogus"}, {"--models"}, {"--models", ""}, {"extra"}}) {
        EXPECT_EQ(runQorcheck(directory.path(), arguments).exitStatus, 2) << arguments[0];
    }
    EXPECT_EQ(runQorcheck(directory.path(), {"--help"}).exitStatus, 0);
    const sRun version = runQorcheck(directory.path(), {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.text.rfind("qorcheck ", 0), 0u) << version.text;
}

}  // namespace
