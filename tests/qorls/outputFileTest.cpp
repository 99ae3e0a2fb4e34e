// Where qorls -o writes, as root and as an ordinary user: a device, FIFO or link that the caller or
// root set up is written through and stays what it is, a file is replaced whole, and whatever
// another user planted is replaced, never followed, so its target stays as it was.
#include "../support/fileTree.h"
#include "../support/ordinaryUser.h"
#include "../support/qorsimSandbox.h"
#include "../support/temporaryDirectory.h"
#include "../support/workingDirectory.h"

#include "outputFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zuqorTest::cTemporaryDirectory;
using zuqorTest::kOrdinaryUser;
using zuqorTest::readFile;
using zuqorTest::sProgramResult;
using tEntries = std::map<std::string, std::string>;

// Plants links and FIFOs into its directory, which everyone may write.
constexpr uid_t kOtherUser = 65533;
// Every run in kCases writes this text, so the expected results hold it as the end of a
// description such as "file 0644: text\n", or as what the pipe or a FIFO delivered.
const std::string kText = "text\n";
// Every case has it; a link that redirected a write would change it.
const tEntries kVictim = {{"own/victim", "file 0666: victim\n"}};

enum class eUser { root, ordinary };

const char* nameOf(eUser user) { return user == eUser::root ? "root" : "an ordinary user"; }

// What the entry at `path` is, without following or opening it (a FIFO would wait, a device give
// no end).
std::string describe(const std::string& path) {
    // lstat looks at the entry itself, so a link is described as a link even when its target is
    // missing or is a device. Any failure of lstat counts as "missing".
    struct stat entry;
    if (lstat(path.c_str(), &entry) != 0) return "missing";
    char numbers[64];
    if (S_ISCHR(entry.st_mode) || S_ISBLK(entry.st_mode)) {
        // Major and minor number tell devices apart without opening them, as in "character device
        // 1:3".
        std::snprintf(numbers, sizeof numbers, "%u:%u", major(entry.st_rdev), minor(entry.st_rdev));
        return std::string(S_ISCHR(entry.st_mode) ? "character" : "block") + " device " + numbers;
    }
    if (S_ISFIFO(entry.st_mode)) return "FIFO";
    if (S_ISDIR(entry.st_mode)) return "directory";
    if (S_ISLNK(entry.st_mode)) return "link -> " + fs::read_symlink(path).string();
    // The mask keeps the set-ID and sticky bits along with the permissions. A file of mode 0644
    // that holds "text\n" becomes "file 0644: text\n", so one string comparison covers type, mode
    // and content.
    std::snprintf(numbers, sizeof numbers, "%04o", entry.st_mode & 07777);
    return std::string("file ") + numbers + ": " + readFile(path);
}

// Every entry below `top`'s own/ and public/, by its path relative to `top`.
tEntries entriesBelow(const std::string& top) {
    // A map sorts the names, so comparing two results does not depend on the order in which the
    // directory returns them. Both directories must exist, since the iterator throws on a missing
    // one.
    tEntries entries;
    for (const char* directory : {"own", "public"}) {
        // By default the iterator does not descend through links to directories, so such a link is
        // listed once as a link and the files behind it are not listed a second time under its
        // name.
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(top + "/" + directory)) {
            entries[entry.path().lexically_relative(top).string()] =
                describe(entry.path().string());
        }
    }
    return entries;
}

// The entries that a case makes, in the scratch directory of one run.
class cPlaces {
public:
    // The caller is the user that the write will run as. The entries themselves are made by the
    // test process, which needs root to give them to other owners.
    cPlaces(const std::string& top, uid_t caller) : mTop(top), mCaller(caller) {}

    uid_t caller() const { return mCaller; }
    std::string path(const std::string& name) const { return mTop + "/" + name; }

