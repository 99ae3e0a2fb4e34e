#include "cTerminalNameDb.h"

#include "error/zuerrCodes.h"
#include "error/zuerrException.h"
#include "stateDirectoryFixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zuqor/qorManager.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using pciPluginTest::cTestFilesystem;
using pciPluginTest::eProbe;
using pciPluginTest::probeLockFromOtherProcess;
using ZUQOR_NAMESPACE::cIniFile;
using ZUQOR_NAMESPACE::cSlotPath;
using ZUQOR_NAMESPACE::cTerminalNameDb;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;

// The database is given a directory and not these names, so the constants have to follow the names
// it uses there. Tests prepare and inspect the state files through them.
constexpr const char kNames[] = "zuqorpci.ini";
constexpr const char kLock[] = "zuqorpci.loc";

// The code of the zuerr::Exception that `action` throws; 0 when it returns.
std::int32_t codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ZUQOR_NAMESPACE::zuerr::Exception& error) {
        return error.code();
    }
    return 0;
}

// One initialization of the plug-in: its own filesystem object, names file object and database.
struct sRun {
    // Nothing is locked or read here; that waits for load(), so a test can also look at the state
    // before it.
    explicit sRun(const std::string& directory)
        : filesystem(directory), names(filesystem, iniFile) {}

    // The placeholder comes back if assignTerminalName leaves its output alone, so that case
    // cannot pass for a name. Its exceptions go through to the caller, which the tests using
    // codeOf rely on. A slot that does not parse is recorded as a failure, but the call still goes
    // on.
    std::string assign(const char* slot, const std::string& model, const std::string& base) {
        tStatus status;
        const cSlotPath slotPath(slot, &status);
        EXPECT_FALSE(status.isError()) << slot;
        std::string name = "<unset>";
        names.assignTerminalName(slotPath, model, base, name);
        return name;
    }

    // Members are built in this order and destroyed in reverse. The database receives the other
    // two in its constructor, so it must stay last.
    cTestFilesystem filesystem;
    cIniFile iniFile;
    cTerminalNameDb names;
};

class TerminalNameDbTest : public pciPluginTest::StateDirectoryTest {
protected:
    // The run is handed out by pointer, so it ends with the test's scope. An error from load()
    // reaches the test as an exception.
    std::unique_ptr<sRun> start() {
        auto run = std::make_unique<sRun>(mDirectory);
        run->names.load();
        return run;
    }

    // The value as the names file holds it: quotes removed, escapes kept.
    std::string stored(const char* section, const char* key) {
        cIniFile file;
        tStatus status;
        std::string value = "<missing>";
        file.open(path(kNames).c_str(), cIniFile::kReadOnly, &status);
        file.getString(section, key, value, &status);
        return value;
    }
    std::vector<std::string> sections() {
        cIniFile file;
        tStatus status;
        std::vector<std::string> names;
        // The status is checked after both calls, so an empty list means a readable file without
        // sections and not a file that could not be opened.
        file.open(path(kNames).c_str(), cIniFile::kReadOnly, &status);
        file.getSectionNames(names, &status);
        EXPECT_FALSE(status.isError());
        return names;
    }
};

