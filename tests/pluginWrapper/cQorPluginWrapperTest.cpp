/*
 * Runs the plug-in wrapper against real shared libraries instead of in-process fakes. A test
 * writes a JSON fixture into its working directory, constructs the wrapper, which loads the
 * library, and calls initialize(), at which point the test plug-in takes up the fixture. The
 * plug-in appends its calls to a log file in the same directory, and the test compares that log
 * once the wrapper is destroyed, so that finalize and unload are in it. Failures are judged by the
 * members of the thrown error's description.
 */
#include "qorPluginWrapper/cQorPluginWrapper.h"

#include "../support/descriptionMember.h"
#include "../support/temporaryDirectory.h"
#include "../support/thrownDescription.h"
#include "error/zuerrException.h"

#include <zuqor/qorStatus.h>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ZUQOR_NAMESPACE::nZuQorPluginWrapper_15_0::cQorPluginWrapper;
using zuqorTest::member;
using zuqorTest::thrownDescription;
using tLog = std::vector<std::string>;

// The paths below are built from this string, and kBindingCases from those paths, during static
// initialization. That runs in order of definition within a source file, so these lines must stay
// above their users.
const std::string kLibraryDir = ZUQOR_TEST_LIBRARY_DIR;
const std::string kTestPlugin = kLibraryDir + "/libqorTestPlugin.so";
const std::string kFourFunctions = kLibraryDir + "/libqorFourFunctions.so";
const std::string kNullEntry = kLibraryDir + "/libqorNullEntry.so";
const std::string kAbsentPlugin = kLibraryDir + "/libqorAbsentPlugin.so";

// Each test works in a fresh directory, where the plug-ins find their fixtures and write their
// logs.
class PluginWrapper : public ::testing::Test {
protected:
    // ASSERT_* leaves the function on failure. If getcwd() fails, mPrevious stays empty and
    // TearDown() has nothing to restore.
    void SetUp() override {
        char previous[PATH_MAX];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        mPrevious = previous;
        ASSERT_EQ(chdir(mDirectory.c_str()), 0);
    }
    // Runs before the members are destroyed, so the process has left the temporary directory by
    // the time mTemporary goes away.
    void TearDown() override {
        if (!mPrevious.empty()) {
            EXPECT_EQ(chdir(mPrevious.c_str()), 0);
        }
    }

    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a plug-in reads it. A second call for the same plug-in replaces the first fixture.
    static void writeFixture(const std::string& plugin, const std::string& json) {
        std::ofstream(plugin + ".json") << json;
    }
    // A log that does not exist gives an empty list, so comparing with the expected entries also
    // catches a library that wrote nothing. The name is the library's without "lib" and ".so".
    static tLog logOf(const std::string& plugin) {
        tLog lines;
        std::ifstream in(plugin + ".log");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Must be declared before mDirectory, whose initializer reads it; members are initialized in
    // order of declaration.
    zuqorTest::cTemporaryDirectory mTemporary;
    std::string mDirectory = mTemporary.path();

private:
    std::string mPrevious;
};

// A plug-in's status as the wrapper passes it on: its own code, named "l_MacroStatus".
void expectPassedOn(std::int32_t code, const std::function<void()>& operation) {
    const std::string description = thrownDescription(code, operation);
    EXPECT_EQ(member(description.c_str(), "error_constant"), "l_MacroStatus") << description;
    // The file shows that the error was raised in the wrapper from a returned status.
    EXPECT_EQ(member(description.c_str(), "file"), "cQorPluginWrapper.cpp") << description;
    EXPECT_EQ(member(description.c_str(), "component"), ZUQOR_COMPONENT) << description;
}

// RTLD_NOLOAD gives a handle only if the library is already in the process, but that handle counts
// as a reference. Without the dlclose() the check itself would keep the library loaded and spoil
// later ones.
bool isLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

// ----- lifecycle -----

TEST_F(PluginWrapper, DrivesTheLibraryAndFinalizesItOnceWhenDestroyedInitialized) {
    writeFixture("qorTestPlugin", R"({"devices": [
        {"kQorPluginAttrPciBusNumber": 3, "kQorPluginAttrModelName": "First"},
        {"kQorPluginAttrPciBusNumber": 7, "kQorPluginAttrModelName": "Second"}]})");
    {
        // The inner block ends the wrapper's life before the log is read; the destructor's work
        // gives the last two entries.
        cQorPluginWrapper plugin(kTestPlugin);
        EXPECT_TRUE(isLoaded(kTestPlugin));
        plugin.initialize();
        std::uint32_t count = 0;
        plugin.getDeviceCount(count);
        EXPECT_EQ(count, 2u);
        std::int32_t bus = -1;
        // Index 1 is the second device, so the 7 also proves that the index reaches the library.
        plugin.getDeviceAttributeI32(1, 0x01000200, bus);
        EXPECT_EQ(bus, 7);
        std::string model;
        plugin.getDeviceAttributeUTF8(0, 0x02000100, model);
        EXPECT_EQ(model, "First");
        EXPECT_EQ(plugin.getName(), kTestPlugin);
    }
    EXPECT_FALSE(isLoaded(kTestPlugin));
    // finalize appears once although the test did not call it. getName() leaves no entry, as the
    // wrapper answers it without the library.
    EXPECT_EQ(logOf("qorTestPlugin"),
              (tLog{"load", "initialize", "getDeviceCount", "i32 1 0x01000200", "utf8 0 0x02000100",
                    "finalize", "unload"}));
}

