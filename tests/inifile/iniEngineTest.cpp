// The INI engine: the file format through the fixtures in fixtures/ini/ (each name.ini
// beside name.expected, the dump below of what loading it gives), and lookups, edits, numbers,
// the serializer, saving and change detection through the engine's operations.
//
// The dump: "[name]" for each section, then "name=value" for each bare key and "name="value""
// for each quoted one, every line ended by LF; a failed load dumps as "error <result>".
#include "engineTestSupport.h"
#include "inifile/iniEngine.h"
#include "inifile/iniInternal.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace engine = ZUQOR_NAMESPACE;
using engine::tIniDoc;
using engine::tIniKey;
using engine::tIniSection;

// Lets the unique_ptr release a document through the engine, also when a failed ASSERT leaves a
// test early.
struct DocDeleter {
    void operator()(tIniDoc* doc) const { engine::ini_destroy(doc); }
};
using Doc = std::unique_ptr<tIniDoc, DocDeleter>;

// ADD_FAILURE is used because the ASSERT macros return without a value and so do not compile in a
// function that returns one. After a failure the caller gets a null Doc and goes on.
Doc newDoc() {
    Doc doc(engine::ini_create());
    if (doc == nullptr) ADD_FAILURE() << "ini_create failed";
    return doc;
}

// Walks the arrays of the document directly instead of asking the engine by position. Fetching a
// section name through the engine moves lastSection, and a dump must not disturb what a test is
// about to check.
std::string dump(const tIniDoc* doc) {
    std::string text;
    for (std::size_t s = 0; s < doc->sectionCount; ++s) {
        const tIniSection* section = doc->sections[s];
        text += "[" + std::string(section->name) + "]\n";
        for (std::size_t k = 0; k < section->keyCount; ++k) {
            const tIniKey* key = section->keys[k];
            text += std::string(key->name) + "=";
            // The value is put between the quotes as it is stored, with no escaping, so a value
            // that itself contains quotes shows them bare.
            text += key->quoted ? "\"" + std::string(key->value) + "\"" : std::string(key->value);
            text += "\n";
        }
    }
    return text;
}

// A file that cannot be opened gives an empty string, the same as an empty file. A test that must
// tell the two apart has to call exists() as well.
std::string readFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this function but not the
// calling test, which carries on.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << bytes;
    ASSERT_TRUE(stream.good()) << path;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string fixture(const std::string& name) {
    return std::string(ZUQOR_TEST_FIXTURES) + "/ini/" + name;
}

using engineTest::TempDir;

// Every call with the same directory overwrites the same loaded.ini, and a successful load makes
// that the remembered path of the document.
int loadText(tIniDoc* doc, const TempDir& dir, const std::string& text) {
    const std::string path = dir.file("loaded.ini");
    writeFile(path, text);
    return engine::ini_load(doc, path.c_str());
}

// Any result other than 1 becomes "<missing>", so an absent key and an error look alike here. The
// text is copied into a string, which therefore stays valid when the document is edited
// afterwards.
std::string valueOf(tIniDoc* doc, const char* section, const char* key) {
    const char* value = nullptr;
    if (engine::ini_getValue(doc, section, key, &value) != 1) return "<missing>";
    return value;
}

// ---------------------------------------------------------------------------------------------
// The file format, fixture by fixture.

const char* const kFixtures[] = {
    "bomUtf8",       "bomPartial", "bomUtf16le",   "bomUtf16be",      "bomUtf32le",   "bomUtf32be",
    "bomShortUtf32", "lineEndsLf", "lineEndsCrLf", "lineEndsCr",      "lineEndsLfCr", "lineEndsNul",
    "lineEndsMixed", "nulInLine",  "comments",     "headers",         "duplicates",   "quotes",
    "values",        "lineKeys",   "longLines",    "crLfAcrossReads", "empty",
};

// Carries the base name of one fixture as its parameter; the tests add the extension they need.
class IniEngineFile : public ::testing::TestWithParam<const char*> {};

TEST_P(IniEngineFile, LoadsToTheExpectedDump) {
    Doc doc = newDoc();
    const std::string base = fixture(GetParam());
    const int result = engine::ini_load(doc.get(), (base + ".ini").c_str());
    // A failed load is compared as text too, so a fixture that must be refused states its result
    // code in its .expected file and needs no test of its own.
    const std::string actual =
        result == 0 ? dump(doc.get()) : "error " + std::to_string(result) + "\n";
    EXPECT_EQ(actual, readFile(base + ".expected"));
}

