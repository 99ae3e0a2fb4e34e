// qorls --watch: the changes between two hand-made forests and how they are worded, then the
// sandbox qorls watching a qorsim sandbox that the test changes under it.
#include "../support/hostileTexts.h"
#include "../support/qorsimSandbox.h"
#include "../support/workingDirectory.h"
#include "cDeviceForest.h"
#include "changeText.h"
#include "deviceChanges.h"
#include "portLink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using qorls::cDeviceForest;
using qorls::eChangeKind;
using qorls::sDevice;
using qorls::sDeviceChange;
using qorls::sPort;

// ---- The diff of two forests ----

sPort port(std::int32_t index, const std::string& slotPath, std::optional<std::int32_t> width,
           std::optional<std::int32_t> maxWidth = 4) {
    sPort made;
    made.index = index;
    made.name = std::to_string(index + 1);
    made.slotPath = slotPath;
    made.linkWidth = width;
    made.maxLinkWidth = maxWidth;
    return made;
}

// A box at 03:00.0 with two ports, on the first of which a module hangs at 05:00.0.
sDevice box(const std::string& name = "QOR3") {
    sDevice device;
    device.handle = 0x030000;
    device.deviceName = name;
    device.modelName = "QOR Switch Box S4";
    device.upstreamPortSlotPath = "MR00:08";
    device.ports = {port(0, "MR00:08,01", 4), port(1, "MR00:08,02", 0)};
    return device;
}

sDevice module(std::int32_t handle = 0x050000, const std::string& model = "QOR Capture Module M1",
               const std::string& name = "QOR3Port1Dev1") {
    sDevice device;
    device.handle = handle;
    device.deviceName = name;
    device.modelName = model;
    device.upstreamPortName = "1";
    device.upstreamPortSlotPath = "MR00:08,01";
    return device;
}

std::vector<std::size_t> all(const cDeviceForest& forest) {
    std::vector<std::size_t> indexes(forest.devices().size());
    std::iota(indexes.begin(), indexes.end(), std::size_t{0});
    return indexes;
}

// The changes from `before` to `after`, each worded as a line.
std::vector<std::string> changeLines(const std::vector<sDevice>& before,
                                     const std::vector<sDevice>& after) {
    const cDeviceForest old(before);
    const cDeviceForest now(after);
    std::vector<std::string> lines;
    for (const sDeviceChange& change : qorls::deviceChanges(old, all(old), now, all(now)))
        lines.push_back(qorls::changeLine(change, old, now));
    return lines;
}

std::string linkOf(const sPort& made) { return qorls::linkText(made).value_or("-"); }

