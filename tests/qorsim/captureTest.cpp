// qorsim capture: a machine copied into a sandbox reads the same, for lspci, our bridge library
// and the sandbox manager, and nothing outside the machine's root or beyond its files is copied.
#include "../support/fileTree.h"
#include "../support/qorsimSandbox.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using zuqorTest::cQorsimSandbox;
using zuqorTest::cTemporaryDirectory;
using zuqorTest::readFile;
using zuqorTest::runProgram;
using zuqorTest::runQorsim;
using zuqorTest::sProgramResult;
using zuqorTest::writeFile;

namespace {

namespace fs = std::filesystem;

// The path has no leading slash because it serves in three ways: joined to a root with "/", as a
// key of the map that fileTree returns, and as it stands in the messages of qorsim.
const std::string kRegistrations = "usr/lib/x86_64-linux-gnu/zuqormanager/registration";
// A sibling of the registration directory and not a directory inside it, so what is kept here does
// not lie among the registrations themselves.
const std::string kSetAside = kRegistrations + ".captured";
// Ends right after the equals sign: a caller appends the plug-in path and its own line end, which
// lets a test choose "\n" or "\r\n".
const std::string kBuildRegistration = "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=";

// What capture says of a registration of the machine at `root` that it kept as data.
std::string setAsideLine(const std::string& root, const std::string& name) {
    // The final newline belongs to the line, so tests can join the lines of several registrations
    // and compare the result with the whole of stderr.
    return "qorsim: " + root + ": set aside " + kRegistrations + "/" + name + ", kept as data at " +
           kSetAside + "/" + name + "\n";
}

using zuqorTest::entryExists;
using zuqorTest::fileTree;

// `options` reaches lspci as one argument: "-tvnn" works as bundled flags, but two options with a
// space between them would not be split. The sysfs.path parameter makes lspci read the tree below
// `pciRoot` instead of the machine's own.
sProgramResult lspci(const std::string& pciRoot, const std::string& options,
                     const std::string& scratch) {
    return runProgram({"lspci", "-A", "linux-sysfs", "-O", "sysfs.path=" + pciRoot, options},
                      scratch);
}

// The devices that the sandbox manager library reports when loaded inside `root`, one line each.
// A child process loads it, so that each sandbox gets a library that has read only that one.
std::string reportInside(const std::string& root) {
    // The working directory belongs to the whole process, so this function must run in a child:
    // called directly, it would move the test program too. It has to come before the library is
    // loaded and initialized, for the library to be loaded inside `root`.
    if (chdir(root.c_str()) != 0) return "cannot enter " + root;
    // RTLD_NOW resolves every symbol here, so a library with an unresolved function fails at this
    // line with a message and not in the middle of a later call.
    void* library = dlopen(ZUQOR_SANDBOX_MANAGER, RTLD_NOW | RTLD_LOCAL);
    // Failures travel as the report's text, here and below, because the caller gets nothing else
    // back from the child; the text then shows up in the failed assertion.
    if (library == nullptr) return dlerror();
    // decltype does not evaluate its operand, so the header's declarations give the exact pointer
    // types without the test having to link against the manager library.
    const auto initialize =
        reinterpret_cast<decltype(&qorManager_initialize)>(dlsym(library, "qorManager_initialize"));
    const auto handles = reinterpret_cast<decltype(&qorManager_getDeviceHandles)>(
        dlsym(library, "qorManager_getDeviceHandles"));
    const auto text = reinterpret_cast<decltype(&qorManager_getDeviceAttributeUTF8)>(
        dlsym(library, "qorManager_getDeviceAttributeUTF8"));
    if (initialize == nullptr || handles == nullptr || text == nullptr) return "missing functions";
    std::int32_t session = 0;
    if (const std::int32_t status = initialize(kQorManInitDefault, &session))
        return "initialize: " + std::to_string(status);
    std::size_t count = 0;
    // This call passes no array and serves only to learn the count. Its status is not looked at:
    // `count` starts at 0, and if it stays there the function ends with "no devices" below.
    handles(session, nullptr, &count);
    std::vector<std::int32_t> all(count);
    if (count == 0 || handles(session, all.data(), &count) != 0) return "no devices";
    std::string report;
    // The handle numbers and their order are part of the report, so two reports are equal only if
    // both sandboxes number and list their devices alike.
    for (std::int32_t handle : all) {
        report += std::to_string(handle);
        const std::pair<const char*, std::uint32_t> attributes[] = {
            {"name", kQorManAttrDeviceName},
            {"terminal", kQorManAttrTerminalDeviceName},
            {"model", kQorManAttrModelName},
            {"upstream", kQorManAttrUpstreamPortSlotPath},
        };
        for (const auto& [label, attribute] : attributes) {
            // Cleared for each attribute, so that no text of the previous attribute can remain in
            // the buffer.
            char value[kQorManTextBufferSize] = "";
            // An attribute that fails puts its status number where the value would stand. The
            // report goes on, and a sandbox that fails differently from the other still compares
            // as different.
            const std::int32_t status = text(session, handle, attribute, value);
            report +=
                std::string(" ") + label + "=" + (status == 0 ? value : std::to_string(status));
        }
        report += "\n";
    }
    return report;
}

// Runs reportInside in a forked child and collects its text through a pipe until the child closes
// its end. Each call thus starts from a process in which that library has not been loaded by an
// earlier call.
std::string managerReport(const std::string& root) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        // The child only writes. Were its copy of the read end left open, the pipe would still
        // count as having a reader after the parent had gone, and a write to a full pipe could
        // wait for good.
        close(pipeEnds[0]);
        const std::string report = reportInside(root);
        std::size_t written = 0;
        // write may take fewer bytes than it was offered, so the loop continues from the first
        // byte not yet written.
        while (written < report.size()) {
            const ssize_t done =
                write(pipeEnds[1], report.data() + written, report.size() - written);
            if (done <= 0) break;
            written += static_cast<std::size_t>(done);
        }
        // _exit skips the exit handlers and does not flush the stdio buffers copied by fork; with
        // exit, output that the test program had buffered could be printed a second time.
        _exit(0);
    }
    // Must happen before the read loop: while the parent holds a write end itself, read never
    // reports the end of the data and the loop would hang.
    close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    // A result of 0 means that all write ends are closed. A read interrupted by a signal is
    // repeated, and any other error ends the loop with what has arrived so far.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after reading. In the other order a report larger than the pipe's buffer would
    // block the child in write while the parent waits for it to exit. This call also reaps the
    // child, so no zombie is left.
    waitpid(child, &status, 0);
    return report;
}