// Whatever loads is written back (both ways of saving, with and without a line width) and reads
// the same again. Only the long names of longLines cannot be split within 80 bytes.
TEST_P(IniEngineFile, SavesAndReloadsTheSameDocument) {
    Doc doc = newDoc();
    // A fixture that is meant to fail has nothing to save. Its result code is checked by the test
    // above, so leaving here hides nothing.
    if (engine::ini_load(doc.get(), (fixture(GetParam()) + ".ini").c_str()) != 0) return;
    TempDir dir;
    for (const int width : {-1, 80}) {
        for (const bool safe : {true, false}) {
            SCOPED_TRACE("lineWidth " + std::to_string(width) + (safe ? " safe" : " direct"));
            // All four rounds use one path, so the later ones also write over, or after a failure
            // in place of, what an earlier round left there.
            const std::string path = dir.file("saved.ini");
            engine::ini_setLayout(doc.get(), width, safe);
            const int saved = engine::ini_save(doc.get(), path.c_str());
            if (width == 80 && std::string(GetParam()) == "longLines") {
                EXPECT_EQ(saved, engine::kIniErrCannotSplit);
                continue;
            }
            ASSERT_EQ(saved, 0);
            Doc again = newDoc();
            ASSERT_EQ(engine::ini_load(again.get(), path.c_str()), 0);
            // Compares dumps and not file bytes: comments, spacing and line ends of the fixture
            // may change on the way, while names, values, order and quoting must not.
            EXPECT_EQ(dump(again.get()), dump(doc.get()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IniEngineFile, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts letters, digits and underscores in such a name,
                             // so a new fixture must not have a dash or a dot in its base name.
                             return std::string(info.param);
                         });

// Checks the list and the directory against each other. Names in a directory are unique, so when
// each .ini file found is in the list and the counts agree, the list has neither a duplicate nor
// an entry without a file.
TEST(IniEngineFixtures, EveryFixtureIsListedAndHasItsExpectedDump) {
    std::vector<std::string> listed(std::begin(kFixtures), std::end(kFixtures));
    DIR* stream = ::opendir(fixture("").c_str());
    ASSERT_NE(stream, nullptr);
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        // The length test has to come first: for the entries "." and ".." the subtraction would
        // wrap around, and compare would throw for a position behind the end.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ini") != 0) continue;
        const std::string base = name.substr(0, name.size() - 4);
        ++count;
        EXPECT_NE(std::find(listed.begin(), listed.end(), base), listed.end()) << base;
        // Without this check a missing .expected file would read as an empty string and pass for a
        // fixture whose dump is empty.
        EXPECT_TRUE(exists(fixture(base + ".expected"))) << base;
    }
    ::closedir(stream);
    EXPECT_EQ(count, listed.size());
}

// Every variant is compared with the dump of the LF fixture and not with its own. This shows that
// the files mean the same, which separate .expected files could not.
TEST(IniEngineFormat, TheLineEndsReadTheSame) {
    const std::string reference = readFile(fixture("lineEndsLf.expected"));
    for (const char* name :
         {"lineEndsCrLf", "lineEndsCr", "lineEndsLfCr", "lineEndsNul", "lineEndsMixed"}) {
        Doc doc = newDoc();
        ASSERT_EQ(engine::ini_load(doc.get(), fixture(std::string(name) + ".ini").c_str()), 0);
        EXPECT_EQ(dump(doc.get()), reference) << name;
    }
}

TEST(IniEngineFormat, LfLfAndCrCrLeaveAnEmptyLineWhichIsIgnored) {
    TempDir dir;
    Doc doc = newDoc();
    // The text mixes runs of line ends: two LF, three CR, then LF CR twice. However a run is
    // divided into line ends, it can add nothing but empty lines, so the three keys must come out
    // next to each other.
    ASSERT_EQ(loadText(doc.get(), dir, "[S]\n\na=1\r\r\rb=2\n\r\n\rc=3"), 0);
    EXPECT_EQ(dump(doc.get()), "[S]\na=1\nb=2\nc=3\n");
}

TEST(IniEngineFormat, ALineOfAMegabyteIsReadWhole) {
    TempDir dir;
    Doc doc = newDoc();
    // 1 << 20 is 1048576 bytes. The key after it shows that reading resumes at the right byte once
    // the long line is done.
    const std::string value(1 << 20, 'm');
    ASSERT_EQ(loadText(doc.get(), dir, "[Big]\r\nhuge = \"" + value + "\"\r\nnext = 1"), 0);
    EXPECT_EQ(valueOf(doc.get(), "Big", "huge"), value);
    EXPECT_EQ(valueOf(doc.get(), "Big", "next"), "1");
}

TEST(IniEngineFormat, LinesOfEveryLengthAroundTheBufferSizesAreReadWhole) {
    TempDir dir;
    for (std::size_t length = 240; length < 1040; ++length) {
        // The two jumps limit the loop to the lengths 240 to 280, 500 to 530 and 1010 to 1039,
        // which makes 102 loads instead of 800. At 281 the length becomes 500, at 531 it becomes
        // 1010.
        if (length > 280 && length < 500) length = 500;
        if (length > 530 && length < 1010) length = 1010;
        std::string text = "[S]\n";
        const std::string value(length - 2, 'x');  // the line "k=" value is length bytes long
        // The long line ends with CR LF, so for some lengths the pair itself may fall across the
        // end of a buffer. The key after it would be lost or damaged if the rest of the pair were
        // taken wrongly.
        text += "k=" + value + "\r\n" + "after=1\n";
        Doc doc = newDoc();
        ASSERT_EQ(loadText(doc.get(), dir, text), 0);
        ASSERT_EQ(valueOf(doc.get(), "S", "k"), value) << length;
        ASSERT_EQ(valueOf(doc.get(), "S", "after"), "1") << length;
    }
}

TEST(IniEngineFormat, ABaseNameLongerThan255BytesIsJoined) {
    TempDir dir;
    const std::string base(300, 'B');
    Doc doc = newDoc();
    ASSERT_EQ(
        loadText(doc.get(), dir, "[S]\n" + base + " Line0001 = one\n" + base + " Line0002 = two\n"),
        0);
    // One key, not two: the numbered lines were recognized as pieces of the same 300 byte name and
    // their values joined in order.
    ASSERT_EQ(doc->sections[0]->keyCount, 1u);
    EXPECT_EQ(valueOf(doc.get(), "S", base.c_str()), "onetwo");
}

// ---------------------------------------------------------------------------------------------
// Loading.

TEST(IniEngineLoad, ResultsForMissingUnopenableAndUnreadableFiles) {
    TempDir dir;
    Doc doc = newDoc();
    EXPECT_EQ(engine::ini_load(doc.get(), dir.file("missing.ini").c_str()), engine::kIniErrNoFile);
    EXPECT_EQ(engine::ini_load(doc.get(), ""), engine::kIniErrNoFile);
    // Null and empty paths give the same result as a file that does not exist, so a caller needs
    // no check of its own before loading.
    EXPECT_EQ(engine::ini_load(doc.get(), nullptr), engine::kIniErrNoFile);

    // A socket exists but cannot be opened as a file, also by root.
    const std::string socketPath = dir.file("socket");
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path is a small array of fixed size. The comparison is strict because strcpy also writes
    // the terminating zero.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the entry in the directory. It stays there when the descriptor is
    // closed.
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(engine::ini_load(doc.get(), socketPath.c_str()), engine::kIniErrOpenForRead);
    ::close(descriptor);

    // A directory opens, but reading it fails.
    EXPECT_EQ(engine::ini_load(doc.get(), dir.path().c_str()), engine::kIniErrRead);
    // None of the failed loads above may leave a remembered path behind, or change detection would
    // later watch a file that was never read.
    EXPECT_EQ(doc->path, nullptr);
}

// The first bytes, which the byte order mark rule looks at, are read like the rest: short files,
// a mark alone, and line ends that begin inside the first four bytes and end behind them.
TEST(IniEngineLoad, TheFirstBytesBelongToTheContent) {
    // The bytes are a std::string and not a char pointer because two of the cases contain zero
    // bytes. Those are built with an explicit length, 8 and 11, as a plain literal would end at
    // the first zero.
    struct sCase {
        std::string bytes;
        std::string expected;
    };
    // Keys before the first header are dropped, which explains the empty dumps. In the case with
    // "[C", the zero byte ends the line before the bracket closes, so there is no header and k=v
    // has no section to go to. The four zero bytes in the last case are just empty lines in front
    // of [D].
    const sCase cases[] = {
        {"", ""},
        {"[", ""},
        {"[A]", "[A]\n"},
        {"[A]\n", "[A]\n"},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBF[", ""},
        {"\xEF\xBB\xBF[A]", "[A]\n"},
        {"\xEF\xBB[A]\n[B]", "[B]\n"},  // not a mark: a line that is no header
        {"\xEF\xBB\xBF\r\n[A]\nk=v", "[A]\nk=v\n"},
        {"[A]\r\nk=v", "[A]\nk=v\n"},
        {"[A]\n\rk=v", "[A]\nk=v\n"},
        {"\n\n[B]\r\rk=v\r", "[B]\nk=v\n"},
        {std::string("[C\0]\nk=v", 8), ""},
        {std::string("\0\0\0\0[D]\nk=v", 11), "[D]\nk=v\n"},
    };
    TempDir dir;
    for (const sCase& c : cases) {
        Doc doc = newDoc();
        // The result is 0 in every case: lines that make no sense are skipped and are not an error
        // of the load.
        EXPECT_EQ(loadText(doc.get(), dir, c.bytes), 0) << c.bytes;
        EXPECT_EQ(dump(doc.get()), c.expected) << c.bytes;
    }
}

TEST(IniEngineLoad, AFailedLoadKeepsTheContentAndTheRememberedFile) {
    TempDir dir;
    Doc doc = newDoc();
    ASSERT_EQ(loadText(doc.get(), dir, "[Kept]\nk = v\n"), 0);
    // Copied into a string, because the pointer belongs to the document and a load may replace the
    // text behind it.
    const std::string rememberedPath = doc->path;
    const std::int64_t rememberedTime = doc->modificationTime;
    EXPECT_NE(rememberedTime, 0);

    const std::string wide = dir.file("wide.ini");
    // A little-endian UTF-16 mark followed by "[S]" in two-byte units. The explicit length of 8
    // keeps the zero bytes.
    writeFile(wide, std::string("\xFF\xFE[\0S\0]\0", 8));
    EXPECT_EQ(engine::ini_load(doc.get(), wide.c_str()), engine::kIniErrWideEncoding);
    EXPECT_EQ(dump(doc.get()), "[Kept]\nk=v\n");
    EXPECT_EQ(engine::ini_load(doc.get(), dir.path().c_str()), engine::kIniErrRead);
    EXPECT_EQ(engine::ini_load(doc.get(), dir.file("missing").c_str()), engine::kIniErrNoFile);
    // Three loads have failed by now, each at another stage: on the content, on reading and on
    // finding the file. The new content must therefore replace the old one only after the whole
    // load has succeeded.
    EXPECT_EQ(dump(doc.get()), "[Kept]\nk=v\n");
    EXPECT_EQ(std::string(doc->path), rememberedPath);
    EXPECT_EQ(doc->modificationTime, rememberedTime);
}

TEST(IniEngineLoad, LoadingReplacesTheContentAndRemembersTheFile) {
    TempDir dir;
    Doc doc = newDoc();
    // Gives the document content that comes from no file, so that the dump below shows it was
    // replaced and not merged.
    ASSERT_EQ(engine::ini_setValue(doc.get(), "Old", "k", "v", false), 1);
    const std::string path = dir.file("new.ini");
    writeFile(path, "[New]\nk = w\n");
    ASSERT_EQ(engine::ini_load(doc.get(), path.c_str()), 0);
    EXPECT_EQ(dump(doc.get()), "[New]\nk=w\n");
    EXPECT_EQ(std::string(doc->path), path);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The remembered time is compared in whole seconds, without the nanoseconds that stat also
    // offers.
    EXPECT_EQ(doc->modificationTime, static_cast<std::int64_t>(info.st_mtime));
    // Loading the remembered path itself.
    ASSERT_EQ(engine::ini_load(doc.get(), doc->path), 0);
    EXPECT_EQ(std::string(doc->path), path);
}

TEST(IniEngineLoad, TheSettingsStayAcrossLoads) {
    TempDir dir;
    Doc doc = newDoc();
    engine::ini_setLayout(doc.get(), 40, false);
    engine::ini_setCaseSensitive(doc.get(), true);
    // The text depends on the setting: were the document case-insensitive again, [a] would
    // continue [A] and the dump would have one section.
    ASSERT_EQ(loadText(doc.get(), dir, "[A]\nk=1\n[a]\nK=2\nk=3\n"), 0);
    EXPECT_EQ(dump(doc.get()), "[A]\nk=1\n[a]\nK=2\nk=3\n");
    EXPECT_EQ(doc->lineWidth, 40);
    EXPECT_FALSE(doc->safeSave);
    EXPECT_TRUE(doc->caseSensitive);
}

// A line source of the engine's parser that hands out the given text a few bytes at a time and
// then fails, to show the parser's side of the contract.
struct ChunkSource {
    std::string text;
    std::size_t position = 0;
    // The largest number of bytes handed out by one call, whatever room the parser offers.
    std::size_t chunk = 1;
    int failure = 0;  // returned after the text when not 0
    long line = 0;
};

// Follows the contract parseLines expects: the result is the number of bytes stored, or a failure
// code, and the buffer is terminated whenever the call succeeds. With a chunk of 3, "[Section]"
// and its LF arrive as "[Se", "cti", "on]" and then an empty piece with lineComplete set, because
// the chunk was full before the LF was seen.
int readChunks(void* context, char* buffer, std::size_t freeLength, bool* endOfFile,
               bool* lineComplete, long* lineNumber) {
    ChunkSource* source = static_cast<ChunkSource*>(context);
    *endOfFile = false;
    *lineComplete = false;
    if (source->position == source->text.size()) {
        // The failure takes the place of the end of file, so the parser sees all of the text first
        // and never learns that it is complete.
        if (source->failure != 0) return source->failure;
        *endOfFile = true;
        *lineNumber = source->line;
        buffer[0] = '\0';
        return 0;
    }
    std::size_t stored = 0;
    // One byte of the room is kept back for the terminating zero. The line end is consumed but not
    // stored.
    while (stored < source->chunk && stored + 1 < freeLength &&
           source->position < source->text.size()) {
        const char byte = source->text[source->position++];
        if (byte == '\n') {
            *lineComplete = true;
            break;
        }
        buffer[stored++] = byte;
    }
    buffer[stored] = '\0';
    *lineNumber = ++source->line;
    return static_cast<int>(stored);
}

// The last line has no LF, so it reaches the parser without lineComplete and is closed by the end
// of file alone. The numbers in "A Line1" and "A Line2" have one digit, which is enough for the
// pieces to be joined.
TEST(IniEngineParser, AssemblesLinesHandedOutInPieces) {
    Doc doc = newDoc();
    ChunkSource source;
    source.text = "[Section]\nkey = " + std::string(700, 'p') + "\nA Line1 = x\nA Line2 = y";
    source.chunk = 3;
    ASSERT_EQ(engine::nIniEngine::parseLines(doc.get(), readChunks, &source), 0);
    EXPECT_EQ(dump(doc.get()), "[Section]\nkey=" + std::string(700, 'p') + "\nA=xy\n");
}

TEST(IniEngineParser, ASourceErrorStopsTheParseAndKeepsWhatWasRead) {
    Doc doc = newDoc();
    ChunkSource source;
    source.text = "[S]\na=1\nB Line0001 = b\nB Line0002 = c\n";
    source.chunk = 100;
    source.failure = -77;
    EXPECT_EQ(engine::nIniEngine::parseLines(doc.get(), readChunks, &source), -77);
    // The numbered lines stay two separate keys here, since joining them belongs to the end of a
    // successful parse. This is the parser alone; ini_load keeps the old content when it fails.
    EXPECT_EQ(dump(doc.get()), "[S]\na=1\nB Line0001=b\nB Line0002=c\n");
}

// ---------------------------------------------------------------------------------------------
// Lookups.

TEST(IniEngineLookup, ANewDocumentHasTheDocumentedSettings) {
    Doc doc = newDoc();
    EXPECT_EQ(engine::ini_sectionCount(doc.get()), 0);
    EXPECT_FALSE(doc->caseSensitive);
    EXPECT_EQ(doc->lineWidth, 80);
    EXPECT_TRUE(doc->safeSave);
    EXPECT_EQ(doc->path, nullptr);
    EXPECT_EQ(doc->modificationTime, 0);
    EXPECT_EQ(doc->lastSection, nullptr);
    engine::ini_setLayout(doc.get(), -1, false);
    EXPECT_EQ(doc->lineWidth, -1);
    EXPECT_FALSE(doc->safeSave);
    // The call returns the setting it replaces: false here, since a new document ignores case, and
    // true on the next line.
    EXPECT_FALSE(engine::ini_setCaseSensitive(doc.get(), true));
    EXPECT_TRUE(engine::ini_setCaseSensitive(doc.get(), false));
    // Destroying a null document must do nothing, so that callers can clean up without a check.
    engine::ini_destroy(nullptr);
}

// Blanks and tabs around a name are ignored on lookup, but those inside count byte by byte: two
// blanks, no blank or a tab in place of the one blank are other names.
TEST(IniEngineLookup, CaseInsensitiveIgnoresOuterWhiteSpaceAndCase) {
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "My Section", "Some Key", "v", false), 1);
    EXPECT_EQ(engine::ini_sectionExists(doc.get(), "my section"), 1);
    EXPECT_EQ(engine::ini_sectionExists(doc.get(), " \tMY SECTION  "), 1);
    EXPECT_EQ(engine::ini_keyExists(doc.get(), "MY SECTION", "  some key\t"), 1);
    EXPECT_EQ(engine::ini_sectionExists(doc.get(), "My  Section"), 0);  // inner white space
    EXPECT_EQ(engine::ini_sectionExists(doc.get(), "MySection"), 0);
    EXPECT_EQ(engine::ini_keyExists(doc.get(), "My Section", "Some\tKey"), 0);
    EXPECT_EQ(engine::ini_keyExists(doc.get(), "Other", "Some Key"), 0);
    EXPECT_EQ(valueOf(doc.get(), " my section ", "SOME KEY"), "v");
}

TEST(IniEngineLookup, CaseSensitiveMatchesBytes) {
    Doc doc = newDoc();
    engine::ini_setCaseSensitive(doc.get(), true);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "Section", "Key", "v", false), 1);
    EXPECT_EQ(engine::ini_sectionExists(doc.get(), "Section"), 1);
    EXPECT_EQ(engine::ini_sectionExists(doc.get(), "section"), 0);
    // Nothing is trimmed from the searched name in this mode, so a single outer blank is enough to
    // miss the section.
    EXPECT_EQ(engine::ini_sectionExists(doc.get(), " Section"), 0);
    EXPECT_EQ(engine::ini_keyExists(doc.get(), "Section", "key"), 0);
    EXPECT_EQ(engine::ini_keyExists(doc.get(), "Section", "Key "), 0);
    EXPECT_EQ(engine::ini_keyExists(doc.get(), "Section", "Key"), 1);
    // A new name differing in case makes a new section and key.
    ASSERT_EQ(engine::ini_setValue(doc.get(), "section", "key", "w", false), 1);
    EXPECT_EQ(dump(doc.get()), "[Section]\nKey=v\n[section]\nkey=w\n");
}