TEST(QorlsWatchChanges, ReportsEachKindOfChangeInAddressOrder) {
    sDevice narrower = box();
    narrower.ports[0].linkWidth = 2;
    sDevice plugged = box();
    plugged.ports[1].linkWidth = 4;
    sDevice portless = box();
    portless.ports.pop_back();
    sDevice unnamed = module();
    unnamed.deviceName.reset();
    const struct {
        const char* what;
        std::vector<sDevice> before;
        std::vector<sDevice> after;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing changed", {box(), module()}, {box(), module()}, {}},
        {"a module added",
         {box()},
         {box(), module()},
         {"added 05:00.0 QOR3Port1Dev1 (QOR Capture Module M1) on QOR3 port 1"}},
        {"a device that hangs on no port", {}, {box()}, {"added 03:00.0 QOR3 (QOR Switch Box S4)"}},
        {"a module removed", {box(), module()}, {box()}, {"removed 05:00.0 QOR3Port1Dev1"}},
        {"another model at the same address is another device",
         {box(), module()},
         {box(), module(0x050000, "QOR Network Function N1", "QOR3Port1Dev1")},
         {"removed 05:00.0 QOR3Port1Dev1",
          "added 05:00.0 QOR3Port1Dev1 (QOR Network Function N1) on QOR3 port 1"}},
        {"renamed, and what hangs on it too",
         {box(), module()},
         {box("QOR4"), module(0x050000, "QOR Capture Module M1", "QOR4Port1Dev1")},
         {"renamed 03:00.0 QOR3 -> QOR4", "renamed 05:00.0 QOR3Port1Dev1 -> QOR4Port1Dev1"}},
        {"a name lost", {module()}, {unnamed}, {"renamed 05:00.0 QOR3Port1Dev1 -> -"}},
        {"a link trained narrower",
         {box()},
         {narrower},
         {"link 03:00.0 QOR3 port 1: " + linkOf(box().ports[0]) + " -> " +
          linkOf(narrower.ports[0])}},
        {"a cable plugged in",
         {box()},
         {plugged},
         {"link 03:00.0 QOR3 port 2: " + linkOf(box().ports[1]) + " -> " +
          linkOf(plugged.ports[1])}},
        {"a port gone from a device that stayed", {box()}, {portless}, {}},
        {"a port that the device did not have before",
         {portless},
         {box()},
         {"link 03:00.0 QOR3 port 2: - -> " + linkOf(box().ports[1])}},
        {"several at once, by address",
         {module(0x050000), module(0x020000, "QOR Capture Module M1", "QOR9"), box()},
         {box("QOR4"), module(0x070000)},
         {"removed 02:00.0 QOR9", "renamed 03:00.0 QOR3 -> QOR4", "removed 05:00.0 QOR3Port1Dev1",
          "added 07:00.0 QOR3Port1Dev1 (QOR Capture Module M1) on QOR4 port 1"}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(changeLines(testCase.before, testCase.after), testCase.lines) << testCase.what;
}

TEST(QorlsWatchChanges, AreTheRealWordsOfTheLinks) {
    // The expectations above take the words from linkText(); these pin that they differ where
    // the link did, so that the cases test a change at all.
    sPort narrower = box().ports[0];
    narrower.linkWidth = 2;
    EXPECT_NE(linkOf(box().ports[0]), linkOf(narrower));
    EXPECT_EQ(linkOf(box().ports[1]), "no link");
}

TEST(QorlsWatchChanges, WatchOnlyTheSelectedDevices) {
    sDevice renamed = box("QOR4");
    renamed.ports[0].linkWidth = 1;
    const cDeviceForest before({box(), module()});
    const cDeviceForest after({renamed, module()});
    // Only the module (index 1) is watched: the box's rename and link are not reported.
    EXPECT_TRUE(qorls::deviceChanges(before, {1}, after, {1}).empty());
    // A device that leaves the selection is gone from the watch; one that enters it is new.
    const std::vector<sDeviceChange> left = qorls::deviceChanges(before, {0, 1}, after, {1});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].kind, eChangeKind::removed);
    EXPECT_EQ(qorls::changeLine(left[0], before, after), "removed 03:00.0 QOR3");
    const std::vector<sDeviceChange> entered = qorls::deviceChanges(before, {}, after, {1});
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(qorls::changeLine(entered[0], before, after),
              "added 05:00.0 QOR3Port1Dev1 (QOR Capture Module M1) on QOR4 port 1");
}

TEST(QorlsWatchChanges, GiveOneJsonObjectPerChange) {
    sDevice changed = box("QOR4");
    changed.ports[1].linkWidth = 4;
    const cDeviceForest before({box(), module()});
    const cDeviceForest after({changed});
    const std::vector<sDeviceChange> changes = qorls::deviceChanges(before, {0, 1}, after, {0});
    std::vector<nlohmann::json> objects;
    for (const sDeviceChange& change : changes)
        objects.push_back(qorls::changeJson(change, before, after, "2027-01-02T03:04:05.006Z"));
    ASSERT_EQ(objects.size(), 3u);
    for (const nlohmann::json& object : objects)
        EXPECT_EQ(object.at("time"), "2027-01-02T03:04:05.006Z");

    EXPECT_EQ(objects[0].at("event"), "renamed");
    EXPECT_EQ(objects[0].at("from"), "QOR3");
    EXPECT_EQ(objects[0].at("to"), "QOR4");
    EXPECT_EQ(objects[0].at("device").at("deviceName"), "QOR4");

    EXPECT_EQ(objects[1].at("event"), "link");
    EXPECT_EQ(objects[1].at("port"), (nlohmann::json{{"index", 1}, {"name", "2"}}));
    EXPECT_EQ(objects[1].at("from"), "no link");
    EXPECT_EQ(objects[1].at("to"), linkOf(changed.ports[1]));
    EXPECT_EQ(objects[1].at("device").at("downstreamPorts").at(1).at("linkWidth"), 4);

    // The removed device as the earlier session read it, with its place then.
    EXPECT_EQ(objects[2].at("event"), "removed");
    EXPECT_EQ(objects[2].at("device").at("address"), "05:00.0");
    EXPECT_EQ(objects[2].at("device").at("parent"), "03:00.0");
    EXPECT_FALSE(objects[2].contains("from"));
    EXPECT_FALSE(objects[2].contains("port"));
}

