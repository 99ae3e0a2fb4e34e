// qorcapture and its replay: the archive holds the machine's files as they stand, qorsim import
// and replayCapture() turn it into a sandbox that the sandbox qorls lists as it listed the
// machine, and an archive whose entries lead out of the sandbox writes nothing at all.
#include "../support/fileTree.h"
#include "../support/qorsimSandbox.h"
#include "../support/workingDirectory.h"

#include "captureArchive.h"
#include "gzipProgram.h"
#include "replayCapture.h"
#include "sandboxWriter.h"
#include "tarFormat.h"
#include "tarWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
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

const std::string kRegistrations = "usr/lib/x86_64-linux-gnu/zuqormanager/registration";
const std::string kSetAside = kRegistrations + ".captured";
const std::string kRegistration = kRegistrations + "/zuqorpci.ini";
// As an install writes it: a plug-in that no sandbox can load.
const std::string kInstalledRegistration =
    "[Plugin]\nQorPluginInterfaceVersion=1\n"
    "QorPluginPath=/usr/lib/x86_64-linux-gnu/zuqormanager/plugins/libzuqorpci.so.15\n";

using zuqorTest::entryExists;
using zuqorTest::fileTree;

// The sandbox qorls's JSON document of the sandbox `root` (or, with `options`, of what they say);
// `mark` names the file that the library of ZUQOR_MARK_LIBRARY marks when it is loaded.
nlohmann::json qorlsJson(const std::string& root, const std::vector<std::string>& options = {},
                         const std::string& mark = "") {
    const cTemporaryDirectory scratch;
    const zuqorTest::cWorkingDirectory inside(root);
    std::vector<std::string> argv{"env", "ZUQOR_TEST_MARK=" + mark, ZUQOR_SANDBOX_QORLS, "--json"};
    argv.insert(argv.end(), options.begin(), options.end());
    const sProgramResult result = runProgram(argv, scratch.path());
    if (result.exitStatus != 0) throw std::runtime_error("qorls failed: " + result.err);
    return nlohmann::json::parse(result.out);
}

// The line that qorsim import and the replay write for an entry set aside.
std::string setAsideLine(const std::string& program, const std::string& input,
                         const std::string& name) {
    return program + ": " + input + ": set aside " + kRegistrations + "/" + name +
           ", kept as data at " + kSetAside + "/" + name + "\n";
}

sProgramResult qorcapture(const std::vector<std::string>& arguments, const std::string& scratch) {
    std::vector<std::string> argv{ZUQOR_QORCAPTURE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, scratch);
}

// This build's sandbox plug-in, as qorsim registers it.
std::string ownPlugin() {
    return (fs::path(ZUQOR_QORSIM).parent_path() / ".." / "sandbox" / "lib" / "libzuqorpci.so")
        .lexically_normal()
        .string();
}

// ---------------------------------------------------------------------------------------------
// The demo machine captured and replayed

// The demo machine, listed once (so that its names file holds the names), then given the
// registration that an installed machine has, and captured.
class DemoCapture : public ::testing::Test {
protected:
    void SetUp() override {
        mDemo = std::make_unique<cQorsimSandbox>(
            readFile(ZUQOR_EXAMPLE_DEMO "/demo.json"),
            std::vector<std::string>{"--models", ZUQOR_EXAMPLE_MODELS});
        mListed = qorlsJson(mDemo->root());
        ASSERT_GE(mListed["devices"].size(), 9u) << mListed.dump(1);
        writeFile(mDemo->root() + "/" + kRegistration, kInstalledRegistration);
        mArchive = mDemo->directory() + "/machine.tar.gz";
        const sProgramResult result =
            qorcapture({mArchive, "--root", mDemo->root()}, mDemo->directory());
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out + result.err, "");
    }

    std::unique_ptr<cQorsimSandbox> mDemo;
    nlohmann::json mListed;
    std::string mArchive;
};