TEST(IniEngineLookup, LastSectionIsComparedFirstAndFollowsLookups) {
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "A", "first", "1", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "B", "second", "2", false), 1);
    // Storing a value also moves lastSection, to the section that received it.
    EXPECT_EQ(doc->lastSection, doc->sections[1]);
    EXPECT_EQ(engine::ini_sectionExists(doc.get(), "a"), 1);
    EXPECT_EQ(doc->lastSection, doc->sections[0]);

    // Two sections of one name: the one fetched by position is found first.
    ASSERT_EQ(engine::ini_renameSection(doc.get(), "B", "A"), 1);
    const char* name = nullptr;
    // Positions start at 1, so 2 is sections[1]. Fetching a name also makes that section the last
    // one, which the following lookups depend on.
    ASSERT_EQ(engine::ini_sectionName(doc.get(), 2, &name), 1);
    EXPECT_STREQ(name, "A");
    EXPECT_EQ(doc->lastSection, doc->sections[1]);
    EXPECT_EQ(valueOf(doc.get(), "A", "second"), "2");
    // The lookup settles on one section by name and searches the key in that one. It does not go
    // on to the other section called A, where the key "first" is.
    EXPECT_EQ(valueOf(doc.get(), "A", "first"), "<missing>");
    ASSERT_EQ(engine::ini_sectionName(doc.get(), 1, &name), 1);
    EXPECT_EQ(valueOf(doc.get(), "A", "first"), "1");
}

TEST(IniEngineLookup, LastSectionIsClearedOnRemoveAndOnLoad) {
    TempDir dir;
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "A", "k", "1", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "B", "k", "2", false), 1);
    ASSERT_EQ(engine::ini_sectionExists(doc.get(), "A"), 1);
    EXPECT_EQ(engine::ini_removeSection(doc.get(), "A"), 1);
    // The pointer referred to the section just removed. Left in place, the next lookup would
    // compare a name in freed memory.
    EXPECT_EQ(doc->lastSection, nullptr);
    EXPECT_EQ(valueOf(doc.get(), "B", "k"), "2");

    ASSERT_EQ(engine::ini_sectionExists(doc.get(), "B"), 1);
    ASSERT_NE(doc->lastSection, nullptr);
    // A key without a header gives a document without sections, so there is nothing lastSection
    // could point at after this load.
    ASSERT_EQ(loadText(doc.get(), dir, "orphan = 1\n"), 0);
    EXPECT_EQ(doc->lastSection, nullptr);
    EXPECT_EQ(engine::ini_sectionCount(doc.get()), 0);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "C", "k", "3", false), 1);
    ASSERT_EQ(loadText(doc.get(), dir, "[D]\nk=4\n"), 0);
    // Either state is fine after a load: no last section, or one of the new content. What must not
    // survive is the pointer to section C.
    EXPECT_TRUE(doc->lastSection == nullptr || doc->lastSection == doc->sections[0]);
    EXPECT_EQ(engine::ini_sectionExists(doc.get(), "C"), 0);
    EXPECT_EQ(valueOf(doc.get(), "D", "k"), "4");
}