TEST(QorlsWatchChanges, StampTheirTimeInUtcToTheMillisecond) {
    const std::chrono::system_clock::time_point time(std::chrono::milliseconds(1700000000250));
    EXPECT_EQ(qorls::utcTimeText(time), "2023-11-14T22:13:20.250Z");
    EXPECT_EQ(qorls::utcTimeText(std::chrono::system_clock::time_point()),
              "1970-01-01T00:00:00.000Z");
}

// ---- The sandbox qorls watching ----

constexpr int kPatienceMilliseconds = 60000;

// The sandbox qorls --watch running with a sandbox as its working directory, its standard
// output and error read through pipes as the lines come.
class cWatchingQorls {
public:
    cWatchingQorls(const std::string& root, const std::vector<std::string>& arguments,
                   const std::string& program = ZUQOR_SANDBOX_QORLS) {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& argument : argv) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The signals that the tests send act as they do by default, whatever this process was
        // started with.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&signals, signal);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        int spawned = 0;
        {
            const zuqorTest::cWorkingDirectory inside(root);
            spawned =
                posix_spawn(&mChild, pointers[0], &actions, &attributes, pointers.data(), environ);
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        mOut = out[0];
        mErr = err[0];
        if (spawned != 0) throw std::runtime_error(std::string("spawn: ") + strerror(spawned));
    }
    ~cWatchingQorls() {
        if (mChild > 0) {
            kill(mChild, SIGKILL);
            waitpid(mChild, nullptr, 0);
        }
        closeOutput();
        close(mErr);
    }
    cWatchingQorls(const cWatchingQorls&) = delete;
    cWatchingQorls& operator=(const cWatchingQorls&) = delete;

    // The next line of standard output without its line end; nothing when none came in time or
    // the output ended.
    std::optional<std::string> nextLine() { return lineOf(mOut, mOutText); }
    std::optional<std::string> nextErrorLine() { return lineOf(mErr, mErrText); }

    // The reader of standard output goes away.
    void closeOutput() {
        if (mOut >= 0) close(mOut);
        mOut = -1;
    }