TEST_F(DemoCapture, TheArchiveHoldsTheMachinesFilesAsTheyStandAndNothingElse) {
    struct stat info;
    ASSERT_EQ(lstat(mArchive.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Unpacked by tar itself, the archive is the machine: the registration byte for byte, and
    // only the lock, which no reader reads, left out.
    const std::string unpacked = mDemo->directory() + "/unpacked";
    fs::create_directories(unpacked);
    const sProgramResult tar =
        runProgram({"tar", "-xzf", mArchive, "-C", unpacked}, mDemo->directory());
    ASSERT_EQ(tar.exitStatus, 0) << tar.err;
    EXPECT_EQ(readFile(unpacked + "/" + kRegistration), kInstalledRegistration);
    auto expected = fileTree(mDemo->root());
    ASSERT_EQ(expected.erase("var/lib/zuqormanager/zuqorpci.loc"), 1u);
    EXPECT_EQ(fileTree(unpacked), expected);
}

TEST_F(DemoCapture, ImportedTheSandboxQorlsListsTheSameDevices) {
    const std::string replay = mDemo->directory() + "/replay";
    const sProgramResult result = runQorsim({"import", mArchive, replay}, mDemo->directory());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // The machine's registration is kept as it stands, as data; this build's plug-in is the one
    // registered.
    EXPECT_EQ(result.err, setAsideLine("qorsim", mArchive, "zuqorpci.ini"));
    EXPECT_EQ(readFile(replay + "/" + kSetAside + "/zuqorpci.ini"), kInstalledRegistration);
    EXPECT_EQ(readFile(replay + "/" + kRegistration),
              "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=" + ownPlugin() + "\n");

    // Told by its content: under another name, and packed again by tar in its own format.
    const std::string unpacked = mDemo->directory() + "/unpacked";
    fs::create_directories(unpacked);
    ASSERT_EQ(runProgram({"tar", "-xzf", mArchive, "-C", unpacked}, mDemo->directory()).exitStatus,
              0);
    const std::string repacked = mDemo->directory() + "/machine.dump";
    ASSERT_EQ(
        runProgram({"tar", "-czf", repacked, "-C", unpacked, "."}, mDemo->directory()).exitStatus,
        0);
    const std::string again = mDemo->directory() + "/again";
    const sProgramResult second = runQorsim({"import", repacked, again}, mDemo->directory());
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(fileTree(again), fileTree(replay));

    EXPECT_EQ(qorlsJson(replay), mListed);

    // The options of dumps do not apply to it.
    const sProgramResult models = runQorsim(
        {"import", mArchive, mDemo->directory() + "/models", "--models", ZUQOR_EXAMPLE_MODELS},
        mDemo->directory());
    EXPECT_EQ(models.exitStatus, 2);
    EXPECT_NE(models.err.find("lspci dumps"), std::string::npos) << models.err;
}

// A stranger's capture with a library of its own and registrations of it, by a relative path
// into the sandbox and by an absolute one: import, the replay of qorls --root and qorsim capture
// keep every registration as data, register only this build's plug-in, and the library, whose
// constructor leaves a mark, is never loaded.
TEST_F(DemoCapture, AStrangersRegistrationsAreKeptAsDataAndNoLibraryOfItIsLoaded) {
    const std::string scratch = mDemo->directory();
    const std::string hostile = scratch + "/hostile";
    fs::create_directories(hostile);
    ASSERT_EQ(runProgram({"tar", "-xzf", mArchive, "-C", hostile}, scratch).exitStatus, 0);
    const std::string library = "usr/lib/x86_64-linux-gnu/zuqormanager/evil.bin";
    fs::copy_file(ZUQOR_MARK_LIBRARY, hostile + "/" + library);
    const std::map<std::string, std::string> registrations = {
        {"relative.ini",
         "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=./" + library + "\n"},
        {"absolute.ini",
         "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=" ZUQOR_MARK_LIBRARY "\n"},
        {"sub/nested.ini", "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=./x.so\n"},
    };
    for (const auto& [name, content] : registrations)
        writeFile(hostile + "/" + kRegistrations + "/" + name, content);
    const std::string archive = scratch + "/hostile.tar.gz";
    ASSERT_EQ(runProgram({"tar", "-czf", archive, "-C", hostile, "."}, scratch).exitStatus, 0);
    const std::string mark = scratch + "/mark";

    // Unpacked as it stands, the sandbox does load it: the mark shows it.
    qorlsJson(hostile, {}, mark);
    ASSERT_TRUE(entryExists(mark)) << "the library left no mark when it was loaded";
    fs::remove(mark);

    // What each of them says on standard error, and where its sandbox is.
    const std::string imported = scratch + "/imported";
    const sProgramResult import = runQorsim({"import", archive, imported}, scratch);
    ASSERT_EQ(import.exitStatus, 0) << import.err;
    const std::string captured = scratch + "/captured";
    const sProgramResult capture = runQorsim({"capture", captured, "--root", hostile}, scratch);
    ASSERT_EQ(capture.exitStatus, 0) << capture.err;
    for (const auto& [name, content] : registrations) {
        EXPECT_NE(import.err.find(setAsideLine("qorsim", archive, name)), std::string::npos)
            << import.err;
        EXPECT_EQ(readFile(imported + "/" + kSetAside + "/" + name), content) << name;
    }
    EXPECT_EQ(std::count(import.err.begin(), import.err.end(), '\n'), 4) << import.err;
    // capture copies the registration directory's *.ini files only, nothing below it.
    for (const char* name : {"zuqorpci.ini", "absolute.ini", "relative.ini"}) {
        EXPECT_NE(capture.err.find(setAsideLine("qorsim", hostile, name)), std::string::npos)
            << capture.err;
    }
    EXPECT_EQ(std::count(capture.err.begin(), capture.err.end(), '\n'), 3) << capture.err;
    for (const std::string& sandbox : {imported, captured}) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(sandbox + "/" + kRegistrations))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"zuqorpci.ini"}) << sandbox;
        EXPECT_EQ(readFile(sandbox + "/" + kRegistration),
                  "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=" + ownPlugin() + "\n");
        EXPECT_EQ(readFile(sandbox + "/" + kSetAside + "/zuqorpci.ini"), kInstalledRegistration);
    }

    EXPECT_EQ(qorlsJson(imported, {}, mark), mListed);
    EXPECT_EQ(qorlsJson(captured, {}, mark), mListed);
    const cTemporaryDirectory elsewhere;
    const sProgramResult replayed = runProgram(
        {"env", "ZUQOR_TEST_MARK=" + mark, ZUQOR_SANDBOX_QORLS, "--root", archive, "--json"},
        elsewhere.path());
    ASSERT_EQ(replayed.exitStatus, 0) << replayed.err;
    EXPECT_EQ(nlohmann::json::parse(replayed.out), mListed);
    EXPECT_NE(replayed.err.find(setAsideLine("qorls", archive, "absolute.ini")), std::string::npos)
        << replayed.err;
    // The PCI plug-in's registration, whose place this build's own takes, goes without a word.
    EXPECT_EQ(replayed.err.find("zuqorpci.ini"), std::string::npos) << replayed.err;
    EXPECT_FALSE(entryExists(mark)) << readFile(mark);
}

