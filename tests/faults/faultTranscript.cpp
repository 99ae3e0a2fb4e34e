/*
 * Turns the text that a fault run leaves behind into values that tests can compare: the runner's
 * transcript, the bridge library's call log and the names file. Each parser reads line by line and
 * picks the meaning from the leading words. They differ in strictness: a transcript line of an
 * unfamiliar kind is kept in unknown, a malformed call throws, and an unfamiliar line of the names
 * file is skipped.
 */
#include "faultTranscript.h"

#include <sstream>
#include <stdexcept>

namespace faultTest {
namespace {

// Callers read the status as a word first, so a missing one reaches stol as an empty string and
// throws std::invalid_argument instead of passing for status 0.
std::int32_t statusOf(const std::string& text) {
    return static_cast<std::int32_t>(std::stol(text));
}

// The value of `line` after the first `fields` words and their blanks.
std::string restAfter(const std::string& line, int fields) {
    // For "attribute 1 0x00000002 0 Some Name" and four fields, this steps past four blanks and
    // returns "Some Name" with its inner blank. A line that ends at or before the last of those
    // blanks gives an empty string.
    std::size_t at = 0;
    for (int k = 0; k < fields && at != std::string::npos; ++k) {
        at = line.find(' ', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? std::string() : line.substr(at);
}

// The text between the quotes of `line`, which starts with `key` = ", or nothing.
std::optional<std::string> quotedValue(const std::string& line, const std::string& key) {
    const std::string start = key + " = \"";
    // The size test rejects a line that stops after the opening quote, which would otherwise count
    // as its own closing quote. An empty value in two quotes passes and gives an empty string, not
    // nothing.
    if (line.rfind(start, 0) != 0 || line.size() <= start.size() || line.back() != '"')
        return std::nullopt;
    return line.substr(start.size(), line.size() - start.size() - 1);
}

}  // namespace

// Repeated lines are not errors: a later status, attribute or lock state replaces the earlier one,
// while handles and devices accumulate. For a run with two sessions the parts therefore tell more
// than the whole.
sTranscript parseTranscript(const std::string& text) {
    sTranscript transcript;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "initialize") {
            std::string status;
            words >> status;
            transcript.initialize = statusOf(status);
        } else if (kind == "handles") {
            std::string status;
            std::size_t count = 0;
            words >> status >> count;
            transcript.handlesStatus = statusOf(status);
            for (std::int32_t handle = 0; words >> handle;) transcript.handles.push_back(handle);
            // A handle list that disagrees with its own count is reported through unknown, though
            // the handles read are kept.
            if (transcript.handles.size() != count) transcript.unknown.push_back(line);
        } else if (kind == "attribute") {
            std::int32_t handle = 0;
            std::string attribute, status;
            words >> handle >> attribute >> status;
            transcript.attributes[handle][static_cast<std::uint32_t>(
                std::stoul(attribute, nullptr, 0))] = {statusOf(status), restAfter(line, 4)};
        } else if (kind == "finalize" || kind == "after") {
            std::string status;
            words >> status;
            (kind == "finalize" ? transcript.finalize : transcript.after) = statusOf(status);
        } else if (kind == "count") {
            std::string status;
            std::size_t count = 0;
            words >> status >> count;
            transcript.countStatus = statusOf(status);
            transcript.devices.reserve(count);
        } else if (kind == "device") {
            // Drops the word and the index, so a device's place in the vector stands for its
            // index.
            transcript.devices.push_back(restAfter(line, 2));
        } else if (kind == "lock") {
            std::string after, state;
            words >> after >> state;
            transcript.locks[after] = state;
        } else {
            // Blank lines end up here, and so do marker lines such as "session 1" when a
            // two-session output is parsed whole.
            transcript.unknown.push_back(line);
        }
    }
    return transcript;
}

std::vector<sTranscript> parseTranscriptParts(const std::string& text) {
    // The first part takes what precedes any marker. A single session lies wholly in part 0; with
    // two sessions part 0 is empty and "session 1" begins part 1.
    std::vector<std::string> parts(1);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t blank = line.find(' ');
        // Only digits may follow the blank, and the marker line itself goes into no part.
        const bool marker = blank != std::string::npos && blank + 1 < line.size() &&
                            line.find_first_not_of("0123456789", blank + 1) == std::string::npos &&
                            (line.rfind("session ", 0) == 0 || line.rfind("again ", 0) == 0 ||
                             line.rfind("close ", 0) == 0);
        if (marker)
            parts.emplace_back();
        else
            parts.back() += line + "\n";
    }
    std::vector<sTranscript> transcripts;
    for (const std::string& part : parts) transcripts.push_back(parseTranscript(part));
    return transcripts;
}

std::vector<sBridgeCall> parseCallLog(const std::string& text) {
    std::vector<sBridgeCall> calls;
    std::istringstream lines(text);
    const std::string prefix = "ZuPciBrd_";
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        sBridgeCall call;
        std::string function, session, bridge;
        // The five leading fields are required, and rfind at position 0 tests that the function
        // name starts with the prefix.
        if (!(words >> call.number >> function >> call.caller >> session >> bridge) ||
            function.rfind(prefix, 0) != 0)
            throw std::runtime_error("not a call: " + line);
        call.function = function.substr(prefix.size());
        // A dash means that the call has no such number, which is kept as -1.
        call.session = session == "-" ? -1 : std::stoll(session);
        call.bridge = bridge == "-" ? -1 : std::stoll(bridge);
        std::string word, value;
        // The optional fields come as pairs of a word and its value, in any order.
        while (words >> word >> value) {
            if (word == "attribute")
                call.attribute = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
            else if (word == "fails")
                call.failedWith = statusOf(value);
            else
                throw std::runtime_error("not a call: " + line);
        }
        calls.push_back(call);
    }
    return calls;
}

std::string describe(const sBridgeCall& call) {
    return "call " + std::to_string(call.number) + " " + call.function + " from " + call.caller;
}

std::map<std::string, std::pair<std::string, std::string>> namesOf(const std::string& text) {
    std::map<std::string, std::pair<std::string, std::string>> names;
    std::istringstream lines(text);
    std::string section;
    std::optional<std::string> model;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            // Forgets the previous section's model, so that a section without one cannot borrow
            // it.
            model.reset();
        } else if (const auto value = quotedValue(line, "Model")) {
            model = value;
        } else if (const auto name = quotedValue(line, "TerminalName")) {
            // A section is entered only when its Model line comes before its TerminalName line;
            // the pair holds the model first. A repeated section name replaces the earlier entry.
            if (model) names[section] = {*model, *name};
        }
    }
    return names;
}

}  // namespace faultTest