    void directory(const std::string& name, uid_t owner, mode_t mode) const {
        // The umask can take bits from the mode given to mkdir, so chmod sets the exact mode
        // afterwards. The same holds for the files, nodes and FIFOs below.
        check(mkdir(path(name).c_str(), 0700), name);
        check(chown(path(name).c_str(), owner, owner), name);
        check(chmod(path(name).c_str(), mode), name);
    }
    void file(const std::string& name, const std::string& content, uid_t owner, mode_t mode) const {
        zuqorTest::writeFile(path(name), content);
        check(chown(path(name).c_str(), owner, owner), name);
        check(chmod(path(name).c_str(), mode), name);
    }
    // `type` is S_IFCHR or S_IFBLK. Mode 0666 lets the ordinary user open the node too, so a
    // refusal in a case does not come from the node's own permissions.
    void node(const std::string& name, mode_t type, unsigned major, unsigned minor,
              uid_t owner = 0) const {
        check(mknod(path(name).c_str(), type | 0666, makedev(major, minor)), name);
        check(chown(path(name).c_str(), owner, owner), name);
        check(chmod(path(name).c_str(), 0666), name);
    }
    void fifo(const std::string& name, uid_t owner) const {
        check(mkfifo(path(name).c_str(), 0666), name);
        check(chown(path(name).c_str(), owner, owner), name);
        check(chmod(path(name).c_str(), 0666), name);
    }
    void link(const std::string& name, const std::string& target, uid_t owner) const {
        check(symlink(target.c_str(), path(name).c_str()), name);
        // lchown changes the owner of the link itself. chown would follow it: it would hand
        // own/victim to the other user when a planted link points there, and fail for a link whose
        // target does not exist yet, as in the loop case.
        check(lchown(path(name).c_str(), owner, owner), name);
    }

private:
    static void check(int result, const std::string& name) {
        // The calls checked here return 0 on success and set errno otherwise. Throwing ends the
        // test at once, since a case whose entries are incomplete would prove nothing.
        if (result != 0) throw std::runtime_error("cannot make " + name + ": " + strerror(errno));
    }

    std::string mTop;
    uid_t mCaller;
};

// An empty `error` also demands exit status 0 and no message at all, while a text demands status 1
// and a message that contains it.
struct sOutcome {
    std::string error;  // part of the message; empty when the text was written
    tEntries entries;   // changed or added to kVictim
    std::string read;   // what standard output (a pipe) and the readers of FIFOs got
};

struct sCase {
    const char* name;
    const char* target;  // below the scratch directory
    // Runs as root in the test process, after own/, public/ and own/victim have been made and
    // before the readers of the FIFOs are opened.
    std::function<void(const cPlaces&)> arrange;
    sOutcome asRoot;
    std::optional<sOutcome> asOrdinaryUser = std::nullopt;  // where it differs
    // Standard output into this file rather than a pipe, written before and after as
    // `{ echo header; qorls -o FILE; echo footer; } >file` writes it.
    const char* standardOutput = nullptr;
};

struct sResult {
    // Ends as 0 when the text was written and 1 when an exception was caught. 120 and 121 mean
    // that the child could not set up standard output or report its message, 128 and above that a
    // signal ended it, and -1 that it could not be started or waited for.
    int status = -1;
    std::string error;
    tEntries entries;
    std::string read;
};