// ---------------------------------------------------------------------------------------------
// A sandbox captured and replayed

// The example machine with the shipped models, a names file that gives the host card a name of
// its own, and the PCI plug-in of this build registered.
class CaptureReplay : public ::testing::Test {
protected:
    // Builds the sandbox and captures it once for each test. A fatal failure here keeps the test
    // body from running, so the tests can rely on a finished capture in mCapture.
    void SetUp() override {
        std::string topology = readFile(ZUQOR_EXAMPLE_TOPOLOGIES "/hostCardAndSwitchBox.json");
        ASSERT_NE(topology.rfind('}'), std::string::npos);
        // Splices a member into the JSON as text: the last brace is cut off, and the added text
        // ends in two, one for "state" and one for the whole object. So {"pci": []} becomes
        // {"pci": [], "state": {...}}. The leading comma requires that the example has at least
        // one member. In the raw string, \n and \" are escapes for the JSON parser, not for C++.
        topology = topology.substr(0, topology.rfind('}')) +
                   R"(, "state": {"zuqorpci.ini":
                       "[MR00:00,08]\nModel = \"QOR Host Card X1\"\nTerminalName = \"QOR7\"\n"}})";
        mSandbox = std::make_unique<cQorsimSandbox>(
            topology, std::vector<std::string>{"--models", ZUQOR_EXAMPLE_MODELS});
        mCapture = mSandbox->directory() + "/capture";
        const sProgramResult result =
            runQorsim({"capture", mCapture, "--root", mSandbox->root()}, mSandbox->directory());
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, "");
        // Compares all of stderr, so a file that was cut or left out, which qorsim would report
        // here, fails the setup as well.
        EXPECT_EQ(result.err, setAsideLine(mSandbox->root(), "zuqorpci.ini"));
    }

    // A pointer because the sandbox can be built only once SetUp has put its topology together; it
    // lives until the fixture is destroyed, after the test body.
    std::unique_ptr<cQorsimSandbox> mSandbox;
    std::string mCapture;
};