TEST(IniEngineLookup, SectionNamesByPosition) {
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "One", "k", "1", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "Two", "k", "2", false), 1);
    EXPECT_EQ(engine::ini_sectionCount(doc.get()), 2);
    const char* name = "untouched";
    // The valid positions here are 1 and 2. The extreme values would show a calculation that
    // overflows or wraps before the range is checked, and name must stay as it was for each of
    // them.
    for (const int position : {0, -1, 3, INT_MIN, INT_MAX}) {
        EXPECT_EQ(engine::ini_sectionName(doc.get(), position, &name), 0) << position;
        EXPECT_STREQ(name, "untouched");
    }
    ASSERT_EQ(engine::ini_sectionName(doc.get(), 1, &name), 1);
    EXPECT_STREQ(name, "One");
    EXPECT_EQ(doc->lastSection, doc->sections[0]);
    ASSERT_EQ(engine::ini_sectionName(doc.get(), 2, &name), 1);
    EXPECT_STREQ(name, "Two");
}

// The lookup rule by comparing every name, the reference for the engine's lookup: the last
// section first, then the first in file order. Changes nothing.
const tIniSection* scannedSection(const tIniDoc* doc, const std::string& name) {
    using engine::nIniEngine::namesMatch;
    if (doc->lastSection != nullptr && namesMatch(doc, doc->lastSection->name, name.c_str())) {
        return doc->lastSection;
    }
    for (std::size_t s = 0; s < doc->sectionCount; ++s) {
        if (namesMatch(doc, doc->sections[s]->name, name.c_str())) return doc->sections[s];
    }
    return nullptr;
}

// Many sections, with names held twice (a rename onto another name, a case-sensitive store
// under a name with outer blanks, which is stored trimmed, and repeated headers in loaded files),
// removals, fetches by position and loads: every lookup finds the section that comparing every
// name finds, and makes it the last section.
TEST(IniEngineLookup, AmongManySectionsLookupsFindWhatComparingEveryNameFinds) {
    for (const bool caseSensitive : {true, false}) {
        SCOPED_TRACE(caseSensitive ? "case-sensitive" : "case-insensitive");
        TempDir dir;
        Doc doc = newDoc();
        engine::ini_setCaseSensitive(doc.get(), caseSensitive);
        // A fixed seed makes each run perform the same steps, so the step number in a failure
        // message can be reached again.
        std::uint32_t random = 12345;
        const auto next = [&random](std::uint32_t range) {
            // Unsigned arithmetic wraps modulo 2^32, which this kind of generator relies on. The
            // upper half is used because the low bits repeat after short periods.
            random = random * 1103515245u + 12345u;
            return (random >> 16) % range;
        };
        const auto nameOf = [](std::uint32_t n) { return "S" + std::to_string(n); };
        int keys = 0;
        for (int step = 0; step < 4000; ++step) {
            // Sixty names over 4000 steps make stores, renames and removals hit existing sections
            // often. Of the twelve choices below, four store a new key, two fetch by position and
            // two do nothing.
            const std::uint32_t n = next(60);
            switch (next(12)) {
            case 0:
            case 1:
            case 2:
            case 3:
                ASSERT_EQ(engine::ini_setValue(doc.get(), nameOf(n).c_str(),
                                               ("k" + std::to_string(keys++)).c_str(), "v", false),
                          1);
                break;
            case 4:
                ASSERT_EQ(
                    engine::ini_setValue(doc.get(), (" " + nameOf(n)).c_str(), "k", "v", false), 1);
                break;
            case 5:
                // The result is not checked: the section may be absent, which is an allowed
                // outcome here. When the new name is already in use, two sections of one name
                // arise.
                engine::ini_renameSection(doc.get(), nameOf(n).c_str(), nameOf(next(60)).c_str());
                break;
            case 6: engine::ini_removeSection(doc.get(), nameOf(n).c_str()); break;
            case 7:
            case 8: {
                const char* name = nullptr;
                // The range is 0 to the number of sections. The added 1 makes the last position
                // reachable and also avoids a division by zero when the document is empty;
                // position 0 is refused and changes nothing.
                const int position = static_cast<int>(next(doc->sectionCount + 1));
                engine::ini_sectionName(doc.get(), position, &name);
                break;
            }
            case 9:
                // A load happens in about one of 120 steps, so roughly 33 times in a run. That
                // leaves time for the edits to build up a larger document before it is replaced.
                if (next(10) == 0) {
                    std::string text;
                    // Forty headers drawn from thirty names are bound to repeat some, so each of
                    // these loads has to continue sections.
                    for (int h = 0; h < 40; ++h) {
                        text += "[" + nameOf(next(30)) + "]\nk" + std::to_string(h) + " = v\n";
                    }
                    ASSERT_EQ(loadText(doc.get(), dir, text), 0);
                }
                break;
            default: break;
            }
            // Four lookups after each step: some name, one in lower case, one with blanks around
            // it and the name just worked on. In the case-sensitive round the second and third
            // must miss, as stored names begin with a capital S and are trimmed.
            for (const std::string& name : {nameOf(next(60)), "s" + std::to_string(next(60)),
                                            " " + nameOf(next(60)) + " ", nameOf(n)}) {
                // Has to be worked out before the engine is asked, because the engine's own lookup
                // moves lastSection and with it the answer for names held twice.
                const tIniSection* expected = scannedSection(doc.get(), name);
                ASSERT_EQ(engine::ini_sectionExists(doc.get(), name.c_str()), expected ? 1 : 0)
                    << "step " << step << ", \"" << name << '"';
                if (expected != nullptr) {
                    ASSERT_EQ(doc->lastSection, expected) << "step " << step << ", " << name;
                }
            }
        }
    }
}

// A header that repeats a name among many sections continues that section, by the document's
// rule for names.
TEST(IniEngineFormat, RepeatedHeadersAmongManySectionsContinueTheirSection) {
    for (const bool caseSensitive : {true, false}) {
        SCOPED_TRACE(caseSensitive ? "case-sensitive" : "case-insensitive");
        std::string text;
        // The expected sections in file order, each with the names of its keys.
        std::vector<std::pair<std::string, std::vector<std::string>>> expected;
        for (int h = 0; h < 90; ++h) {
            // Every third header names an earlier section, half of them in other case.
            const int number = h % 3 == 2 ? h / 7 : h;
            // For h = 5 the number is 5 / 7 = 0 and the letter is small, giving "s0". A
            // case-insensitive document continues the S0 of h = 0 with it, a case-sensitive one
            // starts a new section.
            const std::string name = (h % 6 == 5 ? "s" : "S") + std::to_string(number);
            // No key name occurs twice, so the result does not depend on how repeated keys are
            // treated.
            const std::string key = "k" + std::to_string(h);
            text += "[" + name + "]\n" + key + " = v\n";
            // Models the rule for names without the engine. The names differ in case only in their
            // first letter, so ignoring case comes down to comparing the digits after it.
            auto same = std::find_if(expected.begin(), expected.end(), [&](const auto& section) {
                return caseSensitive ? section.first == name
                                     : section.first.substr(1) == name.substr(1);
            });
            if (same == expected.end()) {
                expected.push_back({name, {}});
                // push_back may move the elements, which makes the iterator found above invalid,
                // so it is taken anew.
                same = expected.end() - 1;
            }
            same->second.push_back(key);
        }
        std::string expectedDump;
        for (const auto& section : expected) {
            expectedDump += "[" + section.first + "]\n";
            for (const std::string& key : section.second) expectedDump += key + "=v\n";
        }
        TempDir dir;
        Doc doc = newDoc();
        engine::ini_setCaseSensitive(doc.get(), caseSensitive);
        ASSERT_EQ(loadText(doc.get(), dir, text), 0);
        EXPECT_EQ(dump(doc.get()), expectedDump);
    }
}

// ---------------------------------------------------------------------------------------------
// Edits.

TEST(IniEngineEdit, StoringTrimsAndReplacesInPlace) {
    Doc doc = newDoc();
    EXPECT_EQ(engine::ini_setValue(doc.get(), "  Sec  ", "\tfirst ", "  one  ", false), 1);
    EXPECT_EQ(doc->lastSection, doc->sections[0]);
    EXPECT_EQ(engine::ini_setValue(doc.get(), "Sec", "second", "two", true), 1);
    // The names match whatever their case, so the existing key is changed: it keeps its place and
    // its spelling "first" and takes over the new value and the new quoting.
    EXPECT_EQ(engine::ini_setValue(doc.get(), "SEC", "FIRST", " uno ", true), 1);
    // A null value is stored as an empty one and is not refused, unlike a null name.
    EXPECT_EQ(engine::ini_setValue(doc.get(), "Sec", "third", nullptr, false), 1);
    EXPECT_EQ(dump(doc.get()), "[Sec]\nfirst=\"uno\"\nsecond=\"two\"\nthird=\n");
    // The stored value may be passed back in.
    const char* stored = nullptr;
    ASSERT_EQ(engine::ini_getValue(doc.get(), "Sec", "second", &stored), 1);
    // The new value is the very text that this call replaces, so it has to be copied before the
    // old one is released.
    EXPECT_EQ(engine::ini_setValue(doc.get(), "Sec", "second", stored, false), 1);
    EXPECT_EQ(valueOf(doc.get(), "Sec", "second"), "two");
}

