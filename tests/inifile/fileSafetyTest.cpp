// What the engine and cIniFile do with files that are not plain regular files, and with a small
// file size limit: loading reads only a regular file (and, when asked, no symbolic link), saving
// never writes through a link or into a FIFO, directory or device, a saved file gets only the
// permission bits of the one it replaces, a rename that a sticky directory refuses is done in
// place instead, and a file size limit fails a save before any byte instead of raising SIGXFSZ.
// Code that could block or be killed by a signal runs in a child process.
#include "engineTestSupport.h"

#include "error/zuerrCodes.h"
#include "inifile/cIniFile.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace engineTest;
using ZUQOR_NAMESPACE::cIniFile;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;
namespace zuerr = ZUQOR_NAMESPACE::zuerr;

constexpr uid_t kNobody = 65534;
constexpr uid_t kThirdUser = 4321;  // neither root nor the owner of the files below
constexpr int kCannotArrange = 77;  // a child's exit code: the situation could not be set up

const std::string kTargetContent = "[Target]\nkey = kept\n";

// What a directory entry is, not following a link; "" when there is none.
std::string kindOf(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return "";
    if (S_ISLNK(info.st_mode)) return "link";
    if (S_ISFIFO(info.st_mode)) return "fifo";
    if (S_ISDIR(info.st_mode)) return "directory";
    if (S_ISCHR(info.st_mode)) return "device";
    return S_ISREG(info.st_mode) ? "file" : "other";
}

std::string linkTarget(const std::string& path) {
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length < 0 ? "" : std::string(target, static_cast<std::size_t>(length));
}

struct stat statOf(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// The kinds of entries that the tests put where a file is expected, in a directory holding the
// regular file "target.ini" that the links point at. False when this process cannot make the
// entry (device nodes need privileges).
enum class Entry { RegularFile, LinkToFile, DanglingLink, Fifo, LinkToFifo, Directory, Device };

const char* nameOf(Entry entry) {
    switch (entry) {
    case Entry::RegularFile: return "a regular file";
    case Entry::LinkToFile: return "a link to a regular file";
    case Entry::DanglingLink: return "a dangling link";
    case Entry::Fifo: return "a FIFO";
    case Entry::LinkToFifo: return "a link to a FIFO";
    case Entry::Directory: return "a directory";
    case Entry::Device: return "a device node";
    }
    return "?";
}

bool makeEntry(const TempDir& dir, Entry entry, const std::string& path) {
    writeFile(dir.file("target.ini"), kTargetContent);
    switch (entry) {
    case Entry::RegularFile: writeFile(path, kTargetContent); return true;
    case Entry::LinkToFile: return ::symlink("target.ini", path.c_str()) == 0;
    case Entry::DanglingLink: return ::symlink("missing.ini", path.c_str()) == 0;
    case Entry::Fifo: return ::mkfifo(path.c_str(), 0666) == 0;
    case Entry::LinkToFifo:
        return ::mkfifo(dir.file("fifo").c_str(), 0666) == 0 &&
               ::symlink("fifo", path.c_str()) == 0;
    case Entry::Directory: return ::mkdir(path.c_str(), 0755) == 0;
    case Entry::Device: return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Loading.

struct LoadCase {
    Entry entry;
    bool noSymbolicLink;
    int result;  // of ini_load; 0: the target's content is loaded
};

// Only a regular file loads; a link is followed unless the document refuses links. Each load runs
// in a child, so that a load that waits (for a FIFO's writer) fails instead of hanging.
TEST(LoadFileKinds, OnlyARegularFileLoadsAndALinkOnlyWhenAllowed) {
    const LoadCase cases[] = {
        {Entry::RegularFile, false, 0},
        {Entry::RegularFile, true, 0},
        {Entry::LinkToFile, false, 0},
        {Entry::LinkToFile, true, engine::kIniErrOpenForRead},
        {Entry::DanglingLink, false, engine::kIniErrNoFile},
        {Entry::DanglingLink, true, engine::kIniErrOpenForRead},
        {Entry::Fifo, false, engine::kIniErrRead},
        {Entry::Fifo, true, engine::kIniErrRead},
        {Entry::LinkToFifo, false, engine::kIniErrRead},
        {Entry::LinkToFifo, true, engine::kIniErrOpenForRead},
        {Entry::Directory, false, engine::kIniErrRead},
        {Entry::Device, false, engine::kIniErrRead},
        {Entry::Device, true, engine::kIniErrRead},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.entry)) + (c.noSymbolicLink ? ", links refused" : ""));
        TempDir dir;
        const std::string path = dir.file("names.ini");
        if (!makeEntry(dir, c.entry, path)) {
            ASSERT_EQ(c.entry, Entry::Device) << "cannot make the entry: errno " << errno;
            continue;  // no privilege for device nodes
        }
        const int code = exitCodeInChild([&] {
            Doc doc = newDoc(true);
            engine::ini_setNoSymbolicLink(doc.get(), c.noSymbolicLink);
            if (engine::ini_setValue(doc.get(), "Kept", "k", "v", false) != 1) return 2;
            const int result = engine::ini_load(doc.get(), path.c_str());
            if (result != c.result) {
                std::fprintf(stderr, "ini_load gave %d\n", result);
                return 3;
            }
            const bool loaded = result == 0;
            if (dump(doc.get()) != (loaded ? "[Target]\nkey=kept\n" : "[Kept]\nk=v\n")) return 4;
            if ((doc->path != nullptr) != loaded) return 5;
            return 0;
        });
        EXPECT_EQ(code, 0) << "3: another result, 4: content, 5: remembered path, -1: hung";
    }
}

