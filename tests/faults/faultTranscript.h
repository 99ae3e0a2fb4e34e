// What a fault run leaves to look at: the runner's transcript (faultRunner.cpp) and the call log
// of the fault-injecting bridge library (hostlibs/zupcibrd/README.md), read into plain records.
#ifndef ZUQOR_TESTS_FAULTS_FAULTTRANSCRIPT_H
#define ZUQOR_TESTS_FAULTS_FAULTTRANSCRIPT_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace faultTest {

// The status of one attribute query and the value it wrote ("" when it wrote none).
using tAnswer = std::pair<std::int32_t, std::string>;

struct sTranscript {
    std::optional<std::int32_t> initialize;
    std::optional<std::int32_t> handlesStatus;
    std::vector<std::int32_t> handles;
    // Handle to attribute identifier to answer.
    std::map<std::int32_t, std::map<std::uint32_t, tAnswer>> attributes;
    std::optional<std::int32_t> finalize;
    std::optional<std::int32_t> after;
    // The plug-in's own answers: the count query's status, and per device index in table order
    // "BB:DD.F TERMINALNAME MODEL".
    std::optional<std::int32_t> countStatus;
    std::vector<std::string> devices;
    // "initialize", "queries", "finalize" to "free", "held", "missing" or "unknown".
    std::map<std::string, std::string> locks;
    // Lines that are none of the above.
    std::vector<std::string> unknown;
};

sTranscript parseTranscript(const std::string& text);
// A transcript in parts, each begun by a line of a word and a number ("session 2"); the lines
// before the first such line are a part of their own.
std::vector<sTranscript> parseTranscriptParts(const std::string& text);

struct sBridgeCall {
    std::uint64_t number = 0;
    std::string function;  // without the "ZuPciBrd_" prefix
    std::string caller;    // file name of the calling library
    std::int64_t session = -1;
    std::int64_t bridge = -1;
    std::optional<std::uint32_t> attribute;  // of an attribute call
    std::optional<std::int32_t> failedWith;
};

// The log's calls in their order; a line that does not read as a call is thrown as
// std::runtime_error.
std::vector<sBridgeCall> parseCallLog(const std::string& text);

// "N Function from caller", for messages.
std::string describe(const sBridgeCall& call);

// Slot path to (model, terminal name) of a names file, for the sections that hold both keys in
// the quoted form the plug-in writes.
std::map<std::string, std::pair<std::string, std::string>> namesOf(const std::string& text);

}  // namespace faultTest

#endif