TEST_F(TerminalNameDbTest, AnEmptyFileGivesOneThenTwoAndSaveWritesQuotedEntries) {
    auto run = start();
    EXPECT_EQ(run->assign("MR00:08", "Card", "B"), "B1");
    EXPECT_EQ(run->assign("MR00:10", "Card", "B"), "B2");
    run->names.save();
    run->names.release();

    EXPECT_EQ(sections(), (std::vector<std::string>{"MR00:08", "MR00:10"}));
    // The raw text is searched because stored() returns values with their quotes removed and could
    // not show that they were written.
    const std::string text = readFile(kNames);
    for (const char* line :
         {"Model = \"Card\"", "TerminalName = \"B1\"", "TerminalName = \"B2\""}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
}

TEST_F(TerminalNameDbTest, APositionKeepsItsNameUntilAnotherModelOrBaseIsFoundThere) {
    {
        auto run = start();
        EXPECT_EQ(run->assign("MR00:08", "Card", "B"), "B1");
        EXPECT_EQ(run->assign("MR00:10", "Card", "B"), "B2");
        run->names.save();
    }
    {
        auto run = start();
        EXPECT_EQ(run->assign("MR00:08", "Card", "B"), "B1");
        // B1 and B2 are both taken when the new name is made; then B2 is free again.
        EXPECT_EQ(run->assign("MR00:10", "Box", "B"), "B3");
        // Position 08 holds B1 and 10 now holds B3, so 2 is the smallest free number for a new
        // position.
        EXPECT_EQ(run->assign("MR00:18", "Card", "B"), "B2");
        // The model is unchanged; the other base alone is enough to replace the name. Numbers are
        // counted per base, so C starts at 1 although B1 to B3 are in use.
        EXPECT_EQ(run->assign("MR00:08", "Card", "C"), "C1");
        run->names.save();
    }
    EXPECT_EQ(stored("MR00:10", "Model"), "Box");
    EXPECT_EQ(stored("MR00:10", "TerminalName"), "B3");
    EXPECT_EQ(stored("MR00:08", "TerminalName"), "C1");
    auto run = start();
    EXPECT_EQ(run->assign("MR00:10", "Box", "B"), "B3");
    // MR00:08 gave B1 up for C1.
    EXPECT_EQ(run->assign("MR00:20", "Card", "B"), "B1");
}

TEST_F(TerminalNameDbTest, OnlyStoredNamesOfTheBaseWithANumberFromOneTakeThatNumber) {
    // A null pointer marks an entry without a TerminalName key, as opposed to the empty string,
    // which writes the key with an empty value.
    const char* const kNoKey = nullptr;
    // The expected name carries the smallest number from 1 that no stored name of that base takes:
    // QOR1 and QOR3 leave QOR2. In the case of large numbers, 18446744073709551617 is 2 to the
    // power of 64 plus 1. Arithmetic that wrapped at 64 bits would read it as 1 and wrongly give
    // QOR2.
    const struct {
        const char* what;
        std::vector<const char*> storedNames;
        const char* expected;
    } cases[] = {
        {"a gap is filled", {"QOR1", "QOR3"}, "QOR2"},
        {"no gap", {"QOR2", "QOR1"}, "QOR3"},
        {"zero takes nothing", {"QOR0"}, "QOR1"},
        {"the bare base takes nothing", {"QOR"}, "QOR1"},
        {"other bases", {"QO1", "QORB1", "XQOR1", "QOR1x", "QOR 1", "Q1OR1", "qor1"}, "QOR1"},
        {"numbers too large for any type",
         {"QOR18446744073709551617", "QOR9999999999999999999999"},
         "QOR1"},
        {"an empty or missing name", {"", kNoKey}, "QOR1"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::string content;
        int position = 0;
        for (const char* name : testCase.storedNames) {
            // The position is a single digit after the 0, so a case can have at most ten names;
            // the longest here has seven. None of these slots is MR02:00, so the assignment below
            // always has to make a new name.
            content += "[MR01:0" + std::to_string(position++) + "]\nModel = \"Other\"\n";
            if (name != kNoKey) content += std::string("TerminalName = \"") + name + "\"\n";
        }
        writeFile(kNames, content);
        auto run = start();
        EXPECT_EQ(run->assign("MR02:00", "Card", "QOR"), testCase.expected);
    }
}

// Backslashes, quotes and control characters are stored escaped and must still match their
// own entries when read back.
TEST_F(TerminalNameDbTest, BasesAndModelsAreTakenLiterallyAcrossRuns) {
    // The percent signs would be altered if a model or base were used as a format string. Base B2
    // gives B21, which shows that a digit at the end of the base is not taken for part of the
    // number. The last case mixes a backslash, a quote, a carriage return and a tab.
    const struct {
        std::string model;
        std::string base;
        std::string storedModel;  // as the file holds it
        std::string storedName;
    } cases[] = {
        {"Card%s", "%d", "Card%s", "%d1"},
        {"Card", "B2", "Card", "B21"},
        {"C\\a\"r\td", "B\\\"\t", "C\\\\a\\\"r\\td", "B\\\\\\\"\\t1"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.base);
        // Starts the case without stored names. In the first round there is no file yet, and the
        // failed unlink does not matter.
        unlink(path(kNames).c_str());
        {
            auto run = start();
            EXPECT_EQ(run->assign("MR00:08", testCase.model, testCase.base), testCase.base + "1");
            EXPECT_EQ(run->assign("MR00:10", testCase.model, testCase.base), testCase.base + "2");
            run->names.save();
        }
        EXPECT_EQ(stored("MR00:08", "Model"), testCase.storedModel);
        EXPECT_EQ(stored("MR00:08", "TerminalName"), testCase.storedName);
        // The tab of the last case must be in the file as an escape, a backslash and a t, and
        // never as the character itself.
        EXPECT_EQ(readFile(kNames).find('\t'), std::string::npos);

        auto run = start();
        EXPECT_EQ(run->assign("MR00:08", testCase.model, testCase.base), testCase.base + "1");
        // The number is 3 only if both stored names were recognized as belonging to this base.
        // Comparing the escaped text with the plain base would miss them in the last case and give
        // 1 again.
        EXPECT_EQ(run->assign("MR00:18", testCase.model, testCase.base), testCase.base + "3");
    }
}

TEST_F(TerminalNameDbTest, NoneAsModelOrBaseIsRefused) {
    const struct {
        const char* model;
        const char* base;
    } cases[] = {{"_", "B"}, {"Card", "_"}};
    auto run = start();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.model) + " " + testCase.base);
        // Both refusals use the same slot, and the save below must find nothing to write for it: a
        // refused call leaves no half-made entry.
        EXPECT_EQ(codeOf([&] { run->assign("MR00:08", testCase.model, testCase.base); }),
                  kQorManErrInvalidParam);
    }
    run->names.save();
    EXPECT_EQ(sections(), std::vector<std::string>{});
}