TEST_F(DemoCapture, ReplayCaptureGivesASandboxThatRemoveReplayTakesAway) {
    EXPECT_TRUE(qorsim::isCaptureArchive(mArchive));
    EXPECT_FALSE(qorsim::isCaptureArchive(mDemo->root() + "/" + kRegistration));
    EXPECT_FALSE(qorsim::isCaptureArchive(mDemo->root()));
    const std::string plugin = qorsim::sandboxPciPluginOf(ZUQOR_SANDBOX_QORLS);
    EXPECT_EQ(plugin, ownPlugin());
    const std::string replay = qorsim::replayCapture(mArchive, plugin);
    ASSERT_TRUE(fs::path(replay).is_absolute()) << replay;
    EXPECT_EQ(qorlsJson(replay), mListed);
    EXPECT_TRUE(qorsim::removeReplay(replay));
    EXPECT_FALSE(entryExists(replay));
}

// ---------------------------------------------------------------------------------------------
// Writing the archive

// As qorls -o: a link of one's own leads the archive to its target, a directory is refused, "-" and
// a link to this process's standard output write the archive there.
TEST(Qorcapture, WritesThroughItsOwnLinksAndToStandardOutput) {
    cQorsimSandbox sandbox(R"({"pci": [{"slot": "00.0", "vendor": 1, "device": 2}]})");
    const std::string out = sandbox.directory() + "/out";
    writeFile(out + "/target", "old");
    ASSERT_EQ(chmod(out.c_str(), 0755), 0);  // only its owner may write there, whatever the umask
    fs::create_symlink("target", out + "/capture.tar.gz");
    fs::create_symlink("/proc/self/fd/1", out + "/stdout");
    fs::create_directories(out + "/directory.tar.gz/inside");
    const std::map<std::string, std::string> before = fileTree(out);

    const sProgramResult refused =
        qorcapture({out + "/directory.tar.gz", "--root", sandbox.root()}, sandbox.directory());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err,
              "qorcapture: cannot write " + out + "/directory.tar.gz: it is a directory\n");
    EXPECT_EQ(fileTree(out), before);

    const sProgramResult written =
        qorcapture({out + "/capture.tar.gz", "--root", sandbox.root()}, sandbox.directory());
    ASSERT_EQ(written.exitStatus, 0) << written.err;
    EXPECT_TRUE(qorsim::isCaptureArchive(out + "/target"));
    auto expected = before;
    expected["target"] = "= " + readFile(out + "/target");
    EXPECT_EQ(fileTree(out), expected);

    const zuqorTest::cWorkingDirectory inside(sandbox.directory());
    for (const std::string& file : {std::string("-"), out + "/stdout"}) {
        SCOPED_TRACE(file);
        const sProgramResult toOutput =
            qorcapture({file, "--root", sandbox.root()}, sandbox.directory());
        ASSERT_EQ(toOutput.exitStatus, 0) << toOutput.err;
        EXPECT_TRUE(qorsim::looksGzipped(toOutput.out));
        writeFile(out + "/copy", toOutput.out);
        EXPECT_TRUE(qorsim::isCaptureArchive(out + "/copy"));
        EXPECT_EQ(std::remove((out + "/copy").c_str()), 0);
        EXPECT_EQ(fileTree(out), expected);
    }
    EXPECT_FALSE(entryExists(sandbox.directory() + "/-"));
}

