// One thing that qorcheck found: how grave it is, what it is about, what happened and what to do.
#ifndef ZUQOR_TOOLS_QORCHECK_SFINDING_H
#define ZUQOR_TOOLS_QORCHECK_SFINDING_H

#include <string>
#include <vector>

namespace qorcheck {

enum class eSeverity { kError, kWarning, kNote };

// What a finding is about; the fields that do not apply stay empty (line 0).
struct sSubject {
    std::string file;
    int line = 0;         // 1-based line in `file`, 0 for the file as a whole
    std::string address;  // a PCI function, "0000:03:00.0"
    std::string model;    // a model's name
    std::string device;   // a device's terminal or device name
};

struct sFinding {
    eSeverity severity = eSeverity::kNote;
    std::string check;  // the check that found it: "machine", "bridge-library", "registration",
                        // "model", "discovery", "state", "driver"
    sSubject subject;
    std::string message;  // what happened, one sentence without a final period
    std::string advice;   // what to do, one sentence; may be empty
    // An outcome that went as it should (a device recognised, a file valid): a note that only
    // --verbose shows, so that a sound machine gives nothing to say.
    bool sound = false;
};

// The findings of one run, in the order in which the checks found them.
class cFindings {
public:
    void add(sFinding finding) { mFindings.push_back(std::move(finding)); }
    const std::vector<sFinding>& all() const { return mFindings; }
    bool hasError() const {
        for (const sFinding& finding : mFindings)
            if (finding.severity == eSeverity::kError) return true;
        return false;
    }

private:
    std::vector<sFinding> mFindings;
};

}  // namespace qorcheck

#endif