TEST_F(PluginWrapper, StaysLoadedAcrossCyclesAndIsNotFinalizedAgainWhenDestroyed) {
    {
        cQorPluginWrapper plugin(kTestPlugin);
        // Starts at a value other than 0, so that the 0 read below must have been written by the
        // call. Without a fixture file the test plug-in reports no devices.
        std::uint32_t count = 9;
        plugin.initialize();
        plugin.getDeviceCount(count);
        EXPECT_EQ(count, 0u);
        plugin.finalize();

        // Written while the library is loaded: the count of 1 below shows that each initialize()
        // reads the fixture anew.
        writeFixture("qorTestPlugin", R"({"devices": [{}]})");
        plugin.initialize();
        plugin.getDeviceCount(count);
        EXPECT_EQ(count, 1u);
        plugin.finalize();
    }
    // One load and one unload enclose both cycles, and no third finalize follows, because the
    // wrapper was already finalized when it was destroyed.
    EXPECT_EQ(logOf("qorTestPlugin"), (tLog{"load", "initialize", "getDeviceCount", "finalize",
                                            "initialize", "getDeviceCount", "finalize", "unload"}));
}

TEST_F(PluginWrapper, CopiesUnderOtherNamesAreSeparatePluginsEachBoundToItsOwnLibrary) {
    // The slash makes dlopen() take this as a path, relative to the test's directory, instead of
    // searching the library directories. A real copy is needed, since opening the same file twice
    // would yield the same loaded library with shared state.
    const std::string copy = "./libqorTestPluginB.so";
    std::filesystem::copy_file(kTestPlugin, copy);
    writeFixture("qorTestPlugin", R"({"devices": [{"0x02000100": "A"}]})");
    writeFixture("qorTestPluginB", R"({"devices": [{"0x02000100": "B"}, {}]})");
    {
        cQorPluginWrapper first(kTestPlugin);
        cQorPluginWrapper second(copy);
        EXPECT_EQ(second.getName(), copy);
        first.initialize();
        second.initialize();
        std::uint32_t firstCount = 0;
        std::uint32_t secondCount = 0;
        first.getDeviceCount(firstCount);
        second.getDeviceCount(secondCount);
        EXPECT_EQ(firstCount, 1u);
        EXPECT_EQ(secondCount, 2u);
        std::string firstModel;
        std::string secondModel;
        first.getDeviceAttributeUTF8(0, 0x02000100, firstModel);
        second.getDeviceAttributeUTF8(0, 0x02000100, secondModel);
        EXPECT_EQ(firstModel, "A");
        EXPECT_EQ(secondModel, "B");
    }
    // Both logs must match this list exactly. A call that reached the wrong library would be
    // missing from one log and extra in the other.
    const tLog expected{"load",     "initialize", "getDeviceCount", "utf8 0 0x02000100",
                        "finalize", "unload"};
    EXPECT_EQ(logOf("qorTestPlugin"), expected);
    EXPECT_EQ(logOf("qorTestPluginB"), expected);
}