    // Sends `signal` (none: only waits) and waits for the end; the exit status, or 128 + the
    // signal that ended qorls. The rest of both outputs is kept for rest() and restOfErrors().
    int end(int signal = 0) {
        if (signal != 0) kill(mChild, signal);
        while (mOut >= 0 && readSome(mOut, mOutText)) {
        }
        while (readSome(mErr, mErrText)) {
        }
        int status = 0;
        while (waitpid(mChild, &status, 0) < 0 && errno == EINTR) {
        }
        mChild = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Reads standard error until every process that holds it has ended; false when it stayed
    // open and silent for the whole patience.
    bool awaitEndOfErrors() {
        while (readSome(mErr, mErrText)) {
        }
        pollfd ended = {mErr, POLLIN, 0};
        return poll(&ended, 1, 0) == 1 && (ended.revents & POLLHUP) != 0;
    }
    pid_t pid() const { return mChild; }
    const std::string& rest() const { return mOutText; }
    const std::string& restOfErrors() const { return mErrText; }

private:
    // Reads what came; false at the end of the output or when nothing came in time.
    static bool readSome(int descriptor, std::string& text) {
        pollfd ready = {descriptor, POLLIN, 0};
        const int polled = poll(&ready, 1, kPatienceMilliseconds);
        if (polled < 0 && errno == EINTR) return true;
        if (polled <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    static std::optional<std::string> lineOf(int descriptor, std::string& text) {
        for (;;) {
            const std::size_t end = text.find('\n');
            if (end != std::string::npos) {
                std::string line = text.substr(0, end);
                text.erase(0, end + 1);
                return line;
            }
            if (!readSome(descriptor, text)) return std::nullopt;
        }
    }

    pid_t mChild = -1;
    int mOut = -1;
    int mErr = -1;
    std::string mOutText;
    std::string mErrText;
};

// Replaces the file whole through a rename, so that no session reads half of it.
void replaceFile(const std::string& path, const std::string& content) {
    zuqorTest::writeFile(path + ".new", content);
    std::filesystem::rename(path + ".new", path);
}

// A text line without its leading time stamp, which must be one.
std::string withoutTime(const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string time = line.substr(0, space);
    EXPECT_TRUE(time.size() == 24 && time[10] == 'T' && time.back() == 'Z') << line;
    return space == std::string::npos ? "" : line.substr(space + 1);
}

// The demo machine, whose kernel driver devices can be taken out and put back whole: each is one
// directory, moved by one rename between the driver's tree and a place beside the sandbox.
class QorlsWatch : public ::testing::Test {
protected:
    QorlsWatch()
        : mSandbox(zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json"),
                   {"--models", ZUQOR_EXAMPLE_MODELS}) {}

    std::string root() const { return mSandbox.root(); }

    // The capture module behind the switch box's port 4, at 0e:00.0.
    void unplugCapture() {
        std::filesystem::rename(driverDevice("capture0"), mSandbox.directory() + "/capture0");
    }
    void plugCapture() {
        std::filesystem::rename(mSandbox.directory() + "/capture0", driverDevice("capture0"));
    }
    // The negotiated width of the switch box's port 2 (the bridge at 04:01.0, x4 of x4).
    void setPort2Width(int lanes) {
        replaceFile(root() + "/sys/bus/pci/devices/0000:04:01.0/current_link_width",
                    std::to_string(lanes) + "\n");
    }
    // The model name that the capture module has when it is plugged in again.
    void setUnpluggedCaptureModel(const std::string& bytes) {
        replaceFile(mSandbox.directory() + "/capture0/deviceProperties/modelName", bytes + '\0');
    }
    // The kernel driver gives the chassis behind the switch box's port 2 a terminal name.
    void setChassisTerminalName(const std::string& bytes) {
        replaceFile(driverDevice("chassis0") + "/deviceProperties/qorTerminalDeviceName",
                    bytes + '\0');
    }
    // The PCI plug-in's names file gives the switch box another terminal name.
    void renameSwitchBox(const std::string& name) {
        const std::string path = root() + "/var/lib/zuqormanager/zuqorpci.ini";
        std::string names = zuqorTest::readFile(path);
        const std::size_t at = names.find("\"QOR3\"");
        ASSERT_NE(at, std::string::npos) << names;
        names.replace(at, 6, "\"" + name + "\"");
        replaceFile(path, names);
    }

private:
    std::string driverDevice(const std::string& name) const {
        return root() + "/proc/driver/zu/" + name;
    }

    zuqorTest::cQorsimSandbox mSandbox;
};

TEST_F(QorlsWatch, PrintsALinePerChangeUntilSigterm) {
    cWatchingQorls qorls(root(), {"--watch=0.2"});
    // The sandbox has no kernel to announce hot-plug: the interval alone.
    EXPECT_EQ(qorls.nextErrorLine(), "qorls: watching 9 devices; a new session every 0.2 s");

    setPort2Width(1);
    const std::optional<std::string> link = qorls.nextLine();
    ASSERT_TRUE(link);
    const std::string linkChange = withoutTime(*link);
    EXPECT_EQ(linkChange.rfind("link 03:00.0 QOR3 port 2: x4", 0), 0u) << linkChange;
    EXPECT_NE(linkChange.find(" -> x1 of x4"), std::string::npos) << linkChange;

    unplugCapture();
    const std::optional<std::string> removed = qorls.nextLine();
    ASSERT_TRUE(removed);
    EXPECT_EQ(withoutTime(*removed), "removed 0e:00.0 QOR3Port4Dev1");
    plugCapture();
    const std::optional<std::string> added = qorls.nextLine();
    ASSERT_TRUE(added);
    EXPECT_EQ(withoutTime(*added),
              "added 0e:00.0 QOR3Port4Dev1 (QOR Capture Module M1) on QOR3 port 4");

    renameSwitchBox("QOR4");
    std::vector<std::string> renames;
    for (int line = 0; line < 4; ++line) {
        const std::optional<std::string> renamed = qorls.nextLine();
        ASSERT_TRUE(renamed) << line;
        renames.push_back(withoutTime(*renamed));
    }
    // The names of the devices behind the box follow its name.
    EXPECT_EQ(renames,
              (std::vector<std::string>{"renamed 03:00.0 QOR3 -> QOR4",
                                        "renamed 06:00.1 QOR3Port2Dev1 -> QOR4Port2Dev1",
                                        "renamed 08:00.1 QOR3Port2Dev2 -> QOR4Port2Dev2",
                                        "renamed 0e:00.0 QOR3Port4Dev1 -> QOR4Port4Dev1"}));

    EXPECT_EQ(qorls.end(SIGTERM), 0);
    EXPECT_EQ(qorls.rest(), "") << "nothing changed after the rename";
    EXPECT_EQ(qorls.restOfErrors(), "");
}

// A line end in a name would forge a line that "qorls --watch | grep removed" takes for a
// device gone; each change stays one line, its texts escaped.
TEST_F(QorlsWatch, WritesEachChangeOnOneLineWithItsTextsEscaped) {
    cWatchingQorls qorls(root(), {"--watch=0.2"});
    ASSERT_TRUE(qorls.nextErrorLine());
    const std::string forged = "2027-01-03T09:15:08.261Z removed 03:00.0 QOR3";
    setChassisTerminalName("Box\n" + forged + "\x1b[2J");
    const std::string box = "Box\\n" + forged + "\\e[2J";
    std::vector<std::string> renames;
    for (int line = 0; line < 2; ++line) {
        const std::optional<std::string> renamed = qorls.nextLine();
        ASSERT_TRUE(renamed) << line;
        EXPECT_EQ(zuqorTest::unsafeIn(*renamed), "") << *renamed;
        renames.push_back(withoutTime(*renamed));
    }
    // The chassis behind it is named after it.
    EXPECT_EQ(renames, (std::vector<std::string>{
                           "renamed 06:00.1 QOR3Port2Dev1 -> " + box,
                           "renamed 08:00.1 QOR3Port2Dev2 -> " + box + "PortOutDev1"}));

    unplugCapture();
    const std::optional<std::string> removed = qorls.nextLine();
    ASSERT_TRUE(removed);
    EXPECT_EQ(withoutTime(*removed), "removed 0e:00.0 QOR3Port4Dev1");
    std::string model, shown;
    for (const char* what :
         {"a carriage return", "a line feed", "the byte 0x9B", "a bidi override", "a backslash"}) {
        model += zuqorTest::hostileText(what).bytes;
        shown += zuqorTest::hostileText(what).shown;
    }
    setUnpluggedCaptureModel(model);
    plugCapture();
    const std::optional<std::string> added = qorls.nextLine();
    ASSERT_TRUE(added);
    EXPECT_EQ(zuqorTest::unsafeIn(*added), "") << *added;
    EXPECT_EQ(withoutTime(*added), "added 0e:00.0 QOR3Port4Dev1 (" + shown + ") on QOR3 port 4");

    EXPECT_EQ(qorls.end(SIGTERM), 0);
    EXPECT_EQ(qorls.rest(), "") << "no line more than the changes";
    EXPECT_EQ(qorls.restOfErrors(), "");
}

TEST_F(QorlsWatch, GivesOneJsonObjectPerLineUntilSigint) {
    cWatchingQorls qorls(root(), {"--watch", "0.2", "--json"});
    ASSERT_TRUE(qorls.nextErrorLine());
    unplugCapture();
    setPort2Width(2);
    // One session or two: in one, the box at 03:00.0 comes before the module at 0e:00.0.
    const std::optional<std::string> first = qorls.nextLine();
    const std::optional<std::string> second = qorls.nextLine();
    ASSERT_TRUE(first && second);
    nlohmann::json removed = nlohmann::json::parse(*first);
    nlohmann::json link = nlohmann::json::parse(*second);
    if (removed.at("event") == "link") std::swap(removed, link);

    EXPECT_EQ(removed.at("event"), "removed");
    EXPECT_EQ(removed.at("device").at("address"), "0e:00.0");
    EXPECT_EQ(removed.at("device").at("deviceName"), "QOR3Port4Dev1");
    EXPECT_EQ(removed.at("device").at("modelName"), "QOR Capture Module M1");
    EXPECT_TRUE(removed.at("time").is_string());

    EXPECT_EQ(link.at("event"), "link");
    EXPECT_EQ(link.at("port"), (nlohmann::json{{"index", 1}, {"name", "2"}}));
    EXPECT_EQ(link.at("from").get<std::string>().rfind("x4", 0), 0u) << link;
    EXPECT_EQ(link.at("to").get<std::string>().rfind("x2 of x4", 0), 0u) << link;
    EXPECT_EQ(link.at("device").at("address"), "03:00.0");
    EXPECT_EQ(link.at("device").at("downstreamPorts").at(1).at("linkWidth"), 2);

    renameSwitchBox("QOR7");
    const std::optional<std::string> renamedLine = qorls.nextLine();
    ASSERT_TRUE(renamedLine);
    const nlohmann::json renamed = nlohmann::json::parse(*renamedLine);
    EXPECT_EQ(renamed.at("event"), "renamed");
    EXPECT_EQ(renamed.at("from"), "QOR3");
    EXPECT_EQ(renamed.at("to"), "QOR7");
    EXPECT_EQ(renamed.at("device").at("terminalDeviceName"), "QOR7");

    EXPECT_EQ(qorls.end(SIGINT), 0);
    EXPECT_EQ(qorls.restOfErrors(), "");
}

TEST_F(QorlsWatch, WatchesOnlyTheSelectionWhichMayMatchNothingYet) {
    unplugCapture();
    cWatchingQorls qorls(root(), {"--watch=0.2", "0e:00.0"});
    EXPECT_EQ(qorls.nextErrorLine(), "qorls: watching 0 of 8 devices; a new session every 0.2 s");
    // Not watched: the box's link. The capture module's return is what comes first.
    setPort2Width(1);
    plugCapture();
    const std::optional<std::string> line = qorls.nextLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(withoutTime(*line),
              "added 0e:00.0 QOR3Port4Dev1 (QOR Capture Module M1) on QOR3 port 4");
    EXPECT_EQ(qorls.end(SIGTERM), 0);
    EXPECT_EQ(qorls.rest(), "");
}

// The sandbox qorls copied beside a lib/ of its own, whose bridge library the test takes away
// and puts back: without it no session opens. The program finds the manager library through its
// run path, and the manager library the others in its own directory.
class cQorlsWithOwnLibraries {
public:
    cQorlsWithOwnLibraries() {
        const std::string from = ZUQOR_SANDBOX_LIBRARY_DIR;
        copy(ZUQOR_SANDBOX_QORLS, program());
        std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
        for (const char* library :
             {ZUQOR_SANDBOX_MANAGER_SONAME, "libzurelocations.so.0", "libzupcibrd.so.1"})
            copy(from + "/" + library, libraries() + "/" + library);
    }
    cQorlsWithOwnLibraries(const cQorlsWithOwnLibraries&) = delete;
    cQorlsWithOwnLibraries& operator=(const cQorlsWithOwnLibraries&) = delete;

    std::string program() const { return mDirectory.path() + "/bin/qorls"; }
    void takeBridgeLibrary() const {
        std::filesystem::rename(bridge(), mDirectory.path() + "/away");
    }
    void returnBridgeLibrary() const {
        std::filesystem::rename(mDirectory.path() + "/away", bridge());
    }

private:
    std::string libraries() const { return mDirectory.path() + "/lib"; }
    std::string bridge() const { return libraries() + "/libzupcibrd.so.1"; }
    static void copy(const std::string& from, const std::string& to) {
        zuqorTest::writeFile(to, zuqorTest::readFile(from));
    }

    zuqorTest::cTemporaryDirectory mDirectory;
};

TEST_F(QorlsWatch, GoesOnAfterASessionThatFailedAndComparesWithTheLastThatWorked) {
    const cQorlsWithOwnLibraries own;
    cWatchingQorls qorls(root(), {"--watch=0.2"}, own.program());
    ASSERT_EQ(qorls.nextErrorLine(), "qorls: watching 9 devices; a new session every 0.2 s");
    own.takeBridgeLibrary();
    const std::optional<std::string> failure = qorls.nextErrorLine();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->rfind("qorls: opening a session failed with status", 0), 0u) << *failure;
    EXPECT_NE(failure->find("libzupcibrd.so.1"), std::string::npos) << *failure;
    const std::string goesOn = "; trying again every 0.2 s";
    EXPECT_EQ(failure->substr(failure->size() - goesOn.size()), goesOn) << *failure;
    // Unplugged while no session opens: the next one that does finds it gone.
    unplugCapture();
    own.returnBridgeLibrary();
    const std::optional<std::string> removed = qorls.nextLine();
    ASSERT_TRUE(removed);
    EXPECT_EQ(withoutTime(*removed), "removed 0e:00.0 QOR3Port4Dev1");
    EXPECT_EQ(qorls.end(SIGTERM), 0);
    EXPECT_EQ(qorls.rest(), "");
    // The failure of each further session went unsaid: its message was the same.
    EXPECT_EQ(qorls.restOfErrors(), "");
}

TEST_F(QorlsWatch, EndsWithStatus1WhenTheReaderOfItsOutputGoesAway) {
    cWatchingQorls qorls(root(), {"--watch=0.2"});
    ASSERT_TRUE(qorls.nextErrorLine());
    // Nothing changes, so qorls has nothing to write: it must notice the closed pipe on its own.
    qorls.closeOutput();
    EXPECT_EQ(qorls.end(), 1);
    EXPECT_EQ(qorls.restOfErrors(), "qorls: writing the output failed: its reader closed it\n");
}

// ---- The sandbox qorls --root CAPTURE ended by a signal ----

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return children;
    while (const dirent* entry = readdir(processes)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        // After the name in parentheses: the state, then the parent.
        char state = 0;
        long parentOfEntry = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %ld", &state, &parentOfEntry) ==
                2 &&
            parentOfEntry == parent)
            children.push_back(pid);
    }
    closedir(processes);
    return children;
}