// A link that another user planted where all may write is replaced, never followed; a device
// node is written through, and a full one says so.
TEST(Qorcapture, ReplacesAPlantedLinkAndSaysWhenADeviceIsFull) {
    if (geteuid() != 0)
        GTEST_SKIP() << "planting another user's link and making devices needs root";
    cQorsimSandbox sandbox(R"({"pci": [{"slot": "00.0", "vendor": 1, "device": 2}]})");
    const std::string out = sandbox.directory() + "/out";
    const std::string shared = sandbox.directory() + "/shared";
    writeFile(out + "/target", "kept");
    ASSERT_EQ(chmod(out.c_str(), 0755), 0);
    ASSERT_EQ(mknod((out + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chown(shared.c_str(), 65533, 65533), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    fs::create_symlink("../out/target", shared + "/capture.tar.gz");
    ASSERT_EQ(lchown((shared + "/capture.tar.gz").c_str(), 65533, 65533), 0);

    const sProgramResult written =
        qorcapture({shared + "/capture.tar.gz", "--root", sandbox.root()}, sandbox.directory());
    ASSERT_EQ(written.exitStatus, 0) << written.err;
    EXPECT_FALSE(fs::is_symlink(shared + "/capture.tar.gz"));
    EXPECT_TRUE(qorsim::isCaptureArchive(shared + "/capture.tar.gz"));
    EXPECT_EQ(readFile(out + "/target"), "kept");
    EXPECT_EQ(fileTree(shared).size(), 1u);

    const sProgramResult full =
        qorcapture({out + "/full", "--root", sandbox.root()}, sandbox.directory());
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.err, "qorcapture: writing " + out + "/full failed: No space left on device\n");
    struct stat node;
    ASSERT_EQ(lstat((out + "/full").c_str(), &node), 0);
    EXPECT_TRUE(S_ISCHR(node.st_mode));
}

// Files larger than a machine's: each is cut to what the kernel and the libraries can hold, or
// left out when it is no regular file, named on standard error, and the rest is captured.
TEST(Qorcapture, CutsOversizedFilesAndLeavesOutOthersNamingEach) {
    cQorsimSandbox sandbox(R"({
        "pci": [{"slot": "00.0", "vendor": 1, "device": 2},
                {"slot": "01.0", "vendor": 1, "device": 3}],
        "devices": [{"name": "card0",
                     "deviceProperties": {"modelName": "Box", "qorUpstreamMap": ""},
                     "busProperties": {}}],
        "registrations": {"own.ini": "[Plugin]\nQorPluginPath=/opt/libqorown.so\n"}})");
    const std::string root = fs::canonical(sandbox.root()).string();
    const std::string first = root + "/sys/devices/pci0000:00/0000:00:00.0/";
    const std::string second = root + "/sys/devices/pci0000:00/0000:00:01.0/";
    const std::string properties = root + "/proc/driver/zu/card0/deviceProperties/";
    const std::string registration = root + "/" + kRegistration.substr(0, kRegistration.rfind('/'));

    // 3 GiB of config space, sparse, so that it costs the disk nothing.
    const std::string config = readFile(first + "config");
    ASSERT_EQ(config.size(), 64u);
    fs::resize_file(first + "config", std::uintmax_t(3) << 30);
    // A pipe with no writer would block a reader that opened it for good.
    fs::remove(second + "class");
    ASSERT_EQ(mkfifo((second + "class").c_str(), 0644), 0);
    // A driver text far beyond any buffer of the libraries, and one exactly at the limit.
    writeFile(properties + "modelName", std::string(100000, 'm'));
    writeFile(properties + "qorUpstreamMap", std::string(4096, 'u'));
    const std::string ini = "[Plugin]\nQorPluginPath=/opt/libqorown.so\n;";
    writeFile(registration + "/own.ini", ini + std::string((std::size_t(1) << 20), 'r'));

    const std::string archive = sandbox.directory() + "/capture.tar.gz";
    const sProgramResult result = qorcapture({archive, "--root", root}, sandbox.directory());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string cut = " bytes: it holds more than a capture takes of such a file\n";
    // In the order of reading: the sysfs tree, the driver's tree, the registrations.
    std::string expected = "qorcapture: cut " + first + "config to its first 4096" + cut;
    expected += "qorcapture: left out " + second + "class: a FIFO, not a regular file\n";
    expected += "qorcapture: cut " + properties + "modelName to its first 4096" + cut;
    expected += "qorcapture: cut " + registration + "/own.ini to its first 1048576" + cut;
    EXPECT_EQ(result.err, expected);

    const std::string unpacked = sandbox.directory() + "/unpacked";
    fs::create_directories(unpacked);
    const sProgramResult tar =
        runProgram({"tar", "-xzf", archive, "-C", unpacked}, sandbox.directory());
    ASSERT_EQ(tar.exitStatus, 0) << tar.err;
    const std::string copies = unpacked + "/sys/devices/pci0000:00/";
    EXPECT_EQ(readFile(copies + "0000:00:00.0/config"), config + std::string(4096 - 64, '\0'));
    EXPECT_FALSE(entryExists(copies + "0000:00:01.0/class"));
    EXPECT_EQ(readFile(copies + "0000:00:01.0/device"), "0x0003\n");
    EXPECT_EQ(readFile(copies + "0000:00:00.0/class"), readFile(first + "class"));
    const std::string copiedProperties = unpacked + "/proc/driver/zu/card0/deviceProperties/";
    EXPECT_EQ(readFile(copiedProperties + "modelName"), std::string(4096, 'm'));
    EXPECT_EQ(readFile(copiedProperties + "qorUpstreamMap"), std::string(4096, 'u'));
    const std::string copiedIni =
        readFile(unpacked + "/" + kRegistration.substr(0, kRegistration.rfind('/')) + "/own.ini");
    EXPECT_EQ(copiedIni.size(), std::size_t(1) << 20);
    EXPECT_EQ(copiedIni.substr(0, ini.size()), ini);
}

// A name that the note quotes comes from the machine's tree: it reaches the terminal escaped, on
// one line.
TEST(Qorcapture, QuotesTheNamesOfCutFilesEscaped) {
    cQorsimSandbox sandbox(R"({
        "devices": [{"name": "card0", "deviceProperties": {"modelName": "Box"},
                     "busProperties": {}}]})");
    const std::string root = fs::canonical(sandbox.root()).string();
    const std::string properties = root + "/proc/driver/zu/card0/deviceProperties/";
    writeFile(properties + "x\x1b[2J\nqorcapture: forged", std::string(5000, 'x'));

    const sProgramResult result =
        qorcapture({sandbox.directory() + "/capture.tar.gz", "--root", root}, sandbox.directory());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "qorcapture: cut " + properties +
                              "x\\x1b[2J\\x0aqorcapture: forged to its first 4096 bytes: it "
                              "holds more than a capture takes of such a file\n");
}

