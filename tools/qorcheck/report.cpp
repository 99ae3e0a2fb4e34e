/*
 * Turns the findings of one run into output for a person or for a program. The text writer and the
 * JSON writer both walk the findings in the order they were recorded and skip through one shared
 * filter. Their totals come from a second walk with that same filter, so the summary agrees with
 * the list as long as both get the same `verbose`. The findings themselves are only read.
 */
#include "report.h"

#include "humanText.h"

#include <nlohmann/json.hpp>

namespace qorcheck {
namespace {

// Severity plays no part here: an error marked sound would be hidden without `verbose` as well.
bool shown(const sFinding& finding, bool verbose) { return verbose || !finding.sound; }

// Appends a bare "s", so `word` needs a regular plural: 0 gives "0 errors", 1 gives "1 error".
std::string plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

const char* severityName(eSeverity severity) {
    switch (severity) {
    case eSeverity::kError: return "error";
    case eSeverity::kWarning: return "warning";
    // Leaves the switch for the shared return below, which also gives a value outside the
    // enumeration a name.
    case eSeverity::kNote: break;
    }
    return "note";
}

std::string subjectText(const sSubject& subject) {
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (part.empty()) return;
        if (!text.empty()) text += ", ";
        text += part;
    };
    // A line number without a file is dropped, since it would point nowhere.
    add(subject.file.empty() || subject.line == 0
            ? subject.file
            : subject.file + ":" + std::to_string(subject.line));
    add(subject.address);
    add(subject.model.empty() ? "" : "model " + subject.model);
    add(subject.device.empty() ? "" : "device " + subject.device);
    return text;
}

sCounts countFindings(const cFindings& findings, bool verbose) {
    sCounts counts;
    for (const sFinding& finding : findings.all()) {
        if (!shown(finding, verbose)) continue;
        switch (finding.severity) {
        case eSeverity::kError: ++counts.errors; break;
        case eSeverity::kWarning: ++counts.warnings; break;
        case eSeverity::kNote: ++counts.notes; break;
        }
    }
    return counts;
}

// A finding quotes file names, model names and the driver's texts, which anyone may have
// written: its line is escaped as qorls's views escape them, so that it stays one line and
// nothing in it reaches the terminal as a command.
void writeText(std::ostream& out, const cFindings& findings, bool verbose) {
    for (const sFinding& finding : findings.all()) {
        if (!shown(finding, verbose)) continue;
        // The whole line is put together first and escaped once, so every quoted part is covered;
        // the newline is added after the escaping and stays a real one.
        std::string line =
            std::string(severityName(finding.severity)) + ": [" + finding.check + "] ";
        const std::string subject = subjectText(finding.subject);
        if (!subject.empty()) line += subject + ": ";
        line += finding.message;
        if (!finding.advice.empty()) line += "; " + finding.advice;
        out << qorls::humanText(line) << '\n';
    }
    // Written even when nothing was listed: "qorcheck: 0 errors, 0 warnings, 0 notes".
    const sCounts counts = countFindings(findings, verbose);
    out << "qorcheck: " << plural(counts.errors, "error") << ", "
        << plural(counts.warnings, "warning") << ", " << plural(counts.notes, "note") << '\n';
}

void writeJson(std::ostream& out, const cFindings& findings, bool verbose) {
    // The ordered type keeps keys in the order of insertion. Starting from array() makes an empty
    // run give [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const sFinding& finding : findings.all()) {
        if (!shown(finding, verbose)) continue;
        // Fields that do not apply are left out, so a finding about nothing in particular has the
        // subject {}. `message` and `advice` below are present even when empty.
        nlohmann::ordered_json subject = nlohmann::ordered_json::object();
        if (!finding.subject.file.empty()) subject["file"] = finding.subject.file;
        if (finding.subject.line != 0) subject["line"] = finding.subject.line;
        if (!finding.subject.address.empty()) subject["address"] = finding.subject.address;
        if (!finding.subject.model.empty()) subject["model"] = finding.subject.model;
        if (!finding.subject.device.empty()) subject["device"] = finding.subject.device;
        list.push_back({{"severity", severityName(finding.severity)},
                        {"check", finding.check},
                        {"subject", subject},
                        {"message", finding.message},
                        {"advice", finding.advice},
                        {"sound", finding.sound}});
    }
    const sCounts counts = countFindings(findings, verbose);
    nlohmann::ordered_json document = {
        {"formatVersion", kFormatVersion},
        {"findings", list},
        {"summary",
         {{"errors", counts.errors}, {"warnings", counts.warnings}, {"notes", counts.notes}}}};
    // Invalid UTF-8 in a file name or a property shows as U+FFFD instead of failing the output.
    out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace qorcheck