TEST(IniEngineEdit, EmptyNamesAreRefused) {
    Doc doc = newDoc();
    EXPECT_EQ(engine::ini_setValue(doc.get(), "", "k", "v", false), engine::kIniErrEmptyName);
    EXPECT_EQ(engine::ini_setValue(doc.get(), "s", "", "v", false), engine::kIniErrEmptyName);
    EXPECT_EQ(engine::ini_setValue(doc.get(), nullptr, "k", "v", false), engine::kIniErrEmptyName);
    EXPECT_EQ(engine::ini_setValue(doc.get(), "s", nullptr, "v", false), engine::kIniErrEmptyName);
    // Blank names would be empty once trimmed.
    EXPECT_EQ(engine::ini_setValue(doc.get(), " \t", "k", "v", false), engine::kIniErrEmptyName);
    EXPECT_EQ(engine::ini_setString(doc.get(), "s", "  ", "v"), engine::kIniErrEmptyName);
    EXPECT_EQ(engine::ini_setU32(doc.get(), "", "k", 1), engine::kIniErrEmptyName);
    EXPECT_EQ(engine::ini_setI32(doc.get(), "s", "", 1), engine::kIniErrEmptyName);
    // Some of the refused calls had a valid section name and only a bad key. They must not leave
    // an empty section behind either.
    EXPECT_EQ(engine::ini_sectionCount(doc.get()), 0);
}

TEST(IniEngineEdit, NumbersAreStoredAsBareDecimalText) {
    Doc doc = newDoc();
    EXPECT_EQ(engine::ini_setU32(doc.get(), "N", "max", 4294967295u), 1);
    // The smallest value is the delicate one: its magnitude, 2147483648, does not fit into 32
    // signed bits, so code that negates it first would overflow. It is also read back below.
    EXPECT_EQ(engine::ini_setI32(doc.get(), "N", "min", INT32_MIN), 1);
    EXPECT_EQ(engine::ini_setI32(doc.get(), "N", "zero", 0), 1);
    EXPECT_EQ(dump(doc.get()), "[N]\nmax=4294967295\nmin=-2147483648\nzero=0\n");
    std::uint32_t u = 0;
    std::int32_t i = 0;
    EXPECT_EQ(engine::ini_getU32(doc.get(), "N", "max", &u), 1);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(engine::ini_getI32(doc.get(), "N", "min", &i), 1);
    EXPECT_EQ(i, INT32_MIN);
}

TEST(IniEngineEdit, RenameAndRemove) {
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "A", "k1", "1", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "A", "k2", "2", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "B", "k", "3", false), 1);
    EXPECT_EQ(engine::ini_renameSection(doc.get(), "missing", "X"), 0);
    // The lookup of "a" finds A, and the new name is trimmed before it is stored.
    EXPECT_EQ(engine::ini_renameSection(doc.get(), "a", "  Renamed \t"), 1);
    EXPECT_EQ(engine::ini_renameSection(doc.get(), "B", "renamed"), 1);  // not checked
    EXPECT_EQ(dump(doc.get()), "[Renamed]\nk1=1\nk2=2\n[renamed]\nk=3\n");
    // The section's own name as the new name; lastSection (the second, just renamed) would
    // match first, so fetch the first by position.
    const char* own = nullptr;
    ASSERT_EQ(engine::ini_sectionName(doc.get(), 1, &own), 1);
    // The new name points at the name being replaced, so the engine must copy it before it frees
    // the old text.
    EXPECT_EQ(engine::ini_renameSection(doc.get(), "Renamed", own), 1);

    EXPECT_EQ(engine::ini_removeKey(doc.get(), "Renamed", "K1"), 1);
    // The same removal again, to show that 0 means nothing was there and is no error.
    EXPECT_EQ(engine::ini_removeKey(doc.get(), "Renamed", "k1"), 0);
    EXPECT_EQ(engine::ini_removeKey(doc.get(), "missing", "k2"), 0);
    EXPECT_EQ(dump(doc.get()), "[Renamed]\nk2=2\n[renamed]\nk=3\n");
    EXPECT_EQ(engine::ini_removeSection(doc.get(), "missing"), 0);
    // Two sections answer to this name, and each call removes one of them. The third finds none.
    EXPECT_EQ(engine::ini_removeSection(doc.get(), "RENAMED"), 1);
    EXPECT_EQ(engine::ini_removeSection(doc.get(), "RENAMED"), 1);
    EXPECT_EQ(engine::ini_removeSection(doc.get(), "RENAMED"), 0);
    EXPECT_EQ(engine::ini_sectionCount(doc.get()), 0);
    // The emptied arrays take new elements again.
    EXPECT_EQ(engine::ini_setValue(doc.get(), "C", "k", "4", false), 1);
    EXPECT_EQ(engine::ini_removeKey(doc.get(), "C", "k"), 1);
    EXPECT_EQ(engine::ini_setValue(doc.get(), "C", "k", "5", false), 1);
    EXPECT_EQ(dump(doc.get()), "[C]\nk=5\n");
}

TEST(IniEngineEdit, SetStringEscapesAndLoadingReturnsTheEscapedText) {
    TempDir dir;
    Doc doc = newDoc();
    // The literals are broken up on purpose: a hexadecimal escape takes in all hex digits that
    // follow, so the f behind \x01 would otherwise become part of it.
    const std::string original = std::string("a\tb\\c\"d\ne\x01") +
                                 "f\x7f"
                                 "g\x1f"
                                 "h \xC3\xA9";
    // Tab, LF, quote and backslash have short escapes; the other control bytes and 0x7f become \x
    // with two small hex digits. CR belongs to the latter, as the key "cr" shows. The two bytes
    // from 0x80 up are left as they are.
    const std::string escaped = "a\\tb\\\\c\\\"d\\ne\\x01f\\x7fg\\x1fh \xC3\xA9";
    ASSERT_EQ(engine::ini_setString(doc.get(), "S", "text", original.c_str()), 1);
    // The outer blanks go although the value is stored quoted.
    ASSERT_EQ(engine::ini_setString(doc.get(), "S", "blanks", "   inner   "), 1);
    ASSERT_EQ(engine::ini_setString(doc.get(), "S", "absent", nullptr), 1);
    ASSERT_EQ(engine::ini_setString(doc.get(), "S", "cr", "\r"), 1);
    EXPECT_EQ(dump(doc.get()),
              "[S]\ntext=\"" + escaped + "\"\nblanks=\"inner\"\nabsent=\"\"\ncr=\"\\x0d\"\n");

    const std::string path = dir.file("escaped.ini");
    engine::ini_setLayout(doc.get(), -1, true);
    ASSERT_EQ(engine::ini_save(doc.get(), path.c_str()), 0);
    EXPECT_EQ(readFile(path), "[S]\ntext = \"" + escaped +
                                  "\"\nblanks = \"inner\"\nabsent = \"\"\ncr = \"\\x0d\"\n");
    Doc again = newDoc();
    ASSERT_EQ(engine::ini_load(again.get(), path.c_str()), 0);
    // Loading does not undo the escapes. A caller that stores a text with ini_setString gets the
    // escaped form back from the file, the same as from the document before it was saved.
    EXPECT_EQ(valueOf(again.get(), "S", "text"), escaped);
    EXPECT_EQ(dump(again.get()), dump(doc.get()));
}

// ---------------------------------------------------------------------------------------------
// Numbers.

struct NumberCase {
    // Written into the file unchanged, so a case may carry its own quotes. Inside them, blanks
    // around a number can be tested.
    const char* text;  // the right-hand side of the key line in the file
    int result;
    // For every other result the test expects the caller's variable to be left alone.
    long long value;  // when result is 1
};

// Case i becomes key k followed by i, which is how the tests find the right line again.
std::string numberFile(const std::vector<NumberCase>& cases) {
    std::string text = "[N]\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        text += "k" + std::to_string(i) + " = " + cases[i].text + "\n";
    }
    return text;
}

TEST(IniEngineNumbers, GetU32AcceptsAndRefusesAsListed) {
    // The results are 1 for a number, 0 for a value that is empty or blank, the same as for a
    // missing key, and -5022 for anything else. Leading zeros are refused, so 010 cannot be taken
    // for octal. 4294967296 is 2^32 and would wrap to 0 in 32 bits; the value of twenty nines does
    // not fit into 64 bits either.
    const std::vector<NumberCase> cases = {
        {"\" 42 \"", 1, 42},
        {"42", 1, 42},
        {"+7", 1, 7},
        {"0", 1, 0},
        {"+0", 1, 0},
        {"4294967295", 1, 4294967295LL},
        {"\"\t8\t\"", 1, 8},
        {"-0", -5022, 0},
        {"-1", -5022, 0},
        {"0x10", -5022, 0},
        {"0X10", -5022, 0},
        {"4294967296", -5022, 0},
        {"99999999999999999999", -5022, 0},
        {"1 2", -5022, 0},
        {"+ 7", -5022, 0},
        {"+-7", -5022, 0},
        {"--7", -5022, 0},
        {"7x", -5022, 0},
        {"1.5", -5022, 0},
        {"1e3", -5022, 0},
        {"010", -5022, 0},
        {"00", -5022, 0},
        {"0001", -5022, 0},
        {"0o17", -5022, 0},
        {"\"\"", 0, 0},
        {"\"   \"", 0, 0},
        {"+", -5022, 0},
        {"abc", -5022, 0},
    };
    TempDir dir;
    Doc doc = newDoc();
    ASSERT_EQ(loadText(doc.get(), dir, numberFile(cases)), 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string key = "k" + std::to_string(i);
        // Set anew for each case, so that a call which does not return 1 can be seen to leave its
        // output untouched.
        std::uint32_t value = 12345;
        EXPECT_EQ(engine::ini_getU32(doc.get(), "N", key.c_str(), &value), cases[i].result)
            << cases[i].text;
        EXPECT_EQ(value, cases[i].result == 1 ? cases[i].value : 12345) << cases[i].text;
    }
    std::uint32_t value = 12345;
    EXPECT_EQ(engine::ini_getU32(doc.get(), "N", "missing", &value), 0);
    EXPECT_EQ(engine::ini_getU32(doc.get(), "Missing", "k0", &value), 0);
    EXPECT_EQ(value, 12345u);
}