bool isGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// An environment variable set for the life of the object, for the programs that the test starts.
class cVariable {
public:
    cVariable(const char* name, const std::string& value) : mName(name) {
        if (const char* old = std::getenv(name)) mOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~cVariable() {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }
    cVariable(const cVariable&) = delete;
    cVariable& operator=(const cVariable&) = delete;

private:
    const char* mName;
    std::optional<std::string> mOld;
};

// Runs an action when it goes.
class cAtEnd {
public:
    explicit cAtEnd(std::function<void()> action) : mAction(std::move(action)) {}
    ~cAtEnd() { mAction(); }
    cAtEnd(const cAtEnd&) = delete;
    cAtEnd& operator=(const cAtEnd&) = delete;

private:
    std::function<void()> mAction;
};

// The demo machine captured by qorcapture, replayed by qorls --root with a temporary directory
// of the test's own, which must be empty again whenever qorls has ended.
class QorlsRootCapture : public QorlsWatch {
protected:
    void SetUp() override {
        mArchive = mScratch.file("machine.tar.gz");
        const zuqorTest::sProgramResult captured =
            zuqorTest::runProgram({ZUQOR_QORCAPTURE, mArchive, "--root", root()}, mScratch.path());
        ASSERT_EQ(captured.exitStatus, 0) << captured.err;
        std::filesystem::create_directories(temporary());
    }