// A link in a directory part of the path is followed even where links are refused: only the
// file itself must not be one.
TEST(LoadFileKinds, ALinkedDirectoryAboveTheFileIsFollowed) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    writeFile(dir.file("real/names.ini"), kTargetContent);
    ASSERT_EQ(::symlink("real", dir.file("linked").c_str()), 0);
    Doc doc = newDoc(true);
    engine::ini_setNoSymbolicLink(doc.get(), true);
    ASSERT_EQ(engine::ini_load(doc.get(), dir.file("linked/names.ini").c_str()), 0);
    EXPECT_EQ(dump(doc.get()), "[Target]\nkey=kept\n");
    EXPECT_TRUE(engine::ini_setNoSymbolicLink(doc.get(), false));  // the setting before
    EXPECT_FALSE(engine::ini_setNoSymbolicLink(doc.get(), false));
}

// A FIFO is refused at once, whether a writer holds it open or not, and none of its bytes are
// taken; the content and the remembered file stay.
TEST(LoadFileKinds, AFifoIsRefusedAtOnceWithoutReadingIt) {
    struct sCase {
        const char* name;
        bool writer;  // a writer holds the FIFO open, with the bytes written
        std::string bytes;
    };
    const sCase cases[] = {
        {"no writer", false, ""},
        {"a writer of key lines", true, "[A]\nk=v\n"},
        {"a writer behind a UTF-8 mark", true, "\xEF\xBB\xBF[A]\nk=v\n"},
        {"a writer behind a UTF-16 mark", true, std::string("\xFF\xFE[\0A\0]\0", 8)},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string fifo = dir.file("fifo.ini");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Read and write ends at once: opening a FIFO for both never waits.
        int holder = -1;
        if (c.writer) {
            holder = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::write(holder, c.bytes.data(), c.bytes.size()),
                      static_cast<ssize_t>(c.bytes.size()));
        }
        const int code = exitCodeInChild([&] {
            Doc doc = newDoc();
            if (engine::ini_setValue(doc.get(), "Kept", "k", "v", false) != 1) return 2;
            if (engine::ini_load(doc.get(), fifo.c_str()) != engine::kIniErrRead) return 3;
            if (dump(doc.get()) != "[Kept]\nk=v\n" || doc->path != nullptr) return 4;
            return 0;
        });
        EXPECT_EQ(code, 0) << "3: another result, 4: content or path changed, -1: hung";
        if (holder >= 0) {
            std::string left(c.bytes.size() + 1, '\0');
            EXPECT_EQ(::read(holder, &left[0], left.size()), static_cast<ssize_t>(c.bytes.size()))
                << "bytes were taken from the FIFO";
            EXPECT_EQ(left.substr(0, c.bytes.size()), c.bytes);
            ::close(holder);
        }
    }
}

