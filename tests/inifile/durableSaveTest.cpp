#include "../support/temporaryDirectory.h"
#include "error/zuerrCodes.h"
#include "inifile/cIniFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace zuerr = ZUQOR_NAMESPACE::zuerr;
using ZUQOR_NAMESPACE::cIniFile;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;

constexpr uid_t kNobody = 65534;
// Exit code of a child that could not put itself in the situation the test needs.
constexpr int kCannotArrange = 77;

// CR LF line ends and a comment, so that the rewritten file is visibly the writer's form.
const std::string kOldContent =
    "; remembered names\r\n[MR0:1.0]\r\nModel = \"A\"\r\n"
    "TerminalName = \"QOR1\"\r\n\r\n[MR0:9.0]\r\nModel = \"Z\"\r\n"
    "Note = \"" +
    std::string(2000, 'z') + "\"\r\n";

using Edit = std::function<void(cIniFile&, tStatus*)>;

struct NamedEdit {
    const char* name;
    Edit apply;
};

void grow(cIniFile& ini, tStatus* status) {
    ini.setString("MR0:2.0", "Model", "card \"B\"\t\\", status);
    ini.setString("MR0:2.0", "TerminalName", std::string(3000, 'n').c_str(), status);
    ini.setI32("MR0:1.0", "Count", -7, status);
}

void shrink(cIniFile& ini, tStatus* status) {
    ini.removeSection("MR0:9.0", status);
    ini.setString("MR0:1.0", "Model", "A2", status);
}

const NamedEdit kEdits[] = {{"grow", grow}, {"shrink", shrink}};

std::string read(const std::string& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

struct stat statOf(const std::string& file) {
    struct stat info = {};
    EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
    return info;
}

std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The child's exit code, or -1 when it did not exit normally.
int runInChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(body());  // _exit: no handlers of the test program run twice
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child: a size limit on every file the process writes, reported as a failed write.
void limitFileSize(std::size_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kCannotArrange);
}

// In a child: grows `file` and saves it where no file may exceed `limit` bytes; 0 when the save
// fails as it must, 1 when it does not.
int saveGrownBeyond(const std::string& file, std::size_t limit) {
    tStatus status;
    cIniFile ini;
    ini.open(file.c_str(), 0, &status);
    grow(ini, &status);
    if (status.code != 0) return kCannotArrange;
    limitFileSize(limit);
    ini.saveDurably(&status);
    return status.code == zuerr::kIniFileErrRefused ? 0 : 1;
}

// In a child: makes sure the process may write the file but create nothing in its directory.
// Root gives up its rights; another user relies on the directory being read-only for it.
void loseCreateRights(const std::string& directory, const std::string& file) {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(kCannotArrange);
    }
    if (access(directory.c_str(), W_OK) == 0 || access(file.c_str(), W_OK) != 0) {
        _exit(kCannotArrange);
    }
}

struct Outcome {
    std::int64_t code;
    bool modifiedOnDisk;  // as the object sees its file right after the save
};

// Opens the file read-write, edits it and saves it durably.
Outcome editAndSaveDurably(const std::string& file, const Edit& edit) {
    tStatus status;
    cIniFile ini;
    ini.open(file.c_str(), 0, &status);
    edit(ini, &status);
    ini.saveDurably(&status);
    const bool modified = ini.isModifiedOnDisk(&status);
    return {status.code, modified};
}

class DurableSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reachable for the unprivileged child of the in-place tests.
        ASSERT_EQ(chmod(mDirectory.c_str(), 0755), 0);
    }
    void TearDown() override {
        // Writable again, so that the directory's removal reaches what lies inside.
        if (!mLocked.empty()) chmod(mLocked.c_str(), 0755);
    }

    std::string path(const std::string& name) const { return mDirectory + "/" + name; }

    // Writes the old content with a modification time long past, so that a save that forgot to
    // remember the new time is seen by isModifiedOnDisk.
    std::string writeOld(const std::string& file, mode_t mode = 0644) const {
        std::ofstream(file, std::ios::binary) << kOldContent;
        EXPECT_EQ(chmod(file.c_str(), mode), 0);
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        return file;
    }

    // What save writes for the old content after the edit.
    std::string savedBySave(const Edit& edit) const {
        const std::string file = writeOld(path("reference.ini"));
        tStatus status;
        cIniFile ini;
        ini.open(file.c_str(), 0, &status);
        edit(ini, &status);
        ini.save(&status);
        EXPECT_EQ(status.code, 0);
        const std::string bytes = read(file);
        unlink(file.c_str());
        return bytes;
    }

    // A root-owned 0755 directory holding a 0666 file of the old content; for a caller that is
    // not root, the directory is made read-only instead.
    std::string prepareLockedDirectory() {
        mLocked = path("locked");
        EXPECT_EQ(mkdir(mLocked.c_str(), 0755), 0);
        const std::string file = writeOld(mLocked + "/names.ini", 0666);
        if (geteuid() != 0) {
            EXPECT_EQ(chmod(mLocked.c_str(), 0555), 0);
        }
        return file;
    }

    zuqorTest::cTemporaryDirectory mTemporary;
    std::string mDirectory = mTemporary.path();
    std::string mLocked;
};

