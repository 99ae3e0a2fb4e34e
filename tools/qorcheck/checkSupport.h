// Small helpers that the checks share: one call per finding, and the texts that several checks
// put into their findings.
#ifndef ZUQOR_TOOLS_QORCHECK_CHECKSUPPORT_H
#define ZUQOR_TOOLS_QORCHECK_CHECKSUPPORT_H

#include "sFinding.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace qorcheck {

inline void report(cFindings& findings, eSeverity severity, const char* check, sSubject subject,
                   std::string message, std::string advice = "") {
    sFinding finding;
    finding.severity = severity;
    finding.check = check;
    finding.subject = std::move(subject);
    finding.message = std::move(message);
    finding.advice = std::move(advice);
    findings.add(std::move(finding));
}

// A note that only --verbose shows: something went as it should.
inline void reportSound(cFindings& findings, const char* check, sSubject subject,
                        std::string message) {
    sFinding finding;
    finding.severity = eSeverity::kNote;
    finding.check = check;
    finding.subject = std::move(subject);
    finding.message = std::move(message);
    finding.sound = true;
    findings.add(std::move(finding));
}

// Sets a library's process-wide observer for a scope and takes it away again, whatever happens.
template <class tObserver, void (*tSetObserver)(tObserver*)>
class tObserving {
public:
    explicit tObserving(tObserver& observer) { tSetObserver(&observer); }
    ~tObserving() { tSetObserver(nullptr); }
    tObserving(const tObserving&) = delete;
    tObserving& operator=(const tObserving&) = delete;
};

inline sSubject fileSubject(std::string file, int line = 0) {
    sSubject subject;
    subject.file = std::move(file);
    subject.line = line;
    return subject;
}

// "0000:BB:DD.F": the bridge library examines domain 0000 only.
inline std::string pciAddress(unsigned bus, unsigned device, unsigned function) {
    char text[16];
    std::snprintf(text, sizeof text, "0000:%02x:%02x.%x", bus & 0xFFu, device & 0x1Fu,
                  function & 0x7u);
    return text;
}

inline sSubject addressSubject(unsigned bus, unsigned device, unsigned function) {
    sSubject subject;
    subject.address = pciAddress(bus, device, function);
    return subject;
}

}  // namespace qorcheck

#endif