// cIniFile: kNoSymbolicLink refuses a link like any unreadable file (the object stays open and
// empty); without it the link is followed; a FIFO is unreadable either way.
TEST(IniFileOpen, TheNoSymbolicLinkFlagRefusesALinkAndOtherwiseItIsFollowed) {
    struct sCase {
        Entry entry;
        std::uint32_t flags;
        std::int64_t code;
    };
    const sCase cases[] = {
        {Entry::RegularFile, cIniFile::kNoSymbolicLink, 0},
        {Entry::RegularFile, cIniFile::kNoSymbolicLink | cIniFile::kReadOnly, 0},
        {Entry::LinkToFile, 0, 0},
        {Entry::LinkToFile, cIniFile::kReadOnly, 0},
        {Entry::LinkToFile, cIniFile::kNoSymbolicLink, zuerr::kIniFileErrUnreadable},
        {Entry::LinkToFile, cIniFile::kNoSymbolicLink | cIniFile::kReadOnly,
         zuerr::kIniFileErrUnreadable},
        {Entry::Fifo, 0, zuerr::kIniFileErrUnreadable},
        {Entry::Fifo, cIniFile::kNoSymbolicLink, zuerr::kIniFileErrUnreadable},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.entry)) + ", flags " + std::to_string(c.flags));
        TempDir dir;
        const std::string path = dir.file("names.ini");
        ASSERT_TRUE(makeEntry(dir, c.entry, path));
        const int code = exitCodeInChild([&] {
            cIniFile ini;
            tStatus status;
            ini.open(path.c_str(), c.flags, &status);
            if (status.code != c.code) return 2;
            tStatus lookup;
            const bool found = ini.keyExists("Target", "key", &lookup);
            if (lookup.code != 0 || found != (c.code == 0)) return 3;
            return 0;
        });
        EXPECT_EQ(code, 0) << "2: another status, 3: the content, -1: hung";
    }
}

// ---------------------------------------------------------------------------------------------
// Saving onto what is not a regular file.

enum class Save { Safe, Direct, Durable };

const char* nameOf(Save save) {
    switch (save) {
    case Save::Safe: return "safe save";
    case Save::Direct: return "direct save";
    case Save::Durable: return "durable save";
    }
    return "?";
}

// Saves without splitting lines, as cIniFile does.
int saveBy(Save save, engine::tIniDoc* doc, const std::string& path) {
    engine::ini_setLayout(doc, -1, save == Save::Safe);
    if (save == Save::Durable) return engine::ini_saveDurably(doc, path.c_str());
    return engine::ini_save(doc, path.c_str());
}