std::string drained(int descriptor) {
    std::string bytes;
    char buffer[4096];
    // Stops at the end of the data or at an error. On a pipe, read waits until no write end is
    // open; on a FIFO opened with O_NONBLOCK it returns at once, so neither use hangs once the
    // writers are gone.
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

// `body` in a forked process as root or as the ordinary user; its exit status.
int runAs(eUser user, const std::function<int()>& body) {
    if (user == eUser::ordinary) return zuqorTest::runAsOrdinaryUser(body);
    const pid_t child = fork();
    if (child == 0) {
        // Ends a child that hangs, for example while opening a FIFO that has no reader. SIGALRM is
        // signal 14, so such a run returns 128 + 14 = 142 and fails the status check.
        alarm(60);
        // _exit leaves out the exit handlers and the flushing of stdio buffers that the child
        // inherited from the test process, which would otherwise run or print twice.
        _exit(body());
    }
    int status = 0;
    if (child == -1 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// own/ belongs to the caller and only it may write there; public/ belongs to another user and
// everyone may write there, as /tmp.
sResult runCase(const sCase& c, eUser user) {
    const cTemporaryDirectory scratch;
    const cPlaces places(scratch.path(), user == eUser::root ? 0 : kOrdinaryUser);
    // The ordinary user has to pass through the scratch directory to reach own/ and public/.
    if (chmod(scratch.path().c_str(), 0755) != 0) throw std::runtime_error("chmod failed");
    places.directory("own", places.caller(), 0755);
    // With the sticky bit, an entry can be renamed or removed only by its owner, by the
    // directory's owner or by root. This is why several cases below succeed as root and fail as
    // the ordinary user.
    places.directory("public", kOtherUser, 01777);
    // Mode 0666 lets both users write to the victim, so a write that followed a planted link would
    // succeed and show up as changed content instead of being stopped by permissions.
    places.file("own/victim", "victim\n", 0, 0666);
    c.arrange(places);

    // Readers for the FIFOs, so that a write into one neither waits nor goes unseen.
    std::vector<int> readers;
    // Opening a FIFO for reading with O_NONBLOCK returns without waiting for a writer. The readers
    // have to be open before the child starts, because its own open for writing could otherwise
    // block.
    for (const auto& [name, what] : entriesBelow(scratch.path()))
        if (what == "FIFO")
            readers.push_back(open(places.path(name).c_str(), O_RDONLY | O_NONBLOCK));
    // The message has a pipe of its own, since standard output may itself be the target of the
    // write and its bytes are compared exactly.
    int output[2], message[2];
    if (pipe(output) != 0 || pipe(message) != 0) throw std::runtime_error("pipe failed");
    const std::string target = places.path(c.target);
    sResult result;
    result.status = runAs(user, [&] {
        // Opened in the child, hence with the rights of the user under test. There is no O_APPEND,
        // so header, text and footer line up only if the text goes in at the position that this
        // descriptor has reached; a write starting at offset 0 would overwrite the header.
        const int standardOutput =
            c.standardOutput ? open(places.path(c.standardOutput).c_str(), O_WRONLY | O_TRUNC)
                             : output[1];
        // 120 differs from the two statuses that the cases expect, so a failed setup cannot pass
        // for a refused write.
        if (standardOutput < 0 || dup2(standardOutput, STDOUT_FILENO) < 0) return 120;
        try {
            if (c.standardOutput) qorls::writeAll(STDOUT_FILENO, "header\n");
            qorls::writeOutput(kText, target);
            if (c.standardOutput) qorls::writeAll(STDOUT_FILENO, "footer\n");
            return 0;
        } catch (const std::exception& error) {
            // An exception object does not survive the process, so its text travels to the parent
            // through the pipe and the status tells that there was one.
            const std::string what = error.what();
            return write(message[1], what.data(), what.size()) < 0 ? 121 : 1;
        }
    });
    // The parent's write ends must be closed before draining, or read would wait forever for an
    // end of data. The child has already exited, so what it wrote must fit into the pipes'
    // buffers; the short texts here do.
    close(output[1]);
    close(message[1]);
    result.read = drained(output[0]);
    result.error = drained(message[0]);
    close(output[0]);
    close(message[0]);
    for (const int reader : readers) {
        // The bytes wait in the FIFO because this reader was open throughout. They are appended
        // after standard output, so a case sees both in one string.
        result.read += drained(reader);
        close(reader);
    }
    result.entries = entriesBelow(scratch.path());
    return result;
}

// Each case lists its name, the target, the entries to make, the outcome as root and, where it
// differs, the outcome as the ordinary user. Linux numbers its null device 1:3 and its full device
// 1:7, so one takes the text silently and the other refuses it with "No space left on device".
const std::vector<sCase> kCases = {
    {"a missing file is made",
     "own/new",
     [](const cPlaces&) {},
     {"", {{"own/new", "file 0644: text\n"}}, ""}},
    {"a file is replaced whole",
     "own/report",
     [](const cPlaces& p) { p.file("own/report", "old\n", p.caller(), 0600); },
     {"", {{"own/report", "file 0644: text\n"}}, ""}},
    {"a device node of root's",
     "own/null",
     [](const cPlaces& p) { p.node("own/null", S_IFCHR, 1, 3); },
     {"", {{"own/null", "character device 1:3"}}, ""}},
    {"a full device says so",
     "own/full",
     [](const cPlaces& p) { p.node("own/full", S_IFCHR, 1, 7); },
     {"own/full failed: No space left on device", {{"own/full", "character device 1:7"}}, ""}},
    // As a terminal belongs to the user logged in on it.
    {"a device node of another user's",
     "own/tty",
     [](const cPlaces& p) { p.node("own/tty", S_IFCHR, 1, 3, kOtherUser); },
     {"", {{"own/tty", "character device 1:3"}}, ""}},
    {"a FIFO of one's own",
     "own/fifo",
     [](const cPlaces& p) { p.fifo("own/fifo", p.caller()); },
     {"", {{"own/fifo", "FIFO"}}, kText}},
    {"a link of one's own to a file replaces the file",
     "own/link",
     [](const cPlaces& p) {
         p.file("own/report", "old\n", p.caller(), 0644);
         // The relative target resolves from the link's own directory, so "report" is own/report.
         // The file behind the link gets the new text while the link stays a link.
         p.link("own/link", "report", p.caller());
     },
     {"", {{"own/report", "file 0644: text\n"}, {"own/link", "link -> report"}}, ""}},
    {"links of one's own to a device",
     "own/second",
     [](const cPlaces& p) {
         p.node("own/null", S_IFCHR, 1, 3);
         p.link("own/first", "null", p.caller());
         // Two hops lead to the device: own/second to own/first, then own/first to own/null. Both
         // links and the node must come through unchanged.
         p.link("own/second", "../own/first", p.caller());
     },
     {"",
      {{"own/null", "character device 1:3"},
       {"own/first", "link -> null"},
       {"own/second", "link -> ../own/first"}},
      ""}},
    // As /dev/stdout leads there.
    {"a link of one's own to standard output, a pipe",
     "own/stdout",
     [](const cPlaces& p) { p.link("own/stdout", "/proc/self/fd/1", p.caller()); },
     {"", {{"own/stdout", "link -> /proc/self/fd/1"}}, kText}},
    {"a link of one's own to standard output, a file",
     "own/stdout",
     [](const cPlaces& p) {
         // The log has to exist beforehand, as runCase opens it without O_CREAT. The link then
         // leads to whatever descriptor 1 is in the process that opens it, here this log.
         p.file("own/log", "", p.caller(), 0644);
         p.link("own/stdout", "/proc/self/fd/1", p.caller());
     },
     {"",
      {{"own/log", "file 0644: header\ntext\nfooter\n"}, {"own/stdout", "link -> /proc/self/fd/1"}},
      ""},
     std::nullopt,
     "own/log"},
    // The sticky directory lets no user but the owner rename the planted entries.
    {"a link that another user planted",
     "public/planted",
     [](const cPlaces& p) { p.link("public/planted", "../own/victim", kOtherUser); },
     {"", {{"public/planted", "file 0644: text\n"}}, ""},
     sOutcome{"Operation not permitted", {{"public/planted", "link -> ../own/victim"}}, ""}},
    {"a link of one's own in a directory that all may write",
     "public/mine",
     [](const cPlaces& p) { p.link("public/mine", "../own/victim", p.caller()); },
     {"", {{"public/mine", "file 0644: text\n"}}, ""}},
    {"a FIFO that another user planted",
     "public/fifo",
     [](const cPlaces& p) { p.fifo("public/fifo", kOtherUser); },
     {"", {{"public/fifo", "file 0644: text\n"}}, ""},
     sOutcome{"Operation not permitted", {{"public/fifo", "FIFO"}}, ""}},
    {"a device node in a directory that all may write",
     "public/null",
     [](const cPlaces& p) { p.node("public/null", S_IFCHR, 1, 3); },
     {"", {{"public/null", "file 0644: text\n"}}, ""},
     sOutcome{"Operation not permitted", {{"public/null", "character device 1:3"}}, ""}},
    {"a link of one's own to a planted link",
     "own/hop",
     [](const cPlaces& p) {
         p.link("public/planted", "../own/victim", kOtherUser);
         // The first link is the caller's, but the second one, in public/, is not. As root, the
         // planted link is replaced by a file and own/hop stays; as the ordinary user the sticky
         // directory forbids the replacement. The victim keeps its content in both runs.
         p.link("own/hop", "../public/planted", p.caller());
     },
     {"", {{"own/hop", "link -> ../public/planted"}, {"public/planted", "file 0644: text\n"}}, ""},
     sOutcome{
         "Operation not permitted",
         {{"own/hop", "link -> ../public/planted"}, {"public/planted", "link -> ../own/victim"}},
         ""}},
    {"a directory is refused",
     "own/directory",
     [](const cPlaces& p) {
         p.directory("own/directory", p.caller(), 0755);
         // The file inside shows that the refusal leaves the directory's contents alone.
         p.file("own/directory/inside", "kept\n", p.caller(), 0644);
     },
     {"own/directory: it is a directory",
      {{"own/directory", "directory"}, {"own/directory/inside", "file 0644: kept\n"}},
      ""}},
    {"a link of one's own to a directory is refused",
     "own/link",
     [](const cPlaces& p) {
         p.directory("own/directory", p.caller(), 0755);
         p.link("own/link", "directory", p.caller());
     },
     {"it is a directory",
      {{"own/directory", "directory"}, {"own/link", "link -> directory"}},
      ""}},
    {"a block device of root's is refused",
     "own/disk",
     [](const cPlaces& p) { p.node("own/disk", S_IFBLK, 7, 250); },
     {"own/disk: it is a block device", {{"own/disk", "block device 7:250"}}, ""}},
    {"links in a loop are refused",
     "own/a",
     [](const cPlaces& p) {
         // own/a leads to own/b and back again, so following the links never reaches an entry to
         // write.
         p.link("own/a", "b", p.caller());
         p.link("own/b", "a", p.caller());
     },
     {"Too many levels of symbolic links", {{"own/a", "link -> b"}, {"own/b", "link -> a"}}, ""}},
};

TEST(QorlsOutputPlaces, EachCaseAsRootAndAsAnOrdinaryUser) {
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes and other users' entries needs root";
    for (const sCase& c : kCases) {
        for (const eUser user : {eUser::root, eUser::ordinary}) {
            SCOPED_TRACE(std::string(c.name) + ", as " + nameOf(user));
            const sResult result = runCase(c, user);
            // A skip returns from the whole test, so the remaining cases are not run either.
            if (result.status == 126) GTEST_SKIP() << "cannot run as user " << kOrdinaryUser;
            const sOutcome& expected =
                user == eUser::ordinary && c.asOrdinaryUser ? *c.asOrdinaryUser : c.asRoot;
            if (expected.error.empty()) {
                EXPECT_EQ(result.status, 0) << result.error;
                EXPECT_EQ(result.error, "");
            } else {
                EXPECT_EQ(result.status, 1);
                // Only a part is compared, because the full message can contain the path of the
                // scratch directory, which differs between runs.
                EXPECT_NE(result.error.find(expected.error), std::string::npos) << result.error;
            }
            // The expected map starts with the untouched victim and adds the case's entries.
            // Comparing whole maps also catches extra entries, such as a temporary file left
            // beside the target.
            tEntries entries = kVictim;
            for (const auto& [name, what] : expected.entries) entries[name] = what;
            EXPECT_EQ(result.entries, entries);
            EXPECT_EQ(result.read, expected.read);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The programs

sProgramResult qorls(const std::vector<std::string>& arguments, const std::string& scratch) {
    std::vector<std::string> argv{ZUQOR_QORLS};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return zuqorTest::runProgram(argv, scratch);
}

TEST(QorlsOutputPlaces, QorlsWritesThroughDevicesAndStandardOutput) {
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    const cTemporaryDirectory scratch;
    const cPlaces places(scratch.path(), 0);
    // Both directories are made, though public/ stays empty, because entriesBelow walks both and
    // throws if one is missing.
    places.directory("own", 0, 0755);
    places.directory("public", 0, 0755);
    places.node("own/null", S_IFCHR, 1, 3);
    places.node("own/full", S_IFCHR, 1, 7);
    places.link("own/stdout", "/proc/self/fd/1", 0);
    const std::string version = "qorls " + std::string(ZUQOR_VERSION) + "\n";

    const sProgramResult null = qorls({"--version", "-o", places.path("own/null")}, scratch.path());
    EXPECT_EQ(null.exitStatus, 0) << null.err;
    EXPECT_EQ(null.out + null.err, "");
    const sProgramResult full = qorls({"--version", "-o", places.path("own/full")}, scratch.path());
    EXPECT_EQ(full.exitStatus, 1);
    // The program prefixes its name and gives the path as it was passed, so the whole line can be
    // compared.
    EXPECT_EQ(full.err,
              "qorls: writing " + places.path("own/full") + " failed: No space left on device\n");
    const sProgramResult stdout =
        qorls({"--version", "-o", places.path("own/stdout")}, scratch.path());
    EXPECT_EQ(stdout.exitStatus, 0) << stdout.err;
    EXPECT_EQ(stdout.out, version);
    // "-" is standard output, not a file of that name.
    const zuqorTest::cWorkingDirectory inside(scratch.path());
    const sProgramResult dash = qorls({"--version", "--output=-"}, scratch.path());
    EXPECT_EQ(dash.exitStatus, 0) << dash.err;
    EXPECT_EQ(dash.out, version);
    EXPECT_FALSE(zuqorTest::entryExists(scratch.path() + "/-"));
    // Just the three entries made above may be there: nothing was replaced and no temporary file
    // remained. A file named "-" would lie outside own/ and public/, so it is checked separately.
    EXPECT_EQ(entriesBelow(scratch.path()), (tEntries{{"own/null", "character device 1:3"},
                                                      {"own/full", "character device 1:7"},
                                                      {"own/stdout", "link -> /proc/self/fd/1"}}));
}

// ---------------------------------------------------------------------------------------------
// The function itself

class QorlsOutputFile : public testing::Test {
protected:
    QorlsOutputFile() {
        // mkdtemp writes the chosen name into the pattern, so this must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/qorls-output-XXXXXX";
        mDirectory = mkdtemp(pattern);
    }
    ~QorlsOutputFile() override { std::system(("rm -rf '" + mDirectory + "'").c_str()); }

    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream text;
        // A file that cannot be opened yields an empty string, not an error, so callers compare
        // with a text that is not empty.
        text << in.rdbuf();
        return text.str();
    }
    std::size_t entries() const {
        std::size_t count = 0;
        // -A counts hidden names too, so a temporary file that starts with a dot is noticed. The
        // listing is not recursive: a directory counts as one entry whatever it holds.
        const std::string command = "ls -A '" + mDirectory + "' | wc -l";
        FILE* pipe = popen(command.c_str(), "r");
        // Output that is not a number gives 9999, which no test expects, so a failed count cannot
        // look like a right one.
        if (pipe && fscanf(pipe, "%zu", &count) != 1) count = 9999;
        if (pipe) pclose(pipe);
        return count;
    }

    std::string mDirectory;
};

TEST_F(QorlsOutputFile, ReplacesTheFileWholeAndLeavesNothingBeside) {
    const std::string path = mDirectory + "/zuqor.prom";
    qorls::writeOutput("first\n", path);
    EXPECT_EQ(contents(path), "first\n");
    // The first call created the file and this one finds it there, so both ways of writing are
    // covered. The new text must replace the old one, not follow it.
    qorls::writeOutput("second\n", path);
    EXPECT_EQ(contents(path), "second\n");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(QorlsOutputFile, AFailureSaysWhyAndLeavesTheOldFile) {
    const std::string path = mDirectory + "/kept";
    qorls::writeOutput("old\n", path);
    try {
        qorls::writeOutput("new\n", mDirectory + "/missing/file");
        ADD_FAILURE() << "a file in a missing directory was written";
    } catch (const qorls::cOutputError& error) {
        EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos)
            << error.what();
    }
    // A directory in the way of the rename: the temporary file goes again.
    const std::string blocked = mDirectory + "/blocked";
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((blocked + "/inside").c_str(), 0755), 0);
    // The target is a directory that is not empty, so no file can take its place.
    EXPECT_THROW(qorls::writeOutput("new\n", blocked), qorls::cOutputError);
    EXPECT_EQ(contents(path), "old\n");
    // The two entries are "kept" and "blocked". Neither failed write left a temporary file, and
    // the missing directory was not created.
    EXPECT_EQ(entries(), 2u);

    // A device that refuses every byte, as a full disk does.
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    try {
        qorls::writeAll(full, "text");
        ADD_FAILURE() << "/dev/full took the text";
    } catch (const qorls::cOutputError& error) {
        // writeAll knows just a descriptor, so its message speaks of "the output", where the
        // program's message for own/full above names the path.
        EXPECT_EQ(std::string(error.what()), "writing the output failed: No space left on device");
    }
    close(full);
}

}  // namespace