TEST_F(TerminalNameDbTest, UseOutsideLoadAndReleaseIsASoftwareFault) {
    sRun run(mDirectory);
    const auto assign = [&] { run.assign("MR00:08", "Card", "B"); };
    const auto save = [&] { run.names.save(); };
    // Before load() there are no names to choose from, so both calls are refused instead of
    // working on an empty set.
    EXPECT_EQ(codeOf(assign), kQorManErrSoftwareFault);
    EXPECT_EQ(codeOf(save), kQorManErrSoftwareFault);

    run.names.load();
    // The refused second load must not disturb the first: the lock is still held, and the assign
    // and save that follow still work.
    EXPECT_EQ(codeOf([&] { run.names.load(); }), kQorManErrSoftwareFault);
    EXPECT_TRUE(run.filesystem.isLocked());
    assign();
    save();

    run.names.release();
    // A second release has nothing left to give up and must be harmless, so callers need not track
    // whether they released already.
    run.names.release();
    EXPECT_FALSE(run.filesystem.isLocked());
    EXPECT_EQ(probeLockFromOtherProcess(path(kLock)), eProbe::kGranted);
    EXPECT_EQ(codeOf(assign), kQorManErrSoftwareFault);
    EXPECT_EQ(codeOf(save), kQorManErrSoftwareFault);

    // A lock taken by someone else on this filesystem object also refuses the load.
    run.filesystem.lock(path(kLock));
    EXPECT_EQ(codeOf([&] { run.names.load(); }), kQorManErrSoftwareFault);
    run.filesystem.unlock();

    // Once the foreign lock is gone, the object that was released earlier can be loaded again and
    // takes the lock itself.
    run.names.load();
    EXPECT_EQ(probeLockFromOtherProcess(path(kLock)), eProbe::kRefused);
    EXPECT_EQ(run.assign("MR00:08", "Card", "B"), "B1");
}

TEST_F(TerminalNameDbTest, AnUnreadableNamesFileFailsTheLoadButTheLockIsStillReleased) {
    // The length of 8 is given because the text contains zero bytes; without it the string would
    // end at the first of them.
    writeFile(kNames, std::string("\xFF\xFE[\0S\0]\0", 8));
    sRun run(mDirectory);
    EXPECT_EQ(codeOf([&] { run.names.load(); }), ZUQOR_NAMESPACE::zuerr::kIniFileErrUnreadable);
    // The lock was taken before the file was read and stays with the object after the error, so a
    // caller has to release even when load() threw.
    EXPECT_TRUE(run.filesystem.isLocked());
    EXPECT_EQ(codeOf([&] { run.assign("MR00:08", "Card", "B"); }), kQorManErrSoftwareFault);
    run.names.release();
    EXPECT_FALSE(run.filesystem.isLocked());
}

TEST_F(TerminalNameDbTest, AMissingStateDirectoryFailsTheLoadWithoutCreatingIt) {
    sRun run(path("absent/"));
    EXPECT_EQ(codeOf([&] { run.names.load(); }), ZUQOR_NAMESPACE::zuerr::kIniFileErrUnreadable);
    // Without its directory there is no lock file to lock, so unlike after an unreadable file
    // nothing is held here.
    EXPECT_FALSE(run.filesystem.isLocked());
    EXPECT_NE(access(path("absent").c_str(), F_OK), 0);
}