TEST(IniEngineNumbers, GetI32AcceptsAndRefusesAsListed) {
    // The refused values lie just outside -2147483648 to 2147483647, or would turn into a
    // plausible number if merely cut to 32 bits: 4294967295 would become -1 and 4294967296 would
    // become 0. Unlike the unsigned reader, this one accepts -0.
    const std::vector<NumberCase> cases = {
        {"-2147483648", 1, INT32_MIN},
        {"2147483647", 1, INT32_MAX},
        {"+2147483647", 1, INT32_MAX},
        {"\" -5 \"", 1, -5},
        {"42", 1, 42},
        {"+7", 1, 7},
        {"-0", 1, 0},
        {"0", 1, 0},
        {"2147483648", -5021, 0},
        {"-2147483649", -5021, 0},
        {"4294967296", -5021, 0},
        {"4294967295", -5021, 0},
        {"- 5", -5021, 0},
        {"1 2", -5021, 0},
        {"0x10", -5021, 0},
        {"010", -5021, 0},
        {"-010", -5021, 0},
        {"-00", -5021, 0},
        {"--1", -5021, 0},
        {"1-", -5021, 0},
        {"\"\"", 0, 0},
        {"\" \t \"", 0, 0},
        {"-", -5021, 0},
    };
    TempDir dir;
    Doc doc = newDoc();
    ASSERT_EQ(loadText(doc.get(), dir, numberFile(cases)), 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string key = "k" + std::to_string(i);
        std::int32_t value = 12345;
        EXPECT_EQ(engine::ini_getI32(doc.get(), "N", key.c_str(), &value), cases[i].result)
            << cases[i].text;
        EXPECT_EQ(value, cases[i].result == 1 ? cases[i].value : 12345) << cases[i].text;
    }
    std::int32_t value = 12345;
    EXPECT_EQ(engine::ini_getI32(doc.get(), "N", "missing", &value), 0);
    EXPECT_EQ(value, 12345);
}

// ---------------------------------------------------------------------------------------------
// The serializer.

struct Collected {
    std::vector<std::string> lines;
    // The default can never be reached by the number of lines, so a plain Collected accepts
    // everything.
    std::size_t failAt = SIZE_MAX;  // the line whose hand-over fails with -77
};

// The sink that serialize hands each line to; 0 means go on. The refused line is not stored, so
// lines holds exactly what was accepted before the failure.
int collect(void* context, const char* line) {
    Collected* collected = static_cast<Collected*>(context);
    if (collected->lines.size() == collected->failAt) return -77;
    collected->lines.push_back(line);
    return 0;
}

// Returns the lines also when the serializer fails, which lets a test see how far it got. The
// expected result is checked in here.
std::vector<std::string> serialized(const tIniDoc* doc, int expectedResult = 0) {
    Collected collected;
    EXPECT_EQ(engine::nIniEngine::serialize(doc, collect, &collected), expectedResult);
    return collected.lines;
}

TEST(IniEngineSerializer, WritesHeadersKeyLinesAndEmptyLinesBetweenSections) {
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "One", "bare", "v 1", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "One", "quoted", "", true), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "Two", "k", "x=\"y\";z", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "Three", "k", "w", true), 1);
    // Storing needs a key, so a section without keys is made by taking its last one away. Its
    // header is still written.
    ASSERT_EQ(engine::ini_removeKey(doc.get(), "Three", "k"), 1);
    const std::vector<std::string> expected = {
        "[One]", "bare = v 1", "quoted = \"\"", "", "[Two]", "k = x=\"y\";z", "", "[Three]"};
    EXPECT_EQ(serialized(doc.get()), expected);
    Doc empty = newDoc();
    EXPECT_TRUE(serialized(empty.get()).empty());
}

TEST(IniEngineSerializer, AKeyLineOfExactlyTheWidthIsWholeAndOneByteMoreIsSplit) {
    Doc doc = newDoc();  // lineWidth 80
    // "K = " takes 4 bytes and the value 76, which makes 80. The limit itself is still allowed.
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "K", std::string(76, 'x').c_str(), false), 1);
    std::vector<std::string> lines = serialized(doc.get());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "K = " + std::string(76, 'x'));
    EXPECT_EQ(lines[1].size(), 80u);

    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "K", std::string(77, 'x').c_str(), false), 1);
    lines = serialized(doc.get());
    ASSERT_EQ(lines.size(), 3u);
    // A piece has room for 80 - 1 - 12 = 67 bytes: the width less the name and less " Line0001 =
    // ". The other 10 of the 77 bytes go to the second line.
    EXPECT_EQ(lines[1], "K Line0001 = " + std::string(67, 'x'));
    EXPECT_EQ(lines[1].size(), 80u);
    EXPECT_EQ(lines[2], "K Line0002 = " + std::string(10, 'x'));

    // Quoted: the quotes count.
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "K", std::string(74, 'q').c_str(), true), 1);
    lines = serialized(doc.get());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "K = \"" + std::string(74, 'q') + "\"");
    EXPECT_EQ(lines[1].size(), 80u);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "K", std::string(75, 'q').c_str(), true), 1);
    lines = serialized(doc.get());
    ASSERT_EQ(lines.size(), 3u);
    // Each piece has its own pair of quotes, so the room is 80 - 1 - 12 - 2 = 65 bytes, and 10 of
    // the 75 remain.
    EXPECT_EQ(lines[1], "K Line0001 = \"" + std::string(65, 'q') + "\"");
    EXPECT_EQ(lines[1].size(), 80u);
    EXPECT_EQ(lines[2], "K Line0002 = \"" + std::string(10, 'q') + "\"");
}

TEST(IniEngineSerializer, AQuoted200ByteValueGivesFourPieces) {
    Doc doc = newDoc();
    std::string value;
    for (int i = 0; i < 200; ++i) value += static_cast<char>('a' + i % 26);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "Name", value.c_str(), true), 1);
    const std::vector<std::string> lines = serialized(doc.get());
    // Each piece holds 80 - 4 - 12 - 2 = 62 bytes. Three of them take 186 of the 200 bytes and the
    // fourth takes the remaining 14.
    const std::vector<std::string> expected = {
        "[S]",
        "Name Line0001 = \"" + value.substr(0, 62) + "\"",
        "Name Line0002 = \"" + value.substr(62, 62) + "\"",
        "Name Line0003 = \"" + value.substr(124, 62) + "\"",
        "Name Line0004 = \"" + value.substr(186, 14) + "\"",
    };
    EXPECT_EQ(lines, expected);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u);
}

TEST(IniEngineSerializer, ANameThatLeavesNoRoomCannotBeSplit) {
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "first", "1", false), 1);
    // 80 - 66 - 12 = 2 bytes per piece: possible.
    const std::string name66(66, 'n');
    const char* value = "abcdefghijklmnopqrst";
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", name66.c_str(), value, false), 1);
    std::vector<std::string> lines = serialized(doc.get());
    // Written whole, the line would have 66 + 3 + 20 = 89 bytes. Split, the 20 bytes make ten
    // pieces of two, which come after the header and the key "first".
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[2], name66 + " Line0001 = ab");
    EXPECT_EQ(lines[11], name66 + " Line0010 = st");
    // Quoted, the same name leaves 0 bytes: -2, and the lines before stay handed over.
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", name66.c_str(), value, true), 1);
    lines = serialized(doc.get(), engine::kIniErrCannotSplit);
    EXPECT_EQ(lines, (std::vector<std::string>{"[S]", "first = 1"}));
    // A long name whose line fits is written whole.
    const std::string name70(70, 'n');
    ASSERT_EQ(engine::ini_removeKey(doc.get(), "S", name66.c_str()), 1);
    // The whole line has 70 + 3 + 1 = 74 bytes. The room for a piece, which would be negative for
    // this name, matters only once a line is too long.
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", name70.c_str(), "v", false), 1);
    lines = serialized(doc.get());
    EXPECT_EQ(lines.back(), name70 + " = v");
    // Other widths: every line is too long for a negative width other than -1.
    engine::ini_setLayout(doc.get(), -2, true);
    serialized(doc.get(), engine::kIniErrCannotSplit);
    engine::ini_setLayout(doc.get(), 0, true);
    serialized(doc.get(), engine::kIniErrCannotSplit);
}

TEST(IniEngineSerializer, WithoutALimitNothingIsSplit) {
    Doc doc = newDoc();
    engine::ini_setLayout(doc.get(), -1, true);
    const std::string value(10000, 'w');
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "k", value.c_str(), true), 1);
    EXPECT_EQ(serialized(doc.get()), (std::vector<std::string>{"[S]", "k = \"" + value + "\""}));
}

