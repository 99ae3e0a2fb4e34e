// The PCI plug-in's state files as a hostile user, a broken install or a broken file leaves them,
// each case run through the sandbox qorls as root and as an ordinary user: no run hangs, no file
// outside the state directory is read or written, no stored name is lost, and where the devices
// cannot be listed with their names qorls says why.
#include "../support/ordinaryUser.h"
#include "../support/qorsimSandbox.h"
#include "../support/reachableCopy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zuqorTest::kOrdinaryUser;
using zuqorTest::readFile;
using zuqorTest::writeFile;

const std::string kSandboxLibraries = fs::path(ZUQOR_SANDBOX_MANAGER).parent_path().string();

enum class eUser { root, ordinary };

const char* nameOf(eUser user) { return user == eUser::root ? "root" : "an ordinary user"; }

struct sRun {
    int exitStatus = -1;  // 128 + N when signal N ended qorls
    // Address -> device name of every device that the PCI plug-in named (bases QOR, QXC).
    std::map<std::string, std::string> named;
    std::string err;
};

class HostileStateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        mSandbox = std::make_unique<zuqorTest::cQorsimSandbox>(
            readFile(std::string(ZUQOR_EXAMPLE_TOPOLOGIES) + "/hostCardAndSwitchBox.json"),
            std::vector<std::string>{"--models", ZUQOR_EXAMPLE_MODELS, "--pci-plugin",
                                     mReachable.of(kSandboxLibraries + "/libzuqorpci.so")});
        // Open to the ordinary user, as a machine's root is.
        ASSERT_EQ(chmod(mSandbox->directory().c_str(), 0755), 0);
        ASSERT_EQ(chmod(mScratch.path().c_str(), 0777), 0);
        const sRun first = run(eUser::root);
        ASSERT_EQ(first.exitStatus, 0) << first.err;
        ASSERT_EQ(first.err, "");
        mNames = first.named;
        ASSERT_EQ(mNames.size(), 2u);
        mNamesText = readFile(names());
    }

    std::string state() const { return mSandbox->root() + "/var/lib/zuqormanager"; }
    std::string names() const { return state() + "/zuqorpci.ini"; }
    std::string lock() const { return state() + "/zuqorpci.loc"; }

    // The sandbox qorls --json, as `user`, with an optional limit of the file size, from the copy
    // that both users reach. A run that hangs is ended by an alarm after a minute and shows as
    // 128 + SIGALRM.
    sRun run(eUser user, rlim_t fileSizeLimit = RLIM_INFINITY) const {
        const std::string out = mScratch.path() + "/out", err = mScratch.path() + "/err";
        std::remove(out.c_str());
        std::remove(err.c_str());
        const pid_t child = fork();
        if (child == 0) {
            alarm(60);
            const struct rlimit limit = {fileSizeLimit, fileSizeLimit};
            if (fileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(120);
            if (user == eUser::ordinary &&
                (setgroups(0, nullptr) != 0 || setgid(kOrdinaryUser) != 0 ||
                 setuid(kOrdinaryUser) != 0)) {
                _exit(121);
            }
            // Under a size limit qorls's own output would meet it, so it goes nowhere.
            const bool limited = fileSizeLimit != RLIM_INFINITY;
            if (chdir(mSandbox->root().c_str()) != 0 ||
                !freopen(limited ? "/dev/null" : out.c_str(), "w", stdout) ||
                !freopen(limited ? "/dev/null" : err.c_str(), "w", stderr)) {
                _exit(122);
            }
            const zuqorTest::cLoaderPathToCopy loaderPath(mReachable);
            const std::string& qorls = mReachable.of(ZUQOR_SANDBOX_QORLS);
            execl(qorls.c_str(), qorls.c_str(), "--json", static_cast<char*>(nullptr));
            _exit(123);
        }
        sRun result;
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child) {
            result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        result.err = readFile(err);
        const nlohmann::json document = nlohmann::json::parse(readFile(out), nullptr, false);
        if (document.is_object() && document.contains("devices")) {
            for (const nlohmann::json& device : document["devices"]) {
                const nlohmann::json& name = device.at("deviceName");
                if (name.is_string() && name.get<std::string>().rfind("Q", 0) == 0 &&
                    name.get<std::string>().find("Port") == std::string::npos) {
                    result.named[device.at("address")] = name;
                }
            }
        }
        return result;
    }

    // Both users in turn; `check` sees each run.
    void forBothUsers(const std::function<void(eUser, const sRun&)>& check) const {
        for (const eUser user : {eUser::root, eUser::ordinary}) {
            SCOPED_TRACE(nameOf(user));
            const sRun result = run(user);
            ASSERT_LT(result.exitStatus, 128) << "qorls was ended by a signal: " << result.err;
            check(user, result);
        }
    }

    // The names file without the section of `address`'s device, so that its next run needs a
    // new name there, which only a writer can give.
    void forgetOne() const {
        const std::string text = readFile(names());
        const std::size_t second = text.find("\n[");
        ASSERT_NE(second, std::string::npos) << text;
        writeFile(names(), text.substr(0, second + 1));
    }

    // qorls and the sandbox libraries, which the sandbox's registration names.
    const zuqorTest::cReachableCopy mReachable{{ZUQOR_SANDBOX_QORLS, kSandboxLibraries}};
    std::unique_ptr<zuqorTest::cQorsimSandbox> mSandbox;
    zuqorTest::cTemporaryDirectory mScratch;
    std::map<std::string, std::string> mNames;
    std::string mNamesText;
};