// ---------------------------------------------------------------------------------------------
// Hostile archives

// The tar entries of `plan` as qorsim writes them (ustar, pax records for long names), without
// the closing blocks.
std::string tarEntries(const qorsim::sSandboxPlan& plan) {
    const std::string tar = qorsim::tarOf(plan, 0);
    return tar.substr(0, tar.size() - 2 * qorsim::tar::kBlock);
}

// One entry of type `type` holding `content`: a GNU long name ('L'), a GNU long link target
// ('K'), pax records ('x') or a link ('2', `content` then empty), which the writer makes only as
// it must.
std::string tarEntry(char type, const std::string& name, const std::string& content = "") {
    qorsim::sSandboxPlan plan;
    plan.files.push_back({name, content});
    std::string entry = tarEntries(plan);
    entry[qorsim::tar::kTypeOffset] = type;
    std::fill_n(&entry[qorsim::tar::kChecksum.offset], qorsim::tar::kChecksum.size, ' ');
    unsigned sum = 0;
    for (std::size_t i = 0; i < qorsim::tar::kBlock; ++i)
        sum += static_cast<unsigned char>(entry[i]);
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    std::copy_n(checksum, 7, &entry[qorsim::tar::kChecksum.offset]);
    return entry;
}

// A plan of one link.
qorsim::sSandboxPlan linkPlan(const std::string& path, const std::string& target) {
    qorsim::sSandboxPlan plan;
    plan.links.push_back({path, target});
    return plan;
}