TEST(IniEngineSerializer, ASinkFailureStopsAndIsTheResult) {
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "a", "1", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "b", "2", false), 1);
    Collected collected;
    collected.failAt = 1;
    EXPECT_EQ(engine::nIniEngine::serialize(doc.get(), collect, &collected), -77);
    // The header was accepted, the line for a was refused, and the line for b was not offered any
    // more.
    EXPECT_EQ(collected.lines, (std::vector<std::string>{"[S]"}));
}

// Beyond 9999 pieces the number takes five digits; the reader joins them all the same.
TEST(IniEngineSerializer, MoreThan9999PiecesKeepTheirNumbersAndJoinAgain) {
    TempDir dir;
    Doc doc = newDoc();
    engine::ini_setLayout(doc.get(), 20, false);  // pieces of 20 - 1 - 12 = 7 bytes
    std::string value;
    // 10001 pieces of 7 bytes. The letters repeat every 23 bytes, which is no multiple of 7, so
    // neighbouring pieces differ and a lost or swapped one changes the value.
    for (int i = 0; i < 10001 * 7; ++i) value += static_cast<char>('A' + i % 23);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "N", value.c_str(), false), 1);
    const std::vector<std::string> lines = serialized(doc.get());
    ASSERT_EQ(lines.size(), 10002u);
    // lines[0] is the header, so piece n is lines[n] and begins at byte (n - 1) * 7 of the value.
    EXPECT_EQ(lines[9999], "N Line9999 = " + value.substr(9998 * 7, 7));
    EXPECT_EQ(lines[10000], "N Line10000 = " + value.substr(9999 * 7, 7));
    EXPECT_EQ(lines[10001], "N Line10001 = " + value.substr(10000 * 7, 7));

    const std::string path = dir.file("many.ini");
    ASSERT_EQ(engine::ini_save(doc.get(), path.c_str()), 0);
    Doc again = newDoc();
    ASSERT_EQ(engine::ini_load(again.get(), path.c_str()), 0);
    EXPECT_EQ(valueOf(again.get(), "S", "N"), value);
}

// ---------------------------------------------------------------------------------------------
// Saving.

void fillForRoundTrip(tIniDoc* doc) {
    std::string spaced;
    // The blank at i = 0 is trimmed when the value is stored, which leaves 299 bytes. At width 40
    // a piece holds 40 - 6 - 12 - 2 = 20 of them, so the second piece begins with the blank of i =
    // 21. It survives the reload because each piece is quoted.
    for (int i = 0; i < 300; ++i) spaced += (i % 7 == 0) ? ' ' : static_cast<char>('a' + i % 26);
    ASSERT_EQ(engine::ini_setValue(doc, "General", "name", "value", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc, "General", "empty", "", true), 1);
    // ini_setValue does not escape, so the file will have quotes inside quotes. The reader must
    // take the outermost pair.
    ASSERT_EQ(engine::ini_setValue(doc, "General", "inner", "\"a\" and \"b\"", true), 1);
    ASSERT_EQ(engine::ini_setValue(doc, "General", "semi", "x;y=z", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc, "Long", "spaced", spaced.c_str(), true), 1);
    ASSERT_EQ(engine::ini_setValue(doc, "Long", "solid", std::string(500, 's').c_str(), false), 1);
    ASSERT_EQ(engine::ini_setString(doc, "Long", "string", "tab\there"), 1);
    // Stored and removed again, to have a header without keys in the middle of the file.
    ASSERT_EQ(engine::ini_setValue(doc, "Empty section", "k", "v", false), 1);
    ASSERT_EQ(engine::ini_removeKey(doc, "Empty section", "k"), 1);
    ASSERT_EQ(engine::ini_setU32(doc, "Numbers", "u", 4294967295u), 1);
    // Has to stay the last key of the last section: the round trip test looks for its 7 at the end
    // of the file.
    ASSERT_EQ(engine::ini_setI32(doc, "Numbers", "i", -7), 1);
}

TEST(IniEngineSave, SavingAndReloadingRoundTrips) {
    TempDir dir;
    Doc doc = newDoc();
    fillForRoundTrip(doc.get());
    for (const int width : {80, -1, 40}) {
        for (const bool safe : {true, false}) {
            SCOPED_TRACE("lineWidth " + std::to_string(width) + (safe ? " safe" : " direct"));
            const std::string path = dir.file("roundTrip.ini");
            engine::ini_setLayout(doc.get(), width, safe);
            ASSERT_EQ(engine::ini_save(doc.get(), path.c_str()), 0);
            EXPECT_EQ(std::string(doc->path), path);
            // A save remembers the time of the file it has just written, so the document's own
            // save does not look like a change from outside.
            EXPECT_EQ(engine::ini_isModified(doc.get()), 0);
            Doc again = newDoc();
            ASSERT_EQ(engine::ini_load(again.get(), path.c_str()), 0);
            EXPECT_EQ(dump(again.get()), dump(doc.get()));
            const std::string text = readFile(path);
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text.back(), '\n');
            // Three LF in a row would be two empty lines, for instance around the section without
            // keys.
            EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
            EXPECT_EQ(text.substr(text.size() - 2), "7\n");  // no empty line after the last
            // -1 stands for no limit, so there is no width to check in that round.
            if (width != -1) {
                std::istringstream lines(text);
                for (std::string line; std::getline(lines, line);) {
                    EXPECT_LE(line.size(), static_cast<std::size_t>(width)) << line;
                }
            }
            // Checked in the direct rounds too, where no temporary file should have been made at
            // all.
            EXPECT_TRUE(dir.temporaries().empty());
        }
    }
}

TEST(IniEngineSave, ASavedFileHasTheWrittenForm) {
    TempDir dir;
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "A", "k", "v", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "A", "q", " w ", true), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "B", "x", "1", false), 1);
    const std::string path = dir.file("form.ini");
    ASSERT_EQ(engine::ini_save(doc.get(), path.c_str()), 0);
    // Shows the written form as a whole: blanks around the equals sign, the value of q trimmed
    // before it is quoted, one empty line between the sections and LF at the end.
    EXPECT_EQ(readFile(path), "[A]\nk = v\nq = \"w\"\n\n[B]\nx = 1\n");
}

TEST(IniEngineSave, EmptyPathIsRefused) {
    Doc doc = newDoc();
    EXPECT_EQ(engine::ini_save(doc.get(), ""), engine::kIniErrNoFile);
    EXPECT_EQ(engine::ini_save(doc.get(), nullptr), engine::kIniErrNoFile);
    // The first two calls ran with safe saving, the setting of a new document; the direct way must
    // refuse an empty path with the same code.
    engine::ini_setLayout(doc.get(), 80, false);
    EXPECT_EQ(engine::ini_save(doc.get(), ""), engine::kIniErrNoFile);
    EXPECT_EQ(doc->path, nullptr);
}

TEST(IniEngineSave, SafeSaveKeepsModeAndOwnerOfTheTarget) {
    TempDir dir;
    const std::string path = dir.file("kept.ini");
    writeFile(path, "[Old]\nk = v\n");
    // Differs from the 0644 that a new file gets, so a mode that was not taken over from the old
    // file would be noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Giving a file to another user needs root. Otherwise the ids compared below are those of
        // the user running the test.
        ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
    }
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "New", "k", "w", false), 1);
    ASSERT_EQ(engine::ini_save(doc.get(), path.c_str()), 0);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (root) {
        EXPECT_EQ(after.st_uid, 4242u);
    }
    // A different inode proves that the old file was not rewritten in place. Mode and owner
    // therefore had to be carried over to the new file.
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced by the rename
    EXPECT_EQ(readFile(path), "[New]\nk = w\n");
    EXPECT_TRUE(dir.temporaries().empty());
    EXPECT_EQ(doc->modificationTime, static_cast<std::int64_t>(after.st_mtime));
}

TEST(IniEngineSave, SafeSaveOfANewFileGivesMode0644) {
    TempDir dir;
    // This mask would reduce 0644 to 0600 at creation, so the mode must be set explicitly
    // afterwards. The mask applies to the whole process and is put back before the first assertion
    // that could leave the test.
    const mode_t previous = ::umask(077);
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "k", "v", false), 1);
    const std::string path = dir.file("new.ini");
    const int result = engine::ini_save(doc.get(), path.c_str());
    ::umask(previous);
    ASSERT_EQ(result, 0);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_TRUE(dir.temporaries().empty());
}

TEST(IniEngineSave, SafeSaveWithoutAccessToTheTargetGivesMinus13) {
    TempDir dir;
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "k", "v", false), 1);
    // A target that is a directory, and one in a directory that does not exist.
    const std::string directory = dir.file("directory.ini");
    ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
    EXPECT_EQ(engine::ini_save(doc.get(), directory.c_str()), engine::kIniErrNoAccess);
    EXPECT_EQ(engine::ini_save(doc.get(), dir.file("missing/target.ini").c_str()),
              engine::kIniErrNoAccess);
    EXPECT_TRUE(dir.temporaries().empty());
    // The temporary file might also have been created inside the directory that was named as the
    // target, so that place is searched as well.
    EXPECT_TRUE(TempDir::temporariesIn(directory).empty());
    EXPECT_EQ(doc->path, nullptr);
}