TEST_F(CaptureReplay, EveryFileLinkAndDirectoryIsTheSame) {
    // The sandbox holds only what the libraries and lspci read, and its registration names this
    // build's sandbox plug-in already, which the capture registers too; the sandbox's own
    // registration is kept beside it as data.
    auto expected = fileTree(mSandbox->root());
    // These two checks also protect the lines below: operator[] on a missing key would quietly
    // insert an empty entry and so change what is expected.
    ASSERT_TRUE(expected.count(kRegistrations + "/zuqorpci.ini"));
    ASSERT_TRUE(expected.count("var/lib/zuqormanager/zuqorpci.ini"));
    // In a file tree, "/" as the entry stands for a directory and "= " followed by the content for
    // a file.
    expected[kSetAside] = "/";
    expected[kSetAside + "/zuqorpci.ini"] = expected[kRegistrations + "/zuqorpci.ini"];
    EXPECT_EQ(fileTree(mCapture), expected);
}

TEST_F(CaptureReplay, LspciDrawsTheSameTree) {
    const std::string scratch = mSandbox->directory();
    const sProgramResult original = lspci(mSandbox->root() + "/sys/bus/pci", "-tvnn", scratch);
    ASSERT_EQ(original.exitStatus, 0) << "lspci (of pciutils) is needed: " << original.err;
    // Without this, two empty drawings would count as the same tree; the identifier proves that
    // lspci found devices in the original sandbox.
    ASSERT_NE(original.out.find("1e5a:0f00"), std::string::npos) << original.out;
    const sProgramResult captured = lspci(mCapture + "/sys/bus/pci", "-tvnn", scratch);
    EXPECT_EQ(captured.exitStatus, 0) << captured.err;
    EXPECT_EQ(captured.out, original.out);
}

TEST_F(CaptureReplay, TheManagerReportsTheSameDevicesAndNames) {
    const std::string original = managerReport(mSandbox->root());
    // The host card bears the name of the names file, so that file took part.
    ASSERT_NE(original.find("name=QOR7 terminal=QOR7 model=QOR Host Card X1"), std::string::npos)
        << original;
    EXPECT_EQ(managerReport(mCapture), original);
}

// ---------------------------------------------------------------------------------------------
// Registration files

// A machine's registrations name libraries of its choice, which the sandbox would load as
// whoever lists it: all of them are kept as data, as they stand, and the sandbox registers only
// the sandbox PCI plug-in.
TEST(QorsimCaptureRegistrations, AreKeptAsDataAndOnlyThePciPluginIsRegistered) {
    // The map sorts by name (other, relative, zuqorpci), which is the order in which the messages
    // are expected below. The "\r\n" of relative.ini shows that content is kept byte for byte,
    // line ends included.
    const std::map<std::string, std::string> registrations = {
        {"zuqorpci.ini", kBuildRegistration + "/usr/lib/x86_64-linux-gnu/libzuqorpci.so.15\n"},
        {"other.ini", kBuildRegistration + "/opt/vendor/libqorother.so\n"},
        {"relative.ini", kBuildRegistration + "./usr/lib/evil.so\r\n"},
    };
    nlohmann::json described = nlohmann::json::object();
    for (const auto& [name, content] : registrations) described[name] = content;
    // What the manager's "*.ini" pattern does not match is no registration, and not copied.
    described["notes.txt"] = "[Plugin]\n";
    // A leading dot is not matched by a wildcard in the usual file patterns, so this name falls
    // outside "*.ini" in spite of its ending.
    described[".hidden.ini"] = kBuildRegistration + "/usr/lib/libzuqorpci.so\n";
    // nlohmann::json turns this list into an object because each element is a pair that begins
    // with a string.
    const nlohmann::json topology = {{"pci", nlohmann::json::array()},
                                     {"registrations", described}};
    cQorsimSandbox sandbox(topology.dump());

    const std::string sandboxPlugin = "/opt/sandbox/lib/libzuqorpci.so";
    // Found from the place of the qorsim program: for /b/bin/qorsim the path
    // /b/bin/../sandbox/lib/libzuqorpci.so becomes /b/sandbox/lib/libzuqorpci.so. It has to be
    // normalized because it is compared as text with the path that the capture writes.
    const std::string ownPlugin =
        (fs::path(ZUQOR_QORSIM).parent_path() / ".." / "sandbox" / "lib" / "libzuqorpci.so")
            .lexically_normal()
            .string();
    // With --pci-plugin, and without: the sandbox plug-in of qorsim's own build.
    for (const std::string& plugin : {sandboxPlugin, ownPlugin}) {
        // Each round needs a directory of its own, since capture refuses one that already holds
        // files.
        const std::string capture =
            sandbox.directory() + (plugin == sandboxPlugin ? "/given" : "/ownBuild");
        std::vector<std::string> arguments{"capture", capture, "--root", sandbox.root()};
        if (plugin == sandboxPlugin) arguments.insert(arguments.end(), {"--pci-plugin", plugin});
        const sProgramResult result = runQorsim(arguments, sandbox.directory());
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::string said;
        // The registration written by the capture has the same file name as one of the machine's.
        // Under that name the registration directory holds only the new content, while the
        // machine's content is found in the directory beside it.
        std::map<std::string, std::string> expected = {
            {kRegistrations, "/"},
            {kRegistrations + "/zuqorpci.ini", "= " + kBuildRegistration + plugin + "\n"},
            {kSetAside, "/"}};
        for (const auto& [name, content] : registrations) {
            said += setAsideLine(sandbox.root(), name);
            expected[kSetAside + "/" + name] = "= " + content;
        }
        // In name order, as the capture lists the directory.
        EXPECT_EQ(result.err, said);
        std::map<std::string, std::string> written;
        // rfind with position 0 tests for a prefix. All that lies below zuqormanager is kept for
        // the comparison, so a copied notes.txt or .hidden.ini would appear as a surplus key and
        // fail it.
        for (const auto& [name, entry] : fileTree(capture))
            if (name.rfind("usr/lib/x86_64-linux-gnu/zuqormanager/", 0) == 0) written[name] = entry;
        EXPECT_EQ(written, expected) << plugin;
    }
}

