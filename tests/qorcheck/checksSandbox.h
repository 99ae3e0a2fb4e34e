// The model and discovery checks of qorcheck run as a user runs them: the sandbox flavor's
// program (ZUQOR_QORCHECK_PROGRAM) with --json inside a qorsim sandbox, its findings of one check
// taken from the output.
#ifndef ZUQOR_TESTS_QORCHECK_CHECKSSANDBOX_H
#define ZUQOR_TESTS_QORCHECK_CHECKSSANDBOX_H

#include "../support/qorsimSandbox.h"
#include "../support/temporaryDirectory.h"
#include "../support/workingDirectory.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorcheckTest {

using tJson = nlohmann::json;

// The findings of `check` (all of them with --verbose's sound notes) of a run in `root`.
inline std::vector<tJson> findingsOf(const std::string& root, const std::string& check,
                                     std::vector<std::string> arguments = {}) {
    zuqorTest::cTemporaryDirectory scratch;
    std::vector<std::string> argv = {ZUQOR_QORCHECK_PROGRAM, "--json", "--verbose"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const zuqorTest::cWorkingDirectory inside(root);
    const zuqorTest::sProgramResult result = zuqorTest::runProgram(argv, scratch.path());
    EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.err;
    const tJson document = tJson::parse(result.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << result.out;
    std::vector<tJson> found;
    if (document.is_discarded()) return found;
    for (const tJson& finding : document["findings"]) {
        if (finding["check"] == check) found.push_back(finding);
    }
    return found;
}

// The subject's member as text, "" when absent; a line as its number.
inline std::string subjectOf(const tJson& finding, const char* member) {
    const tJson& subject = finding["subject"];
    if (!subject.contains(member)) return "";
    const tJson& value = subject[member];
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// "severity file:line address model device: message", the parts that apply.
inline std::string describe(const tJson& finding) {
    std::string text = finding["severity"].get<std::string>();
    for (const char* member : {"file", "line", "address", "model", "device"}) {
        const std::string value = subjectOf(finding, member);
        if (!value.empty()) text += std::string(" ") + member + "=" + value;
    }
    return text + ": " + finding["message"].get<std::string>();
}

}  // namespace qorcheckTest

#endif