// ----- binding -----

TEST_F(PluginWrapper, TheNullEntryFixtureHasTheSymbolAtAddressZero) {
    void* library = dlopen(kNullEntry.c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    // Clears any earlier error, so that the dlerror() after dlsym() speaks of that lookup alone. A
    // null result by itself cannot tell a missing symbol from one at address 0.
    dlerror();
    EXPECT_EQ(dlsym(library, "qorPlugin_initialize"), nullptr);
    // Found, only at address 0: the loader reports no error.
    EXPECT_EQ(dlerror(), nullptr);
    // Another entry point resolves normally, so the fixture differs in the one symbol under test.
    EXPECT_NE(dlsym(library, "qorPlugin_finalize"), nullptr);
    // Gives the reference back; otherwise the binding test below could find this library still
    // loaded in the same process.
    dlclose(library);
}

struct sBindingCase {
    std::string library;
    std::string logName;  // "" for a library that cannot be loaded
    std::int32_t code;
    // Members of the description that name the cause, with their values.
    std::vector<std::pair<const char*, std::string>> members;
};

// The three cases fail at different steps: loading the file, finding a symbol, and accepting a
// symbol that was found at address 0. Only the last is raised by the wrapper's own source file,
// with another code.
const sBindingCase kBindingCases[] = {
    {kAbsentPlugin,
     "",
     kZuPemoErrInvalidParameter,
     {{"zudynlib_debug/path", kAbsentPlugin}, {"internal_error/api", "dlerror"}}},
    {kFourFunctions,
     "qorFourFunctions",
     kZuPemoErrInvalidParameter,
     {{"zudynlib_debug/zudynlib_symbol", "qorPlugin_getDeviceAttributeUTF8"}}},
    {kNullEntry,
     "qorNullEntry",
     kQorManErrInvalidParam,
     {{"error_constant", "kQorManErrInvalidParam"}, {"file", "cQorPluginWrapper.cpp"}}},
};

TEST_F(PluginWrapper, ALibraryThatCannotBeBoundIsThrownAndNotLeftLoaded) {
    for (const sBindingCase& c : kBindingCases) {
        SCOPED_TRACE(c.library);
        const std::string description =
            thrownDescription(c.code, [&] { cQorPluginWrapper plugin(c.library); });
        for (const auto& expected : c.members) {
            EXPECT_EQ(member(description.c_str(), expected.first), expected.second) << description;
        }
        EXPECT_EQ(member(description.c_str(), "component"), ZUQOR_COMPONENT) << description;
        EXPECT_FALSE(isLoaded(c.library));
        // The log holds only load and unload, so no entry point was called on a library that was
        // bound in part.
        if (!c.logName.empty()) {
            EXPECT_EQ(logOf(c.logName), (tLog{"load", "unload"}));
        }
    }
}

TEST_F(PluginWrapper, AMissingLibraryCarriesTheLoadersText) {
    const std::string description = thrownDescription(
        kZuPemoErrInvalidParameter, [] { cQorPluginWrapper plugin(kAbsentPlugin); });
    EXPECT_NE(member(description.c_str(), "internal_error/string").find(kAbsentPlugin),
              std::string::npos)
        << description;
}

// ----- the test plug-in's fixture keys -----

TEST_F(PluginWrapper, TheTestPluginTakesAttributeKeysInHexadecimalOrByTheirConstantsNames) {
    // A name may carry a decimal offset that is added to its id:
    // "kQorPluginAttrDsPortLinkParam+255" is 0x01000C00 + 0xFF = 0x01000CFF.
    const struct {
        const char* key;
        std::uint32_t id;
    } cases[] = {
        {"0x01000200", 0x01000200},
        {"kQorPluginAttrPciBusNumber", 0x01000200},
        {"kQorPluginAttrDeviceValue0A", 0x01000A00},
        {"kQorPluginAttrDsPortLinkWidth+0", 0x01000B00},
        {"kQorPluginAttrDsPortLinkParam+255", 0x01000CFF},
        {"kQorPluginAttrModelName", 0x02000100},
        {"kQorPluginAttrTerminalDeviceName", 0x02000500},
        {"kQorPluginAttrDsPortSlotPath+2", 0x02000602},
        {"kQorPluginAttrDsPortVisibleName+17", 0x02000411},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The top byte of an id tells the kind of answer: 0x02000100 >> 24 is 2, a text, while
        // 0x01000200 >> 24 is 1, a number.
        const bool text = c.id >> 24 == 0x02;
        // For the first key this gives {"devices": [{"0x01000200": 41}]}; for a text id the answer
        // is quoted.
        writeFixture("qorTestPlugin", std::string(R"({"devices": [{")") + c.key +
                                          "\": " + (text ? "\"answer\"" : "41") + "}]}");
        cQorPluginWrapper plugin(kTestPlugin);
        plugin.initialize();
        if (text) {
            std::string value;
            plugin.getDeviceAttributeUTF8(0, c.id, value);
            EXPECT_EQ(value, "answer");
        } else {
            std::int32_t value = 0;
            plugin.getDeviceAttributeI32(0, c.id, value);
            EXPECT_EQ(value, 41);
        }
        // Nothing else is answered: the key named that one id.
        std::string otherText;
        std::int32_t other = 0;
        // The query form is used because it returns this status instead of throwing. Even
        // 0x01000CFF + 1, which is 0x01000D00 and so belongs to another attribute group, must be
        // unanswered.
        EXPECT_EQ(text ? plugin.queryDeviceAttributeUTF8(0, c.id + 1, otherText)
                       : plugin.queryDeviceAttributeI32(0, c.id + 1, other),
                  kQorManErrInvalidParam);
    }
}

TEST_F(PluginWrapper, TheTestPluginRefusesAFixtureWithAKeyItDoesNotKnow) {
    // Together with the accepted "+255" above, "+256" fixes the upper bound of the offset. The
    // other keys cover an unknown name, an empty, non-numeric or negative offset, wrong case and a
    // missing prefix.
    for (const char* key : {"kQorPluginAttrBogus", "kQorPluginAttrModelName+",
                            "kQorPluginAttrDsPortMap+x", "kQorPluginAttrDsPortMap+256",
                            "kQorPluginAttrDsPortMap+-1", "kqorpluginattrmodelname", "ModelName"}) {
        SCOPED_TRACE(key);
        writeFixture("qorTestPlugin", std::string(R"({"devices": [{")") + key + R"(": 1}]})");
        cQorPluginWrapper plugin(kTestPlugin);
        // The constructor stands outside the check: a bad fixture shows only when initialize()
        // reads it.
        expectPassedOn(kQorManErrSoftwareFault, [&] { plugin.initialize(); });
    }
}

// ----- statuses of initialize and getDeviceCount -----

TEST_F(PluginWrapper, AFailedInitializeIsPassedOnAndLeavesNothingToFinalize) {
    writeFixture("qorTestPlugin", R"({"initialize": -12345})");
    {
        cQorPluginWrapper plugin(kTestPlugin);
        expectPassedOn(-12345, [&] { plugin.initialize(); });
    }
    // No finalize between initialize and unload: the wrapper owes one only after an initialize
    // that succeeded.
    EXPECT_EQ(logOf("qorTestPlugin"), (tLog{"load", "initialize", "unload"}));
}

TEST_F(PluginWrapper, AFailedDeviceCountIsPassedOnWithoutACount) {
    // The fixture holds a device as well, so a count of 1 would be at hand; the 42 below must
    // survive all the same.
    writeFixture("qorTestPlugin", R"({"getDeviceCount": -388801, "devices": [{}]})");
    cQorPluginWrapper plugin(kTestPlugin);
    plugin.initialize();
    std::uint32_t count = 42;
    expectPassedOn(kQorManErrSoftwareFault, [&] { plugin.getDeviceCount(count); });
    EXPECT_EQ(count, 42u);
}

TEST_F(PluginWrapper, PositiveStatusesOfInitializeAndDeviceCountAreSuccess) {
    writeFixture("qorTestPlugin", R"({"initialize": 7, "getDeviceCount": 3, "devices": [{}]})");
    {
        cQorPluginWrapper plugin(kTestPlugin);
        plugin.initialize();
        std::uint32_t count = 0;
        plugin.getDeviceCount(count);
        EXPECT_EQ(count, 1u);
    }
    // The positive initialize counted as success: destruction finalizes.
    EXPECT_EQ(logOf("qorTestPlugin"),
              (tLog{"load", "initialize", "getDeviceCount", "finalize", "unload"}));
}

// ----- attribute queries -----

// One attribute of device 0 per case; `throws` names the code thrown, otherwise `expected` is
// the value read.
template <class tValue>
struct sAttributeCase {
    // Inserted into the fixture as it stands, so a text answer must bring its own JSON quotes.
    std::string answer;  // the fixture's JSON for the attribute
    bool throws;
    // Not looked at when `throws` is set; `code` in turn matters only then.
    tValue expected;
    std::int32_t code;
};

// The fixture of device 0 with case i at attribute number i + 1 of `type`.
template <class tValue>
std::string fixtureOf(const std::vector<sAttributeCase<tValue>>& cases, std::uint32_t type) {
    std::string device;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        char id[16];
        // Case 0 of type 0x01 becomes "0x01000100" and case 1 "0x01000200". The low byte stays 0,
        // so no case can be taken for an offset of its neighbour.
        std::snprintf(id, sizeof id, "0x%02X%04X00", type, static_cast<unsigned>(i + 1));
        device += (i == 0 ? "\"" : ", \"") + std::string(id) + "\": " + cases[i].answer;
    }
    return "{\"devices\": [{" + device + "}]}";
}

// Must build the same number that fixtureOf() writes as text. Type 0x02 and index 3 give
// 0x02000000 | 4 << 8 = 0x02000400. If the two drift apart, the queries hit attributes the fixture
// does not answer.
std::uint32_t idOf(std::uint32_t type, std::size_t index) {
    return type << 24 | static_cast<std::uint32_t>(index + 1) << 8;
}

TEST_F(PluginWrapper, NumericAnswersAreTranslated) {
    // -388804 is the status for "not available" and reads as -1 without an error. Other negative
    // statuses are thrown, and positive ones count as success: status 1 with value 5 reads as 5,
    // while status 2 with nothing stored reads as -1.
    const std::vector<sAttributeCase<std::int32_t>> cases = {
        {"5", false, 5, 0},
        {"-1", false, -1, 0},
        {R"({"status": -388804})", false, -1, 0},
        // Not available wins over anything the plug-in stored.
        {R"({"status": -388804, "value": 9})", false, -1, 0},
        {R"({"status": 1, "value": 5})", false, 5, 0},
        {R"({"status": 2})", false, -1, 0},
        {R"({"status": -388802, "value": 4})", true, 0, kQorManErrInvalidParam},
        {R"({"status": -5})", true, 0, -5},
        {R"("not a number")", true, 0, kQorManErrInvalidParam},
    };
    writeFixture("qorTestPlugin", fixtureOf(cases, 0x01));
    cQorPluginWrapper plugin(kTestPlugin);
    plugin.initialize();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const sAttributeCase<std::int32_t>& c = cases[i];
        SCOPED_TRACE(c.answer);
        // 77 is none of the expected results, so a variable that still holds it was not written.
        std::int32_t value = 77;
        std::int32_t queried = 77;
        if (c.throws) {
            expectPassedOn(c.code, [&] { plugin.getDeviceAttributeI32(0, idOf(0x01, i), value); });
            EXPECT_EQ(value, 77);
            // The query form answers kQorManErrInvalidParam as a status and passes on everything
            // else.
            if (c.code == kQorManErrInvalidParam) {
                EXPECT_EQ(plugin.queryDeviceAttributeI32(0, idOf(0x01, i), queried),
                          kQorManErrInvalidParam);
            } else {
                expectPassedOn(c.code,
                               [&] { plugin.queryDeviceAttributeI32(0, idOf(0x01, i), queried); });
            }
            EXPECT_EQ(queried, 77);
        } else {
            plugin.getDeviceAttributeI32(0, idOf(0x01, i), value);
            EXPECT_EQ(value, c.expected);
            EXPECT_EQ(plugin.queryDeviceAttributeI32(0, idOf(0x01, i), queried), 0);
            EXPECT_EQ(queried, c.expected);
        }
    }
    // The fixture has only device 0, so index 1 is out of range. Both forms must report that and
    // leave the value alone.
    std::int32_t value = 77;
    expectPassedOn(kQorManErrInvalidParam,
                   [&] { plugin.getDeviceAttributeI32(1, idOf(0x01, 0), value); });
    EXPECT_EQ(plugin.queryDeviceAttributeI32(1, idOf(0x01, 0), value), kQorManErrInvalidParam);
    EXPECT_EQ(value, 77);
}

