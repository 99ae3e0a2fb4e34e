// The plug-in registrations of a sandbox made from someone else's input (a capture archive, a
// machine or sandbox captured): kept as data only, where the manager's finder never looks, with
// one registration of the replaying build's PCI plug-in in their place. A registration names a
// library that the manager loads, as whoever runs it; one from elsewhere must run no code.
#ifndef QORSIM_REGISTRATIONSETASIDE_H
#define QORSIM_REGISTRATIONSETASIDE_H

#include "sSandboxPlan.h"

#include <string>

namespace qorsim {

// True for the file names that the manager's "*.ini" pattern matches; it skips hidden files.
bool isRegistrationName(const std::string& name);

// The registration file of the PCI plug-in at `pluginPath`, as the sandbox has it.
std::string pciPluginRegistration(const std::string& pluginPath);

// Moves every entry below the registration directory of `plan` to the same place below
// kCapturedRegistrationDirectory, noting each file and link in plan.setAside, and adds the one
// registration of the PCI plug-in at `pluginPath`. Throws cDescriptionError naming the entry for
// a file or link at the registration directory or a directory above it (the registration would
// be written through it) and for anything at or below kCapturedRegistrationDirectory.
void setAsideRegistrations(sSandboxPlan& plan, const std::string& pluginPath);

// True for the PCI plug-in's registration file, whose place the replaying build's own takes: a
// program that replays a capture for every run need not say so each time.
bool isOwnRegistrationPlace(const sSetAside& entry);

// The line that says where an entry was set aside, after "PROGRAM: INPUT: ".
std::string setAsideMessage(const sSetAside& entry);

}  // namespace qorsim

#endif
