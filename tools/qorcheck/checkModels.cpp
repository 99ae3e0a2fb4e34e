// The model files, read by the PCI plug-in's own model database: each valid, or why the plug-in
// leaves it out and where, and the keys and sections that nothing reads.
#include "cPciModelInfoDbTemplated.h"
#include "checkSupport.h"
#include "checks.h"
#include "iDiscoveryObserver.h"
#include "pluginPlaces.h"

#include <zuqor/qorStatus.h>

#include <string>
#include <vector>

namespace qorcheck {
namespace {

namespace z = ZUQOR_NAMESPACE;
using eMissing = z::sModelFileFault::eMissing;

constexpr const char kCheck[] = "model";

// The key Vid of section UpstreamPort reads "Vid in [UpstreamPort]".
std::string place(const z::sModelFileFault& fault) {
    return fault.key + " in [" + fault.section + "]";
}

// What went wrong with the value and what to write instead.
void describeRefusal(const z::sModelFileFault& fault, std::string& message, std::string& advice) {
    // Quotes the value as it was read, for example DeviceCategory in [section] = "pci", so that a
    // wrong case or a stray character can be seen.
    const std::string written = place(fault) + " = \"" + fault.value + "\"";
    // The two number errors are told by their code, whatever the key. DeviceCategory is told by
    // its key, because its advice lists the words it accepts. What is left gets the general
    // description of its code.
    if (fault.code == kIniFileErrBadNumber) {
        message = written + " is not a hexadecimal number";
        advice = "write the number in hexadecimal digits, with or without 0x";
    } else if (fault.code == kIniFileErrNotANumber) {
        message = written + " is not a decimal number";
        advice = "write a decimal number, with nothing else on the line";
    } else if (fault.key == "DeviceCategory") {
        message = written + " is not a device category";
        advice = "write PCI, Expresscard or SwitchboxQor, in exactly this case";
    } else {
        message = written + " is refused: " + qorStatus_describe(fault.code);
        advice = "correct the value";
    }
}

// Hears from the model database what became of each file while it loads. A valid file gives one
// warning for each entry that nothing read, then a sound note; a file left out gives a single
// error.
class cModelFileFindings : public z::iDiscoveryObserver {
public:
    explicit cModelFileFindings(cFindings& findings) : mFindings(findings) {}

    void modelFileValid(const std::string& file, int, const std::string& modelName,
                        const std::vector<z::sUnreadEntry>& unread) override {
        for (const z::sUnreadEntry& entry : unread) {
            // The subject points at the line of the entry itself, not just at the file, and names
            // the model although the file counts as valid.
            sSubject subject = fileSubject(file, entry.line);
            subject.model = modelName;
            // An empty key marks a whole section that nothing read; otherwise the section is named
            // only to place the key.
            if (entry.key.empty()) {
                report(mFindings, eSeverity::kWarning, kCheck, subject,
                       "section [" + entry.section + "] is never read by the PCI plug-in",
                       "name it where the model selects its sections (InternalBridges, "
                       "DownstreamPorts, AlternateAnchors, or HasUpstreamPort for [UpstreamPort]), "
                       "or remove it");
            } else {
                report(mFindings, eSeverity::kWarning, kCheck, subject,
                       "key " + entry.key + " in [" + entry.section +
                           "] is never read by the PCI plug-in, so it has no effect",
                       "check its spelling and case against the keys of a model file, or remove "
                       "it");
            }
        }
        sSubject subject = fileSubject(file);
        subject.model = modelName;
        reportSound(mFindings, kCheck, subject,
                    "valid: the PCI plug-in reads it as model \"" + modelName + "\"");
    }

    // Tells why a file was left out. The kind of thing that is missing chooses the message and the
    // advice, and both are reported once after the switch.
    void modelFileSkipped(const std::string& file, const z::sModelFileFault& fault) override {
        std::string message;
        std::string advice;
        switch (fault.missing) {
        case eMissing::kFile:
            // A code of 0 has no description of its own, so the text of the failure is used
            // instead. The temporary string behind c_str() lives until the outer std::string has
            // been built from it.
            message = "the file cannot be read (" +
                      std::string(fault.code != 0 ? qorStatus_describe(fault.code)
                                                  : failureText(fault.message, 0).c_str()) +
                      ")";
            advice = "make it a readable regular file of 8-bit text";
            break;
        case eMissing::kSection:
            message =
                "section [" + fault.section + "] is missing, and " + fault.key + " is read from it";
            advice =
                "add the section, or correct the name in the list or IDsSameAs that "
                "selects it (names are case-sensitive and taken as written)";
            break;
        case eMissing::kKey:
            message = "[" + fault.section + "] has no " + fault.key + ", which is required";
            advice = "add " + fault.key + " to [" + fault.section +
                     "] in exactly this case; a key with an empty value counts as missing, "
                     "so write an empty list as \"\"";
            break;
        // Nothing is missing here: with no key the fault concerns the reading of the file as a
        // whole, and with a key it is the value that was refused.
        case eMissing::kNothing:
            if (fault.key.empty()) {
                message = "the file cannot be read: " + failureText(fault.message, fault.code);
            } else {
                describeRefusal(fault, message, advice);
            }
            break;
        }
        // The line comes from the fault, so the finding leads to the place in the file where one
        // is known.
        report(mFindings, eSeverity::kError, kCheck, fileSubject(file, fault.line),
               "the PCI plug-in leaves this model file out: " + message, advice);
    }

private:
    cFindings& mFindings;
};

}  // namespace

// Lists the model files first, because loading an empty directory would give the observer nothing
// to tell, and then loads them with the observer attached.
void checkModels(const sCheckOptions& options, cFindings& findings) {
    cCheckFilesystem filesystem(options.modelsDirectory);
    std::vector<std::string> files;
    filesystem.listFiles(filesystem.getHardwareRegistrationPattern(), files);
    if (files.empty()) {
        // There is no file to name, so the search pattern is the subject and shows where files
        // were looked for.
        report(findings, eSeverity::kError, kCheck,
               fileSubject(filesystem.getHardwareRegistrationPattern()),
               "there is no model file, so the PCI plug-in recognises no device",
               "install the model files of your devices there");
        return;
    }
    cModelFileFindings observer(findings);
    // The database serves only to drive the observer and is dropped at the end; checkDiscovery
    // loads one of its own.
    z::cPciModelInfoDbTemplated<z::cIniFile> models;
    models.load(filesystem, &observer);
}

}  // namespace qorcheck