// Archives made by tar from a tree beside an "outside" directory; none of them may write there,
// nor anything into the sandbox directory.
class HostileArchive : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(mScratch.file("x"), "x");
        writeFile(mScratch.file("base/d/f"), "f");
        writeFile(mScratch.file("base/a"), "a");
        fs::create_directories(mScratch.file("outside"));
        fs::create_symlink("../outside", mScratch.file("base/out"));
        fs::create_symlink("/etc", mScratch.file("base/etc"));
        fs::create_symlink(".", mScratch.file("base/here"));
        fs::create_symlink("here/..", mScratch.file("base/up"));
        fs::create_hard_link(mScratch.file("base/a"), mScratch.file("base/b"));
        ASSERT_EQ(mkfifo(mScratch.file("base/fifo").c_str(), 0644), 0);
    }

    // tar run in the scratch directory with `arguments` after "-czPf ARCHIVE".
    std::string archive(const std::string& name, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"tar", "-czPf", mScratch.file(name)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const sProgramResult result = runProgram(argv, mScratch.path());
        if (result.exitStatus != 0) throw std::runtime_error("tar failed: " + result.err);
        return mScratch.file(name);
    }

    // The tar archive `tar`, gzip-compressed, for what tar itself never writes.
    std::string archiveOf(const std::string& name, const std::string& tar) {
        writeFile(mScratch.file(name),
                  qorsim::gzipped(tar + std::string(2 * qorsim::tar::kBlock, '\0')));
        return mScratch.file(name);
    }

    cTemporaryDirectory mScratch;
};