// ---------------------------------------------------------------------------------------------
// This machine

TEST(QorsimCaptureMachine, LspciDrawsTheSameTreeOnTheCaptureAsOnThisMachine) {
    if (!entryExists("/sys/bus/pci/devices")) GTEST_SKIP() << "this machine has no sysfs PCI tree";
    cTemporaryDirectory scratch;
    const std::string capture = scratch.path() + "/capture";
    // Without --root the capture reads the running machine.
    const sProgramResult result = runQorsim({"capture", capture}, scratch.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // At most the one line about files that could not be read, besides those of registrations
    // kept as data.
    std::size_t lines = 0;
    std::istringstream said(result.err);
    // Lines about registrations depend on what is installed here and are passed over; every other
    // line counts, whatever it says.
    for (std::string line; std::getline(said, line);)
        if (line.find(": set aside " + kRegistrations + "/") == std::string::npos) ++lines;
    EXPECT_LE(lines, 1u) << result.err;
    // Expected without a condition, so the capture must contain this directory whether or not the
    // machine has one.
    EXPECT_TRUE(entryExists(capture + "/var/lib/zuqormanager"));

    // -n keeps identifiers as numbers, so the comparison does not depend on a database of device
    // names.
    for (const char* options : {"-tn", "-n"}) {
        const sProgramResult machine = lspci("/sys/bus/pci", options, scratch.path());
        ASSERT_EQ(machine.exitStatus, 0) << "lspci (of pciutils) is needed: " << machine.err;
        const sProgramResult captured = lspci(capture + "/sys/bus/pci", options, scratch.path());
        EXPECT_EQ(captured.exitStatus, 0) << captured.err;
        EXPECT_EQ(captured.out, machine.out) << options;
    }
}

// ---------------------------------------------------------------------------------------------
// Refusals

TEST(QorsimCaptureCommandLine, RefusesWithoutWritingAnything) {
    cQorsimSandbox sandbox(R"({"pci": [{"slot": "00.0", "vendor": 1, "device": 2}]})");
    const std::string scratch = sandbox.directory();
    const std::string target = scratch + "/target";
    const std::string full = scratch + "/full";
    const std::string empty = scratch + "/empty";
    writeFile(full + "/earlier", "x");
    fs::create_directories(empty);
    const std::string& root = sandbox.root();
    struct sCase {
        const char* what;
        std::vector<std::string> arguments;
        int exitStatus;
        const char* message;
    };
    // Status 2 goes with a command line that is wrong in itself, status 1 with directories whose
    // content or absence prevents the capture.
    const sCase cases[] = {
        // As for build: qorsim never removes a file, so it fills only a new or empty directory.
        {"a non-empty directory", {"capture", full, "--root", root}, 1, "not empty"},
        {"no directory", {"capture", "--root", root}, 2, "one sandbox directory"},
        {"two directories", {"capture", target, target + "2", "--root", root}, 2, "one sandbox"},
        {"an unknown option", {"capture", target, "--roots", root}, 2, "--roots"},
        {"--root without a value", {"capture", target, "--root"}, 2, "--root needs"},
        {"an empty --pci-plugin",
         {"capture", target, "--pci-plugin=", "--root", root},
         2,
         "--pci-plugin needs"},
        {"a root without a PCI tree or device tree",
         {"capture", target, "--root", empty},
         1,
         "nothing to capture"},
        {"a root that does not exist",
         {"capture", target, "--root", scratch + "/none"},
         1,
         "nothing to capture"},
    };
    for (const sCase& c : cases) {
        const sProgramResult result = runQorsim(c.arguments, scratch);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_FALSE(entryExists(target)) << c.what;
        EXPECT_FALSE(entryExists(target + "2")) << c.what;
        // Compares the whole tree, so it would notice a file added beside the earlier one as well
        // as a change to it.
        EXPECT_EQ(fileTree(full), (std::map<std::string, std::string>{{"earlier", "= x"}})) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// What is not copied

TEST(QorsimCapture, LinksOutOfTheRootAreNotFollowedAndLinksInsideAre) {
    cQorsimSandbox sandbox(R"({
        "pci": [{"slot": "00.0", "vendor": 1, "device": 2}],
        "devices": [{"name": "card0", "deviceProperties": {"modelName": "Inside"},
                     "busProperties": {}}],
        "registrations": {"own.ini": "[Plugin]\nQorPluginPath=/opt/libqorown.so\n"}})");
    const std::string root = sandbox.root();
    // A machine beside the root, whose every file says so.
    const std::string outside = sandbox.directory() + "/outside";
    for (const char* file : {"function/vendor", "function/device", "function/config",
                             "card/deviceProperties/modelName", "outside.ini"})
        writeFile(outside + "/" + file, "OUTSIDE");
    const std::string devices = root + "/sys/bus/pci/devices";
    const std::string function = root + "/sys/devices/pci0000:00/0000:00:00.0";
    // Leaves the root in each way a link can: by an absolute path, by a relative path that climbs
    // out, as a directory and as a single file. The relative target is computed from `devices`,
    // because a relative link is resolved from the directory that holds it.
    const struct {
        std::string link;
        std::string target;
    } links[] = {
        {devices + "/0000:00:1f.0", outside + "/function"},
        {devices + "/0000:00:1e.0",
         fs::path(outside + "/function").lexically_relative(devices).string()},
        {function + "/device.link", outside + "/function/device"},
        {root + "/proc/driver/zu/card1", outside + "/card"},
        {root + "/" + kRegistrations + "/outside.ini", outside + "/outside.ini"},
        // Inside the root: followed, and copied as a directory of its own.
        {root + "/proc/driver/zu/card2", "card0"},
    };
    fs::remove(function + "/device");
    for (const auto& link : links) fs::create_symlink(link.target, link.link);
    // rename moves the link itself and not the file it points to, so the function's "device" is
    // now a link out of the root, in place of the regular file removed above.
    fs::rename(function + "/device.link", function + "/device");

    const std::string capture = sandbox.directory() + "/capture";
    const sProgramResult result =
        runQorsim({"capture", capture, "--root", root}, sandbox.directory());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Only own.ini is mentioned: the links out of the root are passed over without a message, and
    // outside.ini is neither registered nor set aside.
    EXPECT_EQ(result.err, setAsideLine(root, "own.ini"));

    const auto captured = fileTree(capture);
    // Searches the content of the whole capture, so it also finds a copy that ended up under an
    // unexpected name. The directory's own name is in lower case and does not match.
    for (const auto& [name, entry] : captured)
        EXPECT_EQ(entry.find("OUTSIDE"), std::string::npos) << name;
    const std::string copy = capture + "/sys/devices/pci0000:00/0000:00:00.0";
    for (const std::string& absent :
         {capture + "/sys/bus/pci/devices/0000:00:1f.0",
          capture + "/sys/bus/pci/devices/0000:00:1e.0", copy + "/device",
          capture + "/proc/driver/zu/card1", capture + "/" + kRegistrations + "/outside.ini",
          capture + "/" + kSetAside + "/outside.ini"})
        EXPECT_FALSE(entryExists(absent)) << absent;
    EXPECT_EQ(readFile(copy + "/vendor"), "0x0001\n");
    // Length 7 takes in the zero byte that ends the literal: six letters and the NUL, which the
    // file of the sandbox holds too.
    EXPECT_EQ(readFile(capture + "/proc/driver/zu/card2/deviceProperties/modelName"),
              std::string("Inside", 7));
    EXPECT_EQ(readFile(capture + "/" + kSetAside + "/own.ini"),
              "[Plugin]\nQorPluginPath=/opt/libqorown.so\n");
}

TEST(QorsimCapture, FilesCutOrLeftOutAreNamedAndThoseThatCannotBeReadCounted) {
    cQorsimSandbox sandbox(R"({"pci": [{"slot": "00.0", "vendor": 1, "device": 2},
                                       {"slot": "01.0", "vendor": 1, "device": 3}]})");
    // Messages about a single file name its resolved path, hence canonical; the closing line with
    // the count uses the root as it was given.
    const std::string functions =
        fs::canonical(sandbox.root()).string() + "/sys/devices/pci0000:00/";
    // A pipe would block a reader that opens it, a directory cannot be read as a file, a link
    // to itself cannot be resolved; 3 GiB of sparse config space would fill the memory.
    fs::remove(functions + "0000:00:00.0/class");
    ASSERT_EQ(mkfifo((functions + "0000:00:00.0/class").c_str(), 0644), 0);
    const std::string config = readFile(functions + "0000:00:00.0/config");
    // Fixes the number on which the expected padding below rests, and shows that `config` was read
    // before the file is enlarged.
    ASSERT_EQ(config.size(), 64u);
    // The cast comes first because 3 << 30 does not fit a 32-bit int. Enlarging keeps the first 64
    // bytes and makes the rest read as zeros.
    fs::resize_file(functions + "0000:00:00.0/config", std::uintmax_t(3) << 30);
    fs::remove(functions + "0000:00:01.0/config");
    fs::create_directories(functions + "0000:00:01.0/config");
    fs::remove(functions + "0000:00:01.0/vendor");
    fs::create_symlink("vendor", functions + "0000:00:01.0/vendor");

    const std::string capture = sandbox.directory() + "/capture";
    const sProgramResult result =
        runQorsim({"capture", capture, "--root", sandbox.root()}, sandbox.directory());
    // Files that are cut or left out do not make the capture fail; they are only reported.
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The link to itself is the one file counted in the last line, without its name; the other
    // three problems are named one by one.
    EXPECT_EQ(result.err,
              "qorsim: left out " + functions + "0000:00:00.0/class: a FIFO, not a regular file\n" +
                  "qorsim: cut " + functions +
                  "0000:00:00.0/config to its first 4096 bytes: it holds more than a capture "
                  "takes of such a file\n" +
                  "qorsim: left out " + functions +
                  "0000:00:01.0/config: a directory, not a regular file\n" +
                  "qorsim: left out 1 file of " + sandbox.root() + " that could not be read\n");
    const std::string copies = capture + "/sys/devices/pci0000:00/";
    EXPECT_FALSE(entryExists(copies + "0000:00:00.0/class"));
    EXPECT_FALSE(entryExists(copies + "0000:00:01.0/config"));
    EXPECT_FALSE(entryExists(copies + "0000:00:01.0/vendor"));
    // The cut copy holds the 64 original bytes and 4032 zeros from the enlarged part, 4096 bytes
    // together.
    EXPECT_EQ(readFile(copies + "0000:00:00.0/config"), config + std::string(4096 - 64, '\0'));
    EXPECT_EQ(readFile(copies + "0000:00:00.0/device"), "0x0002\n");
    EXPECT_EQ(readFile(copies + "0000:00:01.0/device"), "0x0003\n");
}

}  // namespace