TEST_F(TerminalNameDbTest, TheStateFilesAreMadeForOneWriterAndEveryReader) {
    // With the mask cleared, the modes found are those the code asked for. Under a common mask of
    // 022, a file created with 0666 would also end up as 0644 and hide the difference.
    const mode_t oldMask = umask(0);
    start()->names.release();
    umask(oldMask);
    struct stat lock = {}, names = {};
    ASSERT_EQ(stat(path(kLock).c_str(), &lock), 0);
    ASSERT_EQ(stat(path(kNames).c_str(), &names), 0);
    // The owner alone may open the lock file, while the names file is readable for all, which is
    // what lets a user without write permission load the names.
    EXPECT_EQ(lock.st_mode & 07777, 0600u);
    EXPECT_EQ(names.st_mode & 07777, 0644u);
}

// A name that two entries hold (an edited, restored or merged file) stays with the first entry
// of the file; the other position gets a fresh name, and the saved file is whole again.
TEST_F(TerminalNameDbTest, ANameHeldByTwoEntriesStaysWithTheFirstAndTheOtherIsRenamed) {
    // Three entries hold B1, and the first in the file is MR00:10, although MR00:08 is the lower
    // position. The order in the file decides, not the order of the slots.
    writeFile(kNames,
              "[MR00:10]\nModel = \"Card\"\nTerminalName = \"B1\"\n\n"
              "[MR00:08]\nModel = \"Card\"\nTerminalName = \"B1\"\n\n"
              "[MR00:18]\nModel = \"Card\"\nTerminalName = \"B2\"\n\n"
              "[MR00:20]\nModel = \"Card\"\nTerminalName = \"B1\"\n");
    {
        auto run = start();
        // The later holders are found first; the first keeps its name all the same.
        EXPECT_EQ(run->assign("MR00:08", "Card", "B"), "B3");
        EXPECT_EQ(run->assign("MR00:20", "Card", "B"), "B4");
        EXPECT_EQ(run->assign("MR00:10", "Card", "B"), "B1");
        EXPECT_EQ(run->assign("MR00:18", "Card", "B"), "B2");
        run->names.save();
    }
    EXPECT_EQ(stored("MR00:08", "TerminalName"), "B3");
    EXPECT_EQ(stored("MR00:10", "TerminalName"), "B1");
    EXPECT_EQ(stored("MR00:20", "TerminalName"), "B4");
    auto run = start();
    for (const auto& entry : {std::make_pair("MR00:08", "B3"), std::make_pair("MR00:10", "B1"),
                              std::make_pair("MR00:18", "B2"), std::make_pair("MR00:20", "B4")}) {
        EXPECT_EQ(run->assign(entry.first, "Card", "B"), entry.second) << entry.first;
    }
}

// Numbers are counted once per base and then kept in step with every name given: names of one
// base count for another whose text they extend (Q12 is Q1's 2), and a position that gets a new
// name frees its old number for both, within the run and for the next.
TEST_F(TerminalNameDbTest, NewNamesOfSeveralBasesInOneRunTakeAndFreeTheirNumbers) {
    writeFile(kNames,
              "[MR01:00]\nModel = \"Other\"\nTerminalName = \"Q12\"\n\n"
              "[MR01:08]\nModel = \"Other\"\nTerminalName = \"Q1\"\n");
    const struct {
        const char* slot;
        const char* model;
        const char* base;
        const char* expected;
    } steps[] = {
        {"MR02:00", "Card", "Q", "Q2"},
        {"MR02:08", "Card", "Q1", "Q11"},
        {"MR02:10", "Card", "Q", "Q3"},
        // Another model where Q12 was: Q's 12 and Q1's 2 are free again.
        {"MR01:00", "Card", "Q", "Q4"},
        {"MR02:18", "Card", "Q1", "Q12"},
        {"MR02:20", "Card", "Q", "Q5"},
        {"MR03:00", "Card", "Q", "Q6"},
        {"MR03:08", "Card", "Q", "Q7"},
        {"MR03:10", "Card", "Q", "Q8"},
        {"MR03:18", "Card", "Q", "Q9"},
        {"MR03:20", "Card", "Q", "Q10"},
        {"MR03:28", "Card", "Q", "Q13"},
        // Q11 goes: Q's 11 and Q1's 1 are free.
        {"MR02:08", "Box", "Q", "Q14"},
        {"MR04:00", "Card", "Q1", "Q11"},
        {"MR04:08", "Card", "Q", "Q15"},
        {"MR04:10", "Card", "Q1", "Q16"},
        {"MR02:00", "Card", "Q", "Q2"},
    };
    {
        auto run = start();
        for (const auto& step : steps) {
            EXPECT_EQ(run->assign(step.slot, step.model, step.base), step.expected)
                << step.slot << " " << step.model << " " << step.base;
        }
        run->names.save();
    }
    // A fresh count of the saved file agrees with what the run kept.
    auto run = start();
    EXPECT_EQ(run->assign("MR05:00", "Card", "Q"), "Q17");
    EXPECT_EQ(run->assign("MR05:08", "Card", "Q1"), "Q18");
    EXPECT_EQ(run->assign("MR01:08", "Other", "Q"), "Q1");
}