    std::string temporary() const { return mScratch.file("tmp"); }
    std::vector<std::string> replays() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temporary()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    zuqorTest::cTemporaryDirectory mScratch;
    std::string mArchive;
};

TEST_F(QorlsRootCapture, RemovesTheReplayAndItsListingOnEverySignal) {
    const cVariable tmpdir("TMPDIR", temporary());
    const struct {
        int signal;
        int status;  // a watch ends with 0 on SIGINT and SIGTERM, SIGHUP ends it
    } cases[] = {{SIGHUP, 128 + SIGHUP}, {SIGTERM, 0}, {SIGINT, 0}};
    for (const auto& c : cases) {
        cWatchingQorls qorls(mScratch.path(), {"--root", mArchive, "--watch=0.2"});
        // The listing inside the replay says this once its first session is done.
        ASSERT_EQ(qorls.nextErrorLine(), "qorls: watching 9 devices; a new session every 0.2 s")
            << strsignal(c.signal);
        const std::vector<pid_t> listing = childrenOf(qorls.pid());
        ASSERT_EQ(listing.size(), 1u) << strsignal(c.signal);
        ASSERT_EQ(replays().size(), 1u) << strsignal(c.signal);

        EXPECT_EQ(qorls.end(c.signal), c.status) << strsignal(c.signal);
        EXPECT_EQ(qorls.restOfErrors(), "") << strsignal(c.signal);
        EXPECT_TRUE(replays().empty()) << strsignal(c.signal);
        EXPECT_TRUE(isGone(listing[0])) << strsignal(c.signal);
    }
}

TEST_F(QorlsRootCapture, SigtermWhileUnpackingRemovesWhatWasUnpacked) {
    // gzip is found through PATH: this one says that the unpacking began, with the number of the
    // process that unpacks, and then holds the unpacking until the test lets it go.
    const std::string began = mScratch.file("began");
    const std::string release = mScratch.file("release");
    ASSERT_EQ(mkfifo(began.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
    zuqorTest::writeFile(mScratch.file("bin/gzip"), "#!/bin/sh\nexec 3<> '" + release +
                                                        "'\necho \"$PPID\" > '" + began +
                                                        "'\nread -r line <&3\nexit 1\n");
    std::filesystem::permissions(mScratch.file("bin/gzip"), std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const cVariable searched("PATH", mScratch.file("bin") + ":" + (path ? path : "/usr/bin:/bin"));
    const cVariable tmpdir("TMPDIR", temporary());

    // Lets gzip go: its exit ends an unpacking that is still running.
    const auto releaseGzip = [&release] {
        const int fd = open(release.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        EXPECT_EQ(write(fd, "\n", 1), 1);
        close(fd);
    };
    // Also when an assertion ends the test, after qorls (declared below) is killed.
    const cAtEnd releasedAtEnd(releaseGzip);
    cWatchingQorls qorls(mScratch.path(), {"--root", mArchive, "-l"});
    const int beganEnd = open(began.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(beganEnd, 0);
    pollfd ready = {beganEnd, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, kPatienceMilliseconds), 1) << "gzip was not started";
    char number[32] = "";
    ASSERT_GT(read(beganEnd, number, sizeof number - 1), 0);
    close(beganEnd);
    const pid_t unpacking = static_cast<pid_t>(std::atoi(number));
    ASSERT_EQ(childrenOf(qorls.pid()), std::vector<pid_t>{unpacking});
    ASSERT_EQ(replays().size(), 1u);

    kill(qorls.pid(), SIGTERM);
    // Not waiting for the unpacking to finish: gzip still holds it.
    const bool ended = qorls.awaitEndOfErrors();
    releaseGzip();
    EXPECT_TRUE(ended) << "qorls waited for the unpacking";
    EXPECT_EQ(qorls.end(), 128 + SIGTERM);
    EXPECT_EQ(qorls.rest(), "");
    EXPECT_TRUE(replays().empty());
    EXPECT_TRUE(isGone(unpacking));
}

TEST_F(QorlsRootCapture, AnArchiveThatCannotBeUnpackedLeavesNothing) {
    const cVariable tmpdir("TMPDIR", temporary());
    const std::string bytes = zuqorTest::readFile(mArchive);
    const std::string cut = mScratch.file("cut.tar.gz");
    zuqorTest::writeFile(cut, bytes.substr(0, bytes.size() / 2));
    cWatchingQorls qorls(mScratch.path(), {"--root", cut});
    EXPECT_EQ(qorls.end(), 1);
    EXPECT_NE(qorls.restOfErrors().find("qorls: " + cut + ": "), std::string::npos)
        << qorls.restOfErrors();
    EXPECT_TRUE(replays().empty());
}

}  // namespace