// Every way of saving refuses a target that exists and is no regular file, before writing
// anything: a link stays the same link and what it points at stays as it was (or missing), a
// FIFO, directory or device stays what it was, and no temporary file is left.
TEST(SaveTargets, NoSaveWritesThroughALinkOrIntoAnythingButARegularFile) {
    const Entry entries[] = {Entry::LinkToFile, Entry::DanglingLink, Entry::Fifo,
                             Entry::LinkToFifo, Entry::Directory,    Entry::Device};
    for (const Save save : {Save::Safe, Save::Direct, Save::Durable}) {
        const int expected =
            save == Save::Direct ? engine::kIniErrOpenForWrite : engine::kIniErrNoAccess;
        for (const Entry entry : entries) {
            SCOPED_TRACE(std::string(nameOf(save)) + " onto " + nameOf(entry));
            TempDir dir;
            const std::string path = dir.file("names.ini");
            if (!makeEntry(dir, entry, path)) {
                ASSERT_EQ(entry, Entry::Device) << "cannot make the entry: errno " << errno;
                continue;  // no privilege for device nodes
            }
            const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("target.ini").c_str(), past, 0), 0);
            const std::string kind = kindOf(path);
            const std::string pointsAt = linkTarget(path);
            const std::vector<std::string> before = TempDir::entriesIn(dir.path());

            const int code = exitCodeInChild([&] {
                Doc doc = newDoc(true);
                if (engine::ini_setValue(doc.get(), "New", "k", "written", false) != 1) return 2;
                const int result = saveBy(save, doc.get(), path);
                if (result != expected) {
                    std::fprintf(stderr, "the save gave %d\n", result);
                    return 3;
                }
                return doc->path == nullptr ? 0 : 4;
            });
            EXPECT_EQ(code, 0) << "3: another result, 4: path remembered, -1: hung or killed";
            EXPECT_EQ(kindOf(path), kind);
            EXPECT_EQ(linkTarget(path), pointsAt);
            EXPECT_EQ(readFile(dir.file("target.ini")), kTargetContent);
            EXPECT_EQ(statOf(dir.file("target.ini")).st_mtime, 1000000000);
            EXPECT_EQ(TempDir::entriesIn(dir.path()), before) << "an entry was added or removed";
            if (entry == Entry::Directory) {
                EXPECT_TRUE(TempDir::entriesIn(path).empty());
            }
        }
    }
}

// cIniFile opened the file, which was then replaced by a link: neither save follows it.
TEST(SaveTargets, ALinkPutInPlaceOfTheOpenFileIsNotFollowed) {
    for (const bool durably : {false, true}) {
        SCOPED_TRACE(durably ? "saveDurably" : "save");
        TempDir dir;
        const std::string path = dir.file("names.ini");
        writeFile(path, "[Old]\nk = v\n");
        writeFile(dir.file("other.ini"), kTargetContent);
        cIniFile ini;
        tStatus status;
        ini.open(path.c_str(), cIniFile::kNoSymbolicLink, &status);
        ini.setString("New", "k", "w", &status);
        ASSERT_EQ(status.code, 0);
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_EQ(::symlink("other.ini", path.c_str()), 0);
        if (durably) {
            ini.saveDurably(&status);
        } else {
            ini.save(&status);
        }
        EXPECT_EQ(status.code, zuerr::kIniFileErrRefused);
        EXPECT_EQ(linkTarget(path), "other.ini");
        EXPECT_EQ(readFile(dir.file("other.ini")), kTargetContent);
        EXPECT_EQ(TempDir::entriesIn(dir.path()),
                  (std::vector<std::string>{"names.ini", "other.ini"}));
    }
}

// ---------------------------------------------------------------------------------------------
// Mode, owner and group of the saved file.