bool says(const sRun& result, const std::string& words) {
    return result.err.find("qorls: warning: ") != std::string::npos &&
           result.err.find(words) != std::string::npos;
}

// A lock that another process keeps (stopped, hostile): the writer gives up after its bound and
// is told who holds it; readers do not need that lock at all.
TEST_F(HostileStateFiles, ALockHeldForGood) {
    const int descriptor = open(lock().c_str(), O_RDWR);
    ASSERT_GE(descriptor, 0);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(descriptor, F_SETLK, &whole), 0);
    forBothUsers([&](eUser user, const sRun& result) {
        if (user == eUser::root) {
            EXPECT_TRUE(result.named.empty());
            EXPECT_TRUE(says(result, "was locked by process " + std::to_string(getpid())))
                << result.err;
        } else {
            EXPECT_EQ(result.named, mNames);
            EXPECT_EQ(result.err, "");
        }
    });
    close(descriptor);
    EXPECT_EQ(readFile(names()), mNamesText);
}

// A lock that another process holds for a while: the writer says on standard error who holds it
// and that it waits, once, and lists the devices with their names when the lock is free.
TEST_F(HostileStateFiles, ALockHeldForAWhile) {
    const std::string err = mScratch.path() + "/err";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        const int descriptor = open(lock().c_str(), O_RDWR);
        if (descriptor < 0 || fcntl(descriptor, F_SETLK, &whole) != 0) _exit(1);
        if (write(ready[1], "l", 1) != 1) _exit(2);
        // Held until qorls says that it waits, however slowly it starts; at most 20 s, after
        // which a qorls that never said so has given up the wait long ago.
        for (int pause = 0; pause < 400; ++pause) {
            char text[4096] = {};
            const int said = open(err.c_str(), O_RDONLY);
            const ssize_t count = said < 0 ? 0 : read(said, text, sizeof text - 1);
            if (said >= 0) close(said);
            if (count > 0 && std::strstr(text, "waiting")) break;
            usleep(50000);
        }
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    close(ready[1]);
    char byte = 0;
    const bool locked = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    const sRun result = locked ? run(eUser::root) : sRun{};
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(locked && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.named, mNames) << result.err;
    const std::string said =
        "zuqorpci.loc is locked by process " + std::to_string(holder) + "; waiting for it";
    EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
    // Said once, and nothing else: the lock was free by the end of the session.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// A names file grown by one huge section loads in time linear in its size, and is kept whole.
TEST_F(HostileStateFiles, OneHugeSection) {
    std::string text = mNamesText;
    for (int key = 0; key < 80000; ++key) text += "k" + std::to_string(key) + " = v\n";
    writeFile(names(), text);
    forBothUsers([&](eUser, const sRun& result) {
        EXPECT_EQ(result.named, mNames);
        EXPECT_EQ(result.err, "");
    });
    const std::string after = readFile(names());
    EXPECT_NE(after.find("k79999 = v"), std::string::npos);
    EXPECT_NE(after.find("k0 = v"), std::string::npos);
}

// Two positions that hold one name: the first entry keeps it, the other position gets a fresh
// one and the file is repaired, so that both devices stay listed from then on.
TEST_F(HostileStateFiles, TwoPositionsWithOneName) {
    const std::string first = mNames.begin()->second, second = std::next(mNames.begin())->second;
    std::string text = mNamesText;
    const std::size_t at = text.rfind("\"" + second + "\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, second.size() + 2, "\"" + first + "\"");
    writeFile(names(), text);
    const sRun repaired = run(eUser::root);
    ASSERT_EQ(repaired.named.size(), 2u) << repaired.err;
    EXPECT_NE(repaired.named.begin()->second, std::next(repaired.named.begin())->second);
    forBothUsers([&](eUser, const sRun& result) {
        EXPECT_EQ(result.named, repaired.named);
        EXPECT_EQ(result.err, "");
    });
}

TEST_F(HostileStateFiles, AWideByteOrderMark) {
    for (const std::string& mark :
         {std::string("\xFF\xFE"), std::string("\xFE\xFF", 2), std::string("\xFF\xFE\0\0", 4)}) {
        writeFile(names(), mark + mNamesText);
        forBothUsers([&](eUser, const sRun& result) {
            EXPECT_TRUE(result.named.empty());
            EXPECT_TRUE(says(result, "byte order mark, which the PCI plug-in refuses"))
                << result.err;
        });
        // Not ours to rewrite: left as it is.
        EXPECT_EQ(readFile(names()), mark + mNamesText);
    }
}

// In a state directory that others may write, the names file replaced by a link to a secret:
// the link is refused, not followed; the secret is neither read into a names file nor changed.
TEST_F(HostileStateFiles, ANamesFileThatIsALink) {
    ASSERT_EQ(chmod(state().c_str(), 0777), 0);
    const std::string secret = mSandbox->directory() + "/secret";
    writeFile(secret, "[Secret]\nKey = \"private\"\n");
    ASSERT_EQ(chmod(secret.c_str(), 04700), 0);
    ASSERT_EQ(std::remove(names().c_str()), 0);
    ASSERT_EQ(symlink(secret.c_str(), names().c_str()), 0);
    forBothUsers([&](eUser, const sRun& result) {
        EXPECT_TRUE(result.named.empty());
        EXPECT_TRUE(says(result, "zuqorpci.ini is a symbolic link")) << result.err;
    });
    EXPECT_TRUE(fs::is_symlink(names()));
    EXPECT_EQ(readFile(secret), "[Secret]\nKey = \"private\"\n");
    struct stat info = {};
    ASSERT_EQ(stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 04700u);
    for (const fs::directory_entry& entry : fs::directory_iterator(state())) {
        if (entry.is_symlink()) continue;
        EXPECT_EQ(readFile(entry.path()).find("private"), std::string::npos) << entry.path();
    }
}

// FIFOs and directories in the state files' place: refused at once, never waited on.
TEST_F(HostileStateFiles, StateFilesThatAreNoRegularFiles) {
    const struct {
        std::string path;
        bool fifo;
        std::string words;
    } cases[] = {
        {names(), true, "zuqorpci.ini is a FIFO"},
        {lock(), true, "zuqorpci.loc is a FIFO"},
        {lock(), false, "zuqorpci.loc is a directory"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.words);
        const std::string kept = mSandbox->directory() + "/kept";
        ASSERT_EQ(rename(testCase.path.c_str(), kept.c_str()), 0);
        ASSERT_EQ(testCase.fifo ? mkfifo(testCase.path.c_str(), 0666)
                                : mkdir(testCase.path.c_str(), 0755),
                  0);
        forBothUsers([&](eUser, const sRun& result) {
            EXPECT_TRUE(result.named.empty());
            EXPECT_TRUE(says(result, testCase.words)) << result.err;
        });
        EXPECT_EQ(testCase.fifo ? fs::is_fifo(testCase.path) : fs::is_directory(testCase.path),
                  true);
        fs::remove(testCase.path);
        ASSERT_EQ(rename(kept.c_str(), testCase.path.c_str()), 0);
    }
}

// Who may do what: everyone reads the names, only a writer of the lock file gives new ones, and
// each user is told what keeps the plug-in from serving it.
TEST_F(HostileStateFiles, PermissionsOfTheStateFiles) {
    struct stat info = {};
    ASSERT_EQ(stat(lock().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(names().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // No lock file, in a directory that only root may write.
    ASSERT_EQ(std::remove(lock().c_str()), 0);
    EXPECT_EQ(run(eUser::ordinary).named, mNames);
    EXPECT_EQ(run(eUser::root).named, mNames);
    EXPECT_TRUE(fs::is_regular_file(lock()));

    // A names file that the user may not read.
    ASSERT_EQ(chmod(names().c_str(), 0600), 0);
    const sRun unreadable = run(eUser::ordinary);
    EXPECT_TRUE(unreadable.named.empty());
    EXPECT_TRUE(says(unreadable, "zuqorpci.ini cannot be read by this user")) << unreadable.err;
    EXPECT_EQ(run(eUser::root).named, mNames);
    ASSERT_EQ(chmod(names().c_str(), 0644), 0);

    // A new name is for a writer to give; once given, the reader sees it too.
    forgetOne();
    EXPECT_LT(run(eUser::ordinary).named.size(), mNames.size());
    EXPECT_EQ(run(eUser::root).named.size(), mNames.size());
    EXPECT_EQ(run(eUser::ordinary).named.size(), mNames.size());
}

// State files that an administrator opened to all users, in a sticky directory: a user's rename
// over root's names file is refused, and the save goes in place instead.
TEST_F(HostileStateFiles, ASaveInAStickyDirectory) {
    ASSERT_EQ(chmod(state().c_str(), 01777), 0);
    ASSERT_EQ(chmod(names().c_str(), 0666), 0);
    ASSERT_EQ(chmod(lock().c_str(), 0666), 0);
    forgetOne();
    const sRun result = run(eUser::ordinary);
    EXPECT_EQ(result.named.size(), mNames.size()) << result.err;
    EXPECT_EQ(result.err, "");
    struct stat info = {};
    ASSERT_EQ(stat(names().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << "the names file was replaced, not written in place";
    EXPECT_EQ(run(eUser::root).named, result.named);
    for (const fs::directory_entry& entry : fs::directory_iterator(state())) {
        EXPECT_EQ(entry.path().filename().string().find("TMP"), std::string::npos) << entry.path();
    }
}

// A file size limit below the names file's size fails the save and keeps the file whole, instead
// of ending the process with SIGXFSZ.
TEST_F(HostileStateFiles, ASmallFileSizeLimit) {
    forgetOne();
    const std::string before = readFile(names());
    const sRun limited = run(eUser::root, 16);
    EXPECT_LT(limited.exitStatus, 128) << "qorls was ended by a signal";
    EXPECT_EQ(limited.exitStatus, 0) << limited.err;
    EXPECT_EQ(readFile(names()), before);
    EXPECT_EQ(run(eUser::root).named.size(), mNames.size());
}

}  // namespace