TEST_F(HostileArchive, IsRefusedWithItsEntryNamedAndWritesNothing) {
    struct sCase {
        const char* name;
        std::vector<std::string> tarArguments;  // for tar, or else
        std::string tar;                        // the archive's entries
        std::string message;
    };
    const std::string base = mScratch.file("base");
    const std::string nul(1, '\0');
    // Longer than a ustar field, so that pax records carry them.
    const std::string padding(120, 'x');
    qorsim::sSandboxPlan nulInPath;
    nulInPath.files.push_back({"d/" + padding + nul + "/../../x", "x"});
    // Registrations where the finder would read them, though not in the registration directory.
    qorsim::sSandboxPlan linkedRegistrations;
    linkedRegistrations.files.push_back({"d/evil.ini", "[Plugin]\n"});
    linkedRegistrations.links.push_back({"usr/lib/x86_64-linux-gnu", "../../d"});
    qorsim::sSandboxPlan setAsideAlready;
    setAsideAlready.files.push_back({kSetAside + "/zuqorpci.ini", "[Plugin]\n"});
    const sCase cases[] = {
        {"dotdot", {"-C", base, "../x"}, "", "../x: a path with \"..\""},
        {"absolute", {mScratch.file("x")}, "", ": an absolute path"},
        // The link first, then a file written through it.
        {"throughLink",
         {"-C", base, "--transform", "s,^d,out,", "out", "d/f"},
         "",
         "out/f: lies below the link out"},
        {"linkOut", {"-C", base, "out"}, "", "out: a link that leads out of the sandbox"},
        // Inside taken alone, out once "here" is followed.
        {"linkOutThroughLink", {"-C", base, "here", "up"}, "", "up: a link that leads out"},
        {"absoluteLink", {"-C", base, "etc"}, "", "etc: a link to the absolute path /etc"},
        {"hardLink", {"-C", base, "a", "b"}, "", "b: a hard link"},
        {"fifo", {"-C", base, "fifo"}, "", "fifo: a FIFO"},
        // Names that carry their length hold a NUL byte, where the name written would end:
        // checked whole, "..\0xxx" is no "..", written it is.
        {"paxLinkpathNul",
         {},
         tarEntries(linkPlan("up", ".." + nul + padding)),
         "up: its link target (..\\x00" + padding + ") holds a NUL byte"},
        {"paxPathNul",
         {},
         tarEntries(nulInPath),
         "d/" + padding + "\\x00/../../x: its name holds a NUL byte"},
        {"gnuLongNameNul",
         {},
         tarEntry('L', "././@LongLink", "a" + nul + "b" + nul) + tarEntry('0', "f", "f"),
         "a\\x00b: its name holds a NUL byte"},
        {"gnuLongLinkNul",
         {},
         tarEntry('K', "././@LongLink", ".." + nul + "x" + nul) + tarEntry('2', "l"),
         "l: its link target (..\\x00x) holds a NUL byte"},
        {"paxPathEmpty",
         {},
         tarEntry('x', "PaxHeaders/f", "8 path=\n") + tarEntry('0', "f", "f"),
         "f: its pax or GNU long-name record gives it an empty name"},
        {"gnuLongNameEmpty",
         {},
         tarEntry('L', "././@LongLink", nul) + tarEntry('0', "f", "f"),
         "f: its pax or GNU long-name record gives it an empty name"},
        {"linkAboveTheRegistrations",
         {},
         tarEntries(linkedRegistrations),
         "usr/lib/x86_64-linux-gnu: a link where the sandbox needs the directory " +
             kRegistrations},
        {"registrationSetAsideAlready",
         {},
         tarEntries(setAsideAlready),
         kSetAside + "/zuqorpci.ini: lies where the sandbox keeps the registrations set aside"},
    };
    const std::string tmp = mScratch.file("tmp");
    fs::create_directories(tmp);
    const char* oldTmp = std::getenv("TMPDIR");
    const std::optional<std::string> savedTmp =
        oldTmp ? std::optional<std::string>(oldTmp) : std::nullopt;
    for (const sCase& c : cases) {
        const std::string file = std::string(c.name) + ".tar.gz";
        const std::string path =
            c.tar.empty() ? archive(file, c.tarArguments) : archiveOf(file, c.tar);
        const std::string sandbox = mScratch.file(std::string("sandbox-") + c.name);
        const sProgramResult result = runQorsim({"import", path, sandbox}, mScratch.path());
        EXPECT_EQ(result.exitStatus, 2) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_FALSE(entryExists(sandbox)) << c.name;

        setenv("TMPDIR", tmp.c_str(), 1);
        EXPECT_THROW(qorsim::replayCapture(path, "/opt/libzuqorpci.so"), std::runtime_error)
            << c.name;
        EXPECT_TRUE(fs::is_empty(tmp)) << c.name;
        EXPECT_TRUE(fs::is_empty(mScratch.file("outside"))) << c.name;
        EXPECT_EQ(readFile(mScratch.file("x")), "x") << c.name;
    }
    if (savedTmp)
        setenv("TMPDIR", savedTmp->c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(SandboxWriter, WritesNothingWhenANameOrLinkTargetHoldsANulByte) {
    // The system would write only the bytes before the NUL, which is not what was checked.
    const std::string nul(1, '\0');
    const qorsim::sSandboxPlan plans[] = {
        {{"d"}, {{"f" + nul + "/../x", "x"}}, {}, {}},
        {{"d"}, {{"f", "x"}}, {{"l", ".." + nul + "x"}}, {}},
    };
    for (const qorsim::sSandboxPlan& plan : plans) {
        const cTemporaryDirectory scratch;
        EXPECT_THROW(qorsim::writeSandbox(scratch.path(), plan), qorsim::cWriteError);
        EXPECT_TRUE(fs::is_empty(scratch.path()));
    }
}

TEST_F(HostileArchive, NoArchiveOrADamagedOneIsRefused) {
    const std::string good = archive("good.tar.gz", {"-C", mScratch.file("base"), "d"});
    const std::string bytes = readFile(good);
    writeFile(mScratch.file("cut.tar.gz"), bytes.substr(0, bytes.size() / 2));
    const sProgramResult cut =
        runQorsim({"import", mScratch.file("cut.tar.gz"), mScratch.file("cut")}, mScratch.path());
    EXPECT_EQ(cut.exitStatus, 2) << cut.err;
    EXPECT_NE(cut.err.find("gzip could not decompress it"), std::string::npos) << cut.err;
    EXPECT_FALSE(entryExists(mScratch.file("cut")));

    // gzip data that holds no tar archive.
    const std::string gzipped = mScratch.file("text.gz");
    writeFile(mScratch.file("text"), std::string(1024, 'x'));
    ASSERT_EQ(runProgram({"gzip", "-k", mScratch.file("text")}, mScratch.path()).exitStatus, 0);
    const sProgramResult text =
        runQorsim({"import", gzipped, mScratch.file("text-sandbox")}, mScratch.path());
    EXPECT_EQ(text.exitStatus, 2) << text.err;
    EXPECT_NE(text.err.find("does not check"), std::string::npos) << text.err;
    EXPECT_FALSE(entryExists(mScratch.file("text-sandbox")));

    // Larger than any archive unpacks to: refused before it is read.
    const std::string large = mScratch.file("large.tar.gz");
    writeFile(large, "\x1f\x8b");
    ASSERT_EQ(truncate(large.c_str(), (off_t(256) << 20) + 1), 0);
    try {
        qorsim::replayCapture(large, "/opt/libzuqorpci.so");
        ADD_FAILURE() << "replayed " << large;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  large + ": more than 256 MiB, which no capture archive holds");
    }
}

}  // namespace
