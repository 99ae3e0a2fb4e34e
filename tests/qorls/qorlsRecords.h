// The records of qorls -m as a script reads them: each line split at its first ":<TAB>", a blank
// line between records.
#ifndef ZUQOR_TESTS_QORLS_QORLSRECORDS_H
#define ZUQOR_TESTS_QORLS_QORLSRECORDS_H

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zuqorTest {

using tRecord = std::map<std::string, std::string>;

// Fails the test on a line without ":<TAB>", a key without value, a key given twice in a record
// or an empty record.
inline std::vector<tRecord> parseRecords(const std::string& text) {
    std::vector<tRecord> records(1);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            EXPECT_FALSE(records.back().empty()) << "an empty record in:\n" << text;
            records.emplace_back();
            continue;
        }
        const std::size_t separator = line.find(":\t");
        EXPECT_NE(separator, std::string::npos) << line;
        if (separator == std::string::npos) continue;
        const std::string key = line.substr(0, separator);
        const std::string value = line.substr(separator + 2);
        EXPECT_EQ(key.find_first_of(" \t"), std::string::npos) << line;
        EXPECT_FALSE(value.empty()) << line;
        EXPECT_TRUE(records.back().emplace(key, value).second) << "a second " << key;
    }
    if (records.back().empty()) records.pop_back();
    return records;
}

}  // namespace zuqorTest

#endif