TEST_F(PluginWrapper, TextAnswersAreTranslatedAndReadUpToTheFirstNulWithinTheBuffer) {
    // These lengths sit on either side of the 256-byte buffer's limit. 255 characters leave room
    // for the NUL, 256 fill the buffer without one, and the case with "ccc" added, 259 in all, is
    // cut back to 256.
    const std::string longest(255, 'a');
    const std::string full(256, 'b');
    const std::vector<sAttributeCase<std::string>> cases = {
        {R"("Model")", false, "Model", 0},
        {R"("")", false, "", 0},
        {R"({"status": -388804})", false, "_", 0},
        {R"({"status": 3, "value": "warned"})", false, "warned", 0},
        {R"("ab\u0000cd")", false, "ab", 0},
        {"\"" + longest + "\"", false, longest, 0},
        // Fills the whole buffer without a NUL.
        {"\"" + full + "\"", false, full, 0},
        {"\"" + full + "ccc\"", false, full, 0},
        {R"({"status": -388807})", true, "", kQorPluginErrTerminalWithoutName},
        {R"({"status": -388802, "value": "stored"})", true, "", kQorManErrInvalidParam},
        {"12", true, "", kQorManErrInvalidParam},
    };
    writeFixture("qorTestPlugin", fixtureOf(cases, 0x02));
    cQorPluginWrapper plugin(kTestPlugin);
    plugin.initialize();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const sAttributeCase<std::string>& c = cases[i];
        // Cut to 40 characters, so that the long cases do not flood the failure output.
        SCOPED_TRACE(c.answer.substr(0, 40));
        std::string value = "unchanged";
        std::string queried = "unchanged";
        if (c.throws) {
            expectPassedOn(c.code, [&] { plugin.getDeviceAttributeUTF8(0, idOf(0x02, i), value); });
            EXPECT_EQ(value, "unchanged");
            // Only kQorManErrInvalidParam comes back as a status. The terminal without a name
            // takes the other branch and is thrown by the query form too.
            if (c.code == kQorManErrInvalidParam) {
                EXPECT_EQ(plugin.queryDeviceAttributeUTF8(0, idOf(0x02, i), queried),
                          kQorManErrInvalidParam);
            } else {
                expectPassedOn(c.code,
                               [&] { plugin.queryDeviceAttributeUTF8(0, idOf(0x02, i), queried); });
            }
            EXPECT_EQ(queried, "unchanged");
        } else {
            plugin.getDeviceAttributeUTF8(0, idOf(0x02, i), value);
            EXPECT_EQ(value, c.expected);
            EXPECT_EQ(plugin.queryDeviceAttributeUTF8(0, idOf(0x02, i), queried), 0);
            // Both forms must agree on the text, including the cut at 256 characters and the "_".
            EXPECT_EQ(queried, c.expected);
        }
    }
}

}  // namespace