// The saves that replace the file give it the permission bits of the old one, never its
// set-user-id, set-group-id or sticky bit, and (for root) its owner and group.
TEST(SaveModes, OnlyThePermissionBitsOfTheReplacedFileAreKept) {
    const mode_t modes[] = {04755, 02750, 01644, 06711, 07777, 0640};
    const bool root = ::geteuid() == 0;
    for (const Save save : {Save::Safe, Save::Durable}) {
        for (const mode_t mode : modes) {
            SCOPED_TRACE(::testing::Message() << nameOf(save) << ", mode 0" << std::oct << mode);
            TempDir dir;
            const std::string path = dir.file("names.ini");
            writeFile(path, "[Old]\nk = v\n");
            if (root) {
                ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
            }
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            const struct stat before = statOf(path);
            Doc doc = newDoc(true);
            ASSERT_EQ(engine::ini_setValue(doc.get(), "New", "k", "w", false), 1);
            ASSERT_EQ(saveBy(save, doc.get(), path), 0);
            const struct stat after = statOf(path);
            EXPECT_NE(after.st_ino, before.st_ino) << "not replaced";
            EXPECT_EQ(after.st_mode & 07777, mode & 0777);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(readFile(path), "[New]\nk = w\n");
            EXPECT_EQ(TempDir::entriesIn(dir.path()), std::vector<std::string>{"names.ini"});
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A rename that the directory refuses.

// In a sticky directory that all may write, a user may create files but not replace another
// user's file: the durable save then rewrites the file in place, which it may write, and leaves
// no temporary file. Needs root to put the three users in place.
TEST(SaveRenameRefused, InAStickyDirectoryTheFileIsRewrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own files as other users";
    struct sEdit {
        const char* name;
        const char* section;
        std::string value;
    };
    const sEdit edits[] = {{"growing", "MR0:2.0", std::string(5000, 'g')},
                           {"shrinking", "MR0:1.0", "s"}};
    for (const sEdit& edit : edits) {
        SCOPED_TRACE(edit.name);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string sticky = dir.file("sticky");
        ASSERT_EQ(::mkdir(sticky.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
        const std::string path = sticky + "/names.ini";
        const std::string old = "[MR0:1.0]\nModel = \"" + std::string(3000, 'o') + "\"\n";
        writeFile(path, old);
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        const struct stat before = statOf(path);

        // What the save must write: the same edit saved where nothing is refused.
        const std::string reference = dir.file("reference.ini");
        writeFile(reference, old);
        {
            cIniFile ini;
            tStatus status;
            ini.open(reference.c_str(), 0, &status);
            ini.setString(edit.section, "Model", edit.value.c_str(), &status);
            ini.saveDurably(&status);
            ASSERT_EQ(status.code, 0);
        }

        const int code = exitCodeInChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kThirdUser) != 0 ||
                ::setuid(kThirdUser) != 0) {
                return kCannotArrange;
            }
            // The directory lets this user create files, and the file lets it write.
            if (::access(sticky.c_str(), W_OK) != 0 || ::access(path.c_str(), W_OK) != 0) {
                return kCannotArrange;
            }
            cIniFile ini;
            tStatus status;
            ini.open(path.c_str(), cIniFile::kNoSymbolicLink, &status);
            ini.setString(edit.section, "Model", edit.value.c_str(), &status);
            ini.saveDurably(&status);
            if (status.code != 0) return 2;
            return ini.isModifiedOnDisk(&status) ? 3 : 0;
        });
        ASSERT_NE(code, kCannotArrange) << "the other user cannot write here";
        EXPECT_EQ(code, 0) << "2: the save failed, 3: the file counts as modified afterwards";
        EXPECT_EQ(readFile(path), readFile(reference));
        const struct stat after = statOf(path);
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
        EXPECT_EQ(after.st_uid, kNobody);
        EXPECT_EQ(after.st_mode & 07777, 0666u);
        EXPECT_EQ(TempDir::entriesIn(sticky), std::vector<std::string>{"names.ini"});
    }
}

// ---------------------------------------------------------------------------------------------
// A small file size limit.

// In a child whose file size limit is `limit` bytes and whose SIGXFSZ keeps its default action
// (which ends the process): the result of the save, or 255 when the limit cannot be set.
int saveUnderLimit(Save save, const std::string& path, const std::string& value, rlim_t limit,
                   bool dropRights) {
    return exitCodeInChild([&] {
        if (dropRights && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            return 255;
        }
        ::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        struct rlimit size;
        if (::getrlimit(RLIMIT_FSIZE, &size) != 0) return 255;
        size.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) return 255;
        Doc doc = newDoc(true);
        if (engine::ini_setValue(doc.get(), "S", "k", value.c_str(), false) != 1) return 254;
        return -saveBy(save, doc.get(), path) & 0xFF;
    });
}

// The written form of the document that saveUnderLimit saves.
std::string writtenForm(const std::string& value) { return "[S]\nk = " + value + "\n"; }