TEST(IniEngineSave, AFailedSafeSaveLeavesTheTargetAndNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("target.ini");
    writeFile(path, "[Old]\nk = v\n");
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "ok", "1", false), 1);
    // The line would have 70 + 3 + 20 = 93 bytes, and 80 - 70 - 12 leaves no room for a piece. The
    // key "ok" comes first, so the failure strikes when part of the file has already been handed
    // over.
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", std::string(70, 'n').c_str(),
                                   std::string(20, 'v').c_str(), false),
              1);
    EXPECT_EQ(engine::ini_save(doc.get(), path.c_str()), engine::kIniErrCannotSplit);
    EXPECT_EQ(readFile(path), "[Old]\nk = v\n");
    EXPECT_TRUE(dir.temporaries().empty());
    // The document does not remember a path it could not save to.
    EXPECT_EQ(doc->path, nullptr);

    // A safe save into a new file that fails creates nothing.
    EXPECT_EQ(engine::ini_save(doc.get(), dir.file("never.ini").c_str()),
              engine::kIniErrCannotSplit);
    EXPECT_FALSE(exists(dir.file("never.ini")));
    EXPECT_TRUE(dir.temporaries().empty());
}

TEST(IniEngineSave, DirectSaveThatCannotOpenGivesMinus5004) {
    TempDir dir;
    Doc doc = newDoc();
    engine::ini_setLayout(doc.get(), 80, false);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "k", "v", false), 1);
    // The same two kinds of target as in the safe case, but opening the target itself is what
    // fails here, and the result code is a different one.
    EXPECT_EQ(engine::ini_save(doc.get(), dir.file("missing/target.ini").c_str()),
              engine::kIniErrOpenForWrite);
    EXPECT_EQ(engine::ini_save(doc.get(), dir.path().c_str()), engine::kIniErrOpenForWrite);
}

TEST(IniEngineSave, AFailedDirectSaveDeletesTheTarget) {
    TempDir dir;
    const std::string path = dir.file("target.ini");
    writeFile(path, "[Old]\nk = v\n");
    Doc doc = newDoc();
    engine::ini_setLayout(doc.get(), 80, false);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "ok", "1", false), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", std::string(70, 'n').c_str(),
                                   std::string(20, 'v').c_str(), false),
              1);
    EXPECT_EQ(engine::ini_save(doc.get(), path.c_str()), engine::kIniErrCannotSplit);
    // The old content is gone once the target is opened for writing. What remains would be a
    // partial file that looks complete, so it is removed.
    EXPECT_FALSE(exists(path));
}

// Writes beyond a small file size limit fail (EFBIG, with SIGXFSZ ignored), also for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
        // engine can report.
        mPreviousHandler = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &mPrevious);
        struct rlimit limit = mPrevious;
        // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
        // limit again without privileges.
        limit.rlim_cur = bytes;
        mActive = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Limit and handler belong to the whole process, including the output of the tests, so the
    // tests keep each object in a narrow block around one save.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &mPrevious);
        ::signal(SIGXFSZ, mPreviousHandler);
    }
    // A copy would restore the old state at its own end, while the original is still meant to be
    // in force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return mActive; }

private:
    struct rlimit mPrevious;
    void (*mPreviousHandler)(int);
    bool mActive = false;
};

TEST(IniEngineSave, AWriteFailureGivesMinus28) {
    TempDir dir;
    const std::string path = dir.file("target.ini");
    writeFile(path, "[Old]\nk = v\n");
    Doc doc = newDoc();
    engine::ini_setLayout(doc.get(), -1, true);
    // Far more than the limit of 100 bytes and large enough to overflow a usual stream buffer, so
    // the failure can come while the lines are still being written.
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "k", std::string(20000, 'x').c_str(), false), 1);
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "small", "1", false), 1);
    {
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.active());
        // Safe: the temporary file cannot take the content; the target stays.
        EXPECT_EQ(engine::ini_save(doc.get(), path.c_str()), engine::kIniErrWrite);
    }
    EXPECT_EQ(readFile(path), "[Old]\nk = v\n");
    EXPECT_TRUE(dir.temporaries().empty());
    EXPECT_EQ(doc->path, nullptr);

    // Only the final flush fails: all lines fit into the stream's buffer.
    ASSERT_EQ(engine::ini_removeKey(doc.get(), "S", "k"), 1);
    {
        // What is left to write is "[S]" and "small = 1", 14 bytes with their line ends. That is
        // more than 4 but stays buffered, so the error appears only when the stream is flushed,
        // and its result must be checked there.
        FileSizeLimit limit(4);
        EXPECT_EQ(engine::ini_save(doc.get(), path.c_str()), engine::kIniErrWrite);
    }
    EXPECT_EQ(readFile(path), "[Old]\nk = v\n");
    EXPECT_TRUE(dir.temporaries().empty());

    // Direct: the truncated target is deleted.
    engine::ini_setLayout(doc.get(), -1, false);
    {
        FileSizeLimit limit(4);
        EXPECT_EQ(engine::ini_save(doc.get(), path.c_str()), engine::kIniErrWrite);
    }
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(doc->path, nullptr);
}

TEST(IniEngineSave, PathsLongerThan255BytesWork) {
    TempDir dir;
    std::string directory = dir.path();
    for (int i = 0; i < 3; ++i) {
        // One name may have at most 255 bytes on common file systems, so the length is reached
        // with several directories: three times 101 bytes, then 205 for the file, 508 even without
        // the temporary directory in front.
        directory += "/" + std::string(100, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
    }
    const std::string path = directory + "/" + std::string(200, 'f') + ".ini";
    ASSERT_GT(path.size(), 500u);
    Doc doc = newDoc();
    fillForRoundTrip(doc.get());
    for (const bool safe : {true, false}) {
        engine::ini_setLayout(doc.get(), 80, safe);
        ASSERT_EQ(engine::ini_save(doc.get(), path.c_str()), 0);
        EXPECT_EQ(std::string(doc->path), path);
        EXPECT_EQ(engine::ini_isModified(doc.get()), 0);
        EXPECT_TRUE(TempDir::temporariesIn(directory).empty());
        Doc again = newDoc();
        ASSERT_EQ(engine::ini_load(again.get(), path.c_str()), 0);
        EXPECT_EQ(std::string(again->path), path);
        EXPECT_EQ(dump(again.get()), dump(doc.get()));
        EXPECT_EQ(engine::ini_isModified(again.get()), 0);
        // Saving to the remembered path itself.
        ASSERT_EQ(engine::ini_save(again.get(), again->path), 0);
        // The argument of that save was the document's own path, which the call replaces. It must
        // still read the same afterwards, so it has to be copied before the old text is freed.
        EXPECT_EQ(std::string(again->path), path);
    }
}

// A path without a slash has no directory part, so the temporary file has to be placed in the
// working directory for the rename to work.
TEST(IniEngineSave, ARelativePathSavesInTheWorkingDirectory) {
    TempDir dir;
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    Doc doc = newDoc();
    ASSERT_EQ(engine::ini_setValue(doc.get(), "S", "k", "v", false), 1);
    // Result and directory listing are taken first and checked after the working directory is
    // restored. It belongs to the whole process, and a failed check in between could leave later
    // tests in a directory that is deleted.
    const int result = engine::ini_save(doc.get(), "relative.ini");
    const std::vector<std::string> temporaries = dir.temporaries();
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(dir.file("relative.ini")), "[S]\nk = v\n");
    EXPECT_TRUE(temporaries.empty());
}

// ---------------------------------------------------------------------------------------------
// Change detection.

TEST(IniEngineModified, FollowsTheModificationTimeOfTheRememberedFile) {
    TempDir dir;
    Doc doc = newDoc();
    // Without a remembered file there is nothing to compare with, which has its own code and is
    // not reported as unmodified.
    EXPECT_EQ(engine::ini_isModified(doc.get()), engine::kIniErrNoPath);
    const std::string path = dir.file("watched.ini");
    writeFile(path, "[S]\nk = v\n");
    ASSERT_EQ(engine::ini_load(doc.get(), path.c_str()), 0);
    EXPECT_EQ(engine::ini_isModified(doc.get()), 0);

    // Sets the time 100 seconds back and leaves the access time alone. This avoids waiting for the
    // clock to pass a full second, and it shows that any different time counts as a change, not
    // just a later one.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {doc->modificationTime - 100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(engine::ini_isModified(doc.get()), 1);
    // Loading takes over the new time, which ends the modified state; the save below does the same
    // for the file it writes.
    ASSERT_EQ(engine::ini_load(doc.get(), path.c_str()), 0);
    EXPECT_EQ(engine::ini_isModified(doc.get()), 0);
    ASSERT_EQ(engine::ini_save(doc.get(), path.c_str()), 0);
    EXPECT_EQ(engine::ini_isModified(doc.get()), 0);

    ASSERT_EQ(::remove(path.c_str()), 0);
    // The path is still remembered but its file is gone, so the result differs from that of a
    // document without a path.
    EXPECT_EQ(engine::ini_isModified(doc.get()), engine::kIniErrNoFile);
}

}  // namespace