TEST_F(DurableSaveTest, WritesWhatSaveWritesAndLeavesNothingBehind) {
    for (const NamedEdit& edit : kEdits) {
        SCOPED_TRACE(edit.name);
        const std::string expected = savedBySave(edit.apply);
        const std::string file = writeOld(path("names.ini"));
        const ino_t before = statOf(file).st_ino;

        const Outcome outcome = editAndSaveDurably(file, edit.apply);
        EXPECT_EQ(outcome.code, 0);
        EXPECT_FALSE(outcome.modifiedOnDisk);
        EXPECT_NE(read(file), kOldContent);
        EXPECT_EQ(read(file), expected);
        EXPECT_NE(statOf(file).st_ino, before) << "not replaced through a temporary file";
        EXPECT_EQ(entriesOf(mDirectory), std::vector<std::string>{"names.ini"});
    }
}

// The replacement keeps the permission bits whatever the umask, a missing file is created with
// 0666, and root keeps the owner and group of the file.
TEST_F(DurableSaveTest, KeepsModeAndOwnerUnderRestrictiveUmask) {
    struct UmaskScope {
        mode_t former = umask(077);
        ~UmaskScope() { umask(former); }
    } umaskScope;

    for (const mode_t mode : {0666, 0640, 0604}) {
        SCOPED_TRACE(::testing::Message() << "mode 0" << std::oct << mode);
        const std::string file = writeOld(path("names.ini"), mode);
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(editAndSaveDurably(file, grow).code, 0);
        const struct stat after = statOf(file);
        EXPECT_EQ(after.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(after.st_uid, kNobody);
            EXPECT_EQ(after.st_gid, kNobody);
        }
    }

    const std::string missing = path("new.ini");
    tStatus status;
    cIniFile ini;
    ini.open(missing.c_str(), 0, &status);
    ASSERT_EQ(status.code, zuerr::kIniFileErrUnreadable);
    status = tStatus();
    ini.setString("MR0:1.0", "Model", "A", &status);
    ini.saveDurably(&status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(statOf(missing).st_mode & 07777, 0666u);
    EXPECT_EQ(read(missing), "[MR0:1.0]\nModel = \"A\"\n");
}

// A file that holds what the save would write keeps its inode, times and bytes; any other file
// (another form of the same document, an edit) is saved durably with the bytes save writes.
TEST_F(DurableSaveTest, WritesOnlyWhenTheBytesWouldChange) {
    const std::string written = "[S]\nA = \"1\"\nB = 2\n\n[T]\nC = \"x\"\n";
    // Longer than the comparison's buffer, so that a difference lies behind a refill.
    std::string large;
    for (int section = 0; section < 2000; ++section) {
        large += (section == 0 ? "[N" : "\n[N") + std::to_string(section) +
                 "]\nModel = \"QOR ExpressCard E1\"\nTerminalName = \"QXC" +
                 std::to_string(section + 1) + "\"\n";
    }
    const Edit none = [](cIniFile&, tStatus*) {};
    const Edit sameValue = [](cIniFile& ini, tStatus* status) {
        ini.setString("S", "A", "1", status);
    };
    const Edit newValue = [](cIniFile& ini, tStatus* status) {
        ini.setString("T", "C", "y", status);
    };
    const struct {
        const char* name;
        std::string content;
        Edit edit;
        bool writes;
    } cases[] = {
        {"the written form", written, none, false},
        {"an empty file", "", none, false},
        {"a value stored again", written, sameValue, false},
        {"a large written form", large, none, false},
        {"a new value", written, newValue, true},
        {"CR LF line ends", "[S]\r\nA = \"1\"\r\nB = 2\r\n\r\n[T]\r\nC = \"x\"\r\n", none, true},
        {"a comment", "; names\n" + written, none, true},
        {"no last line end", written.substr(0, written.size() - 1), none, true},
        {"an empty line behind", written + "\n", none, true},
        {"other spacing", "[S]\nA=\"1\"\nB = 2\n\n[T]\nC = \"x\"\n", none, true},
        {"a large file with a CR before its last LF", large.substr(0, large.size() - 1) + "\r\n",
         none, true},
        {"a large file cut short", large.substr(0, large.size() - 1), none, true},
    };
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reference = path("reference.ini");
        std::ofstream(reference, std::ios::binary) << c.content;
        std::string expected;
        {
            tStatus status;
            cIniFile ini;
            ini.open(reference.c_str(), 0, &status);
            c.edit(ini, &status);
            ini.save(&status);
            ASSERT_EQ(status.code, 0);
            expected = read(reference);
        }
        const std::string file = path("names.ini");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
        const struct stat before = statOf(file);

        tStatus status;
        cIniFile ini;
        ini.open(file.c_str(), 0, &status);
        c.edit(ini, &status);
        EXPECT_EQ(ini.saveDurablyWhenChanged(&status), c.writes);
        EXPECT_EQ(status.code, 0);
        EXPECT_FALSE(ini.isModifiedOnDisk(&status));
        const struct stat after = statOf(file);
        EXPECT_EQ(read(file), expected);
        EXPECT_EQ(after.st_ino != before.st_ino, c.writes);
        EXPECT_EQ(after.st_mtime != before.st_mtime, c.writes);
        EXPECT_EQ(c.writes, c.content != expected) << "the case does not test what it says";
        unlink(reference.c_str());
        unlink(file.c_str());
        EXPECT_TRUE(entriesOf(mDirectory).empty()) << "a temporary file left";
    }
}