struct LimitCase {
    const char* name;
    Save save;
    std::size_t oldLength;  // of the file before
    std::size_t newLength;  // of what the save writes
    std::size_t limit;
    bool saved;
};

// Through a temporary file the new length must fit the limit; a direct save writes the new
// length as well. A save that does not fit fails with -28 and the process goes on; a failed safe
// or durable save keeps the old file whole and leaves no temporary file.
TEST(SaveFileSizeLimit, ASaveBeyondTheLimitFailsWithoutASignal) {
    const LimitCase cases[] = {
        {"durable, longer than the limit", Save::Durable, 100, 5000, 4999, false},
        {"durable, exactly the limit", Save::Durable, 100, 5000, 5000, true},
        {"durable, old file longer than the limit", Save::Durable, 6000, 500, 1000, true},
        {"safe, longer than the limit", Save::Safe, 100, 5000, 4999, false},
        {"safe, exactly the limit", Save::Safe, 100, 5000, 5000, true},
        {"direct, longer than the limit", Save::Direct, 100, 5000, 4999, false},
        {"direct, exactly the limit", Save::Direct, 100, 5000, 5000, true},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("names.ini");
        const std::string old = writtenForm(std::string(c.oldLength - writtenForm("").size(), 'o'));
        const std::string value(c.newLength - writtenForm("").size(), 'n');
        writeFile(path, old);
        const int code = saveUnderLimit(c.save, path, value, c.limit, false);
        ASSERT_NE(code, 255) << "cannot set the limit";
        ASSERT_NE(code, -1) << "the child was killed (SIGXFSZ)";
        EXPECT_EQ(code, c.saved ? 0 : -engine::kIniErrWrite);
        // Compared as truth values: the texts are long.
        if (c.saved) {
            EXPECT_TRUE(readFile(path) == writtenForm(value)) << "not the new content";
        } else if (c.save != Save::Direct) {
            EXPECT_TRUE(readFile(path) == old) << "not the old content";
        }
        std::vector<std::string> left = TempDir::entriesIn(dir.path());
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"names.ini"});
    }
}

// In place (the directory lets the user create nothing), the save writes up to the old length or
// the new one, whichever is larger: both must fit, even when the file shrinks. Needs a user
// other than root, for whom the directory can be closed.
TEST(SaveFileSizeLimit, InPlaceTheLongerOfOldAndNewLengthMustFit) {
    const LimitCase cases[] = {
        {"growing beyond the limit", Save::Durable, 1000, 5000, 4999, false},
        {"growing to exactly the limit", Save::Durable, 1000, 5000, 5000, true},
        {"shrinking, old length beyond the limit", Save::Durable, 6000, 500, 5999, false},
        {"shrinking, old length exactly the limit", Save::Durable, 6000, 500, 6000, true},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string closed = dir.file("closed");
        ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
        const std::string path = closed + "/names.ini";
        const std::string old = writtenForm(std::string(c.oldLength - writtenForm("").size(), 'o'));
        const std::string value(c.newLength - writtenForm("").size(), 'n');
        writeFile(path, old);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        const bool root = ::geteuid() == 0;
        if (!root) {
            ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
        }
        const ino_t before = statOf(path).st_ino;
        const int code = saveUnderLimit(c.save, path, value, c.limit, true);
        if (!root) ::chmod(closed.c_str(), 0755);
        if (code == 255) GTEST_SKIP() << "cannot become another user or set the limit";
        ASSERT_NE(code, -1) << "the child was killed (SIGXFSZ)";
        EXPECT_EQ(code, c.saved ? 0 : -engine::kIniErrWrite);
        EXPECT_TRUE(readFile(path) == (c.saved ? writtenForm(value) : old))
            << (c.saved ? "not the new content" : "not the old content");
        EXPECT_EQ(statOf(path).st_ino, before) << "not rewritten in place";
        EXPECT_EQ(TempDir::entriesIn(closed), std::vector<std::string>{"names.ini"});
    }
}

}  // namespace
