// The two outputs of qorcheck's findings: one line per finding with a summary, or one JSON
// document.
#ifndef ZUQOR_TOOLS_QORCHECK_REPORT_H
#define ZUQOR_TOOLS_QORCHECK_REPORT_H

#include "sFinding.h"

#include <ostream>
#include <string>

namespace qorcheck {

// The version of the JSON document; a change that a reader could trip over raises it.
constexpr int kFormatVersion = 1;

const char* severityName(eSeverity severity);

// "file:line", the address, model and device, as far as they apply, joined by ", ".
std::string subjectText(const sSubject& subject);

struct sCounts {
    int errors = 0;
    int warnings = 0;
    int notes = 0;
};
// What is shown: the sound notes only with `verbose`.
sCounts countFindings(const cFindings& findings, bool verbose);

// One line per finding shown, "severity: [check] subject: message; advice", escaped as qorls's
// views escape texts (humanText.h), then the summary.
void writeText(std::ostream& out, const cFindings& findings, bool verbose);
// The document: {"formatVersion": 1, "findings": [...], "summary": {...}}.
void writeJson(std::ostream& out, const cFindings& findings, bool verbose);

}  // namespace qorcheck

#endif
