/*
 * Rearranges a sandbox plan so that the input's registrations are kept only as data and a single
 * generated one takes their place. setAsideRegistrations() first checks all paths and only then
 * changes the plan, so an entry it rejects leaves the plan as it was. Each file or link moved is
 * noted in plan.setAside, from which the callers print their messages after writing.
 */
#include "registrationSetAside.h"

#include "cDescriptionError.h"
#include "sandboxDirectories.h"
#include "visibleText.h"

namespace qorsim {
namespace {

// The slash after the prefix is what tells "registration/a.ini" (below "registration") from
// "registration.captured/a.ini" (not below it). A path is not below itself.
bool isBelow(const std::string& path, const std::string& directory) {
    return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
           path[directory.size()] == '/';
}

// A file or link at the registration directory or above it, through which the sandbox's own
// registration would be written, or where the finder would read another directory.
void checkNotInTheWay(const std::string& path, const char* what) {
    const std::string registrations = kRegistrationDirectory;
    // The arguments are turned round here: the registration directory is tested for lying below
    // `path`, so a link at "usr/lib" is caught as well.
    if (path == registrations || isBelow(registrations, path))
        throw cDescriptionError(visibleText(path), std::string(what) +
                                                       " where the sandbox needs the directory " +
                                                       registrations + ", which a capture holds");
}

// Moved entries land in this directory, so one that is already there could clash with them.
void checkNotSetAsideAlready(const std::string& path) {
    const std::string captured = kCapturedRegistrationDirectory;
    if (path == captured || isBelow(path, captured))
        throw cDescriptionError(visibleText(path),
                                "lies where the sandbox keeps the registrations set aside, which "
                                "a capture never holds");
}

// `path` moved below the directory of set-aside registrations; false when it is not below the
// registration directory.
bool setAside(std::string& path) {
    const std::string registrations = kRegistrationDirectory;
    if (!isBelow(path, registrations)) return false;
    // The rest starts with its slash: "registration/x/a.ini" becomes
    // "registration.captured/x/a.ini".
    path = kCapturedRegistrationDirectory + path.substr(registrations.size());
    return true;
}

}  // namespace

bool isRegistrationName(const std::string& name) {
    const std::string suffix = ".ini";
    // The strict comparison refuses a name that is nothing but the suffix.
    return name.size() > suffix.size() && name[0] != '.' &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string pciPluginRegistration(const std::string& pluginPath) {
    return "[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=" + pluginPath + "\n";
}

void setAsideRegistrations(sSandboxPlan& plan, const std::string& pluginPath) {
    // All checks must run before the moves below, which put entries at the very place that the
    // second check refuses. Directories skip the first check, since the registration directory and
    // its parents are normal there.
    for (const sPlannedFile& file : plan.files) checkNotInTheWay(file.path, "a file");
    for (const sPlannedLink& link : plan.links) checkNotInTheWay(link.path, "a link");
    for (const std::string& directory : plan.directories) checkNotSetAsideAlready(directory);
    for (const sPlannedFile& file : plan.files) checkNotSetAsideAlready(file.path);
    for (const sPlannedLink& link : plan.links) checkNotSetAsideAlready(link.path);

    bool hasDirectory = false;
    for (std::string& directory : plan.directories) {
        hasDirectory = hasDirectory || directory == kRegistrationDirectory;
        // The registration directory itself stays, as it is not below itself; only its
        // subdirectories move. They are not noted in plan.setAside, which lists files and links.
        setAside(directory);
    }
    for (sPlannedFile& file : plan.files) {
        // Copied first, because setAside() overwrites the path.
        const std::string from = file.path;
        if (setAside(file.path)) plan.setAside.push_back({from, file.path});
    }
    for (sPlannedLink& link : plan.links) {
        const std::string from = link.path;
        if (setAside(link.path)) plan.setAside.push_back({from, link.path});
    }
    if (!hasDirectory) plan.directories.push_back(kRegistrationDirectory);
    // Added after the loops, or it would be moved away with the input's registrations.
    plan.files.push_back({std::string(kRegistrationDirectory) + "/" + kPciPluginRegistration,
                          pciPluginRegistration(pluginPath)});
}

bool isOwnRegistrationPlace(const sSetAside& entry) {
    // Looks at where the entry came from, so it holds only for an input file or link at exactly
    // the place that the generated registration takes.
    return entry.from == std::string(kRegistrationDirectory) + "/" + kPciPluginRegistration;
}

std::string setAsideMessage(const sSetAside& entry) {
    return "set aside " + visibleText(entry.from) + ", kept as data at " + visibleText(entry.to);
}

}  // namespace qorsim