// A save writes only when the file's bytes change: a run that finds only stored names leaves a
// file in the written form alone (inode, times, bytes), but rewrites one in another form, and a
// new name is written.
TEST_F(TerminalNameDbTest, SaveWritesOnlyWhenTheNamesFileWouldChange) {
    const auto runOnce = [&](const std::vector<const char*>& slots) {
        auto run = start();
        std::string names;
        for (const char* slot : slots) names += run->assign(slot, "Card", "B") + " ";
        run->names.save();
        return names;
    };
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    const auto age = [&] { ASSERT_EQ(utimensat(AT_FDCWD, path(kNames).c_str(), past, 0), 0); };
    const auto statOfNames = [&] {
        struct stat info = {};
        EXPECT_EQ(stat(path(kNames).c_str(), &info), 0);
        return info;
    };

    EXPECT_EQ(runOnce({"MR00:08", "MR00:10"}), "B1 B2 ");
    const std::string written = readFile(kNames);
    age();
    const struct stat first = statOfNames();
    EXPECT_EQ(runOnce({"MR00:10", "MR00:08"}), "B2 B1 ");
    EXPECT_EQ(runOnce({}), "");
    struct stat now = statOfNames();
    EXPECT_EQ(now.st_ino, first.st_ino) << "rewritten without a change";
    EXPECT_EQ(now.st_mtime, first.st_mtime) << "rewritten without a change";
    EXPECT_EQ(readFile(kNames), written);

    std::string otherForm = "; names\r\n" + written;
    for (std::size_t at = otherForm.find('\n', 10); at != std::string::npos;
         at = otherForm.find('\n', at + 2)) {
        otherForm.insert(at, "\r");
    }
    writeFile(kNames, otherForm);
    age();
    EXPECT_EQ(runOnce({"MR00:08"}), "B1 ");
    EXPECT_EQ(readFile(kNames), written) << "saved in the written form";
    EXPECT_NE(statOfNames().st_ino, first.st_ino);

    age();
    const struct stat normal = statOfNames();
    EXPECT_EQ(runOnce({"MR00:08", "MR00:18"}), "B1 B3 ");
    now = statOfNames();
    EXPECT_NE(now.st_ino, normal.st_ino);
    EXPECT_NE(now.st_mtime, normal.st_mtime);
    EXPECT_EQ(stored("MR00:18", "TerminalName"), "B3");
}

// A user who may not write the state files reads the stored names under the readers' lock: every
// position that has its name keeps it, a new one cannot get one, and nothing is written.
TEST_F(TerminalNameDbTest, AReaderGetsTheStoredNamesAndCannotGiveNewOnes) {
    {
        auto run = start();
        EXPECT_EQ(run->assign("MR00:08", "Card", "B"), "B1");
        run->names.save();
    }
    const std::string before = readFile(kNames);
    const std::string directory = mDirectory;
    // The numbers 1 to 4 tell which step went wrong; 125 means that the code still runs as root,
    // who could write the files anyway.
    const int result = pciPluginTest::runAsOrdinaryUser([&] {
        if (geteuid() == 0) return 125;
        sRun run(directory);
        run.names.load();
        // The readers' lock is given up once the names are read.
        if (!run.names.readOnly() || run.filesystem.isLocked()) return 1;
        if (run.assign("MR00:08", "Card", "B") != "B1") return 2;
        const std::int32_t refused = codeOf([&] { run.assign("MR00:10", "Card", "B"); });
        if (refused != ZUQOR_NAMESPACE::zuerr::kIniFileErrReadOnly) return 3;
        // Saving without write permission is accepted quietly. That it changed nothing is shown by
        // comparing the file with its earlier content after the callback.
        run.names.save();
        run.names.release();
        const std::int32_t afterRelease = codeOf([&] { run.assign("MR00:08", "Card", "B"); });
        return afterRelease == kQorManErrSoftwareFault ? 0 : 4;
    });
    if (result == 125) GTEST_SKIP() << "runs as root without an ordinary user to switch to";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(kNames), before);
    EXPECT_EQ(probeLockFromOtherProcess(path(kLock)), eProbe::kGranted);
}

}  // namespace