TEST_F(DurableSaveTest, RefusesWithoutOpenFileAndAfterEarlierError) {
    cIniFile never;
    tStatus status;
    never.saveDurably(&status);
    EXPECT_EQ(status.code, zuerr::kIniFileErrNotOpen);

    const std::string file = writeOld(path("names.ini"));
    cIniFile ini;
    tStatus clean;
    ini.open(file.c_str(), 0, &clean);
    grow(ini, &clean);
    ASSERT_EQ(clean.code, 0);
    tStatus failed;
    failed.record(zuerr::kIniFileErrNoKey, "earlier", "earlier", 1);
    ini.saveDurably(&failed);
    EXPECT_EQ(failed.code, zuerr::kIniFileErrNoKey);
    EXPECT_EQ(read(file), kOldContent);
}

// A child may write just one byte less than the new content needs; its save fails and the file
// keeps every byte of its old content.
TEST_F(DurableSaveTest, FailedSaveThroughTemporaryKeepsOldFile) {
    const std::size_t newSize = savedBySave(grow).size();
    const std::string file = writeOld(path("names.ini"));

    const int result = runInChild([&] { return saveGrownBeyond(file, newSize - 1); });
    ASSERT_EQ(result, 0) << "1: the save did not fail as it should";
    EXPECT_EQ(read(file), kOldContent);
    EXPECT_EQ(entriesOf(mDirectory), std::vector<std::string>{"names.ini"});
}

TEST_F(DurableSaveTest, FailedSaveInPlaceKeepsOldFile) {
    const std::size_t newSize = savedBySave(grow).size();
    const std::string file = prepareLockedDirectory();
    const ino_t before = statOf(file).st_ino;

    const int result = runInChild([&] {
        loseCreateRights(mLocked, file);
        return saveGrownBeyond(file, newSize - 1);
    });
    if (result == kCannotArrange) GTEST_SKIP() << "no way to write a file in a closed directory";
    ASSERT_EQ(result, 0) << "1: the save did not fail as it should";
    EXPECT_EQ(read(file), kOldContent);
    EXPECT_EQ(statOf(file).st_ino, before);
    EXPECT_EQ(entriesOf(mLocked), std::vector<std::string>{"names.ini"});
}

TEST_F(DurableSaveTest, SavesInPlaceWhereNoFileCanBeCreated) {
    for (const NamedEdit& edit : kEdits) {
        SCOPED_TRACE(edit.name);
        const std::string expected = savedBySave(edit.apply);
        const std::string file = prepareLockedDirectory();
        const struct stat before = statOf(file);

        const int result = runInChild([&] {
            loseCreateRights(mLocked, file);
            const Outcome outcome = editAndSaveDurably(file, edit.apply);
            return outcome.code == 0 && !outcome.modifiedOnDisk ? 0 : 1;
        });
        if (result == kCannotArrange)
            GTEST_SKIP() << "no way to write a file in a closed directory";
        ASSERT_EQ(result, 0) << "1: the save failed, or the file counts as modified afterwards";
        EXPECT_EQ(read(file), expected);
        const struct stat after = statOf(file);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode & 07777, 0666u);
        EXPECT_EQ(entriesOf(mLocked), std::vector<std::string>{"names.ini"});

        chmod(mLocked.c_str(), 0755);
        zuqorTest::cTemporaryDirectory::removeTree(mLocked);
    }
}

// A reader holds a shared lock of its open file while it reads: a save in place waits for it,
// and fails with the old content whole when the reader keeps it; a replacement by rename, which
// cannot disturb the reader, does not wait.
TEST_F(DurableSaveTest, ASaveInPlaceKeepsOutReadersAndGivesUpOnOneThatStays) {
    const std::string file = prepareLockedDirectory();
    const int reader = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct flock shared = {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &shared), 0);

    const int inPlace = runInChild([&] {
        loseCreateRights(mLocked, file);
        const Outcome outcome = editAndSaveDurably(file, grow);
        return outcome.code == zuerr::kIniFileErrRefused ? 0 : 1;
    });
    if (inPlace == kCannotArrange) GTEST_SKIP() << "no way to write a file in a closed directory";
    EXPECT_EQ(inPlace, 0) << "1: the save in place did not fail";
    EXPECT_EQ(read(file), kOldContent);

    EXPECT_EQ(editAndSaveDurably(file, grow).code, 0) << "a rename waited for the reader";
    EXPECT_NE(read(file), kOldContent);
    close(reader);
}

}  // namespace
