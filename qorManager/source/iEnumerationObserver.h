// What the registration finder decides about each registration, and the built-in plug-in and the
// device cache about each device, told as they decide it, for a tool that explains why a plug-in
// or a device is missing. Nothing in the library sets an observer: every report is behind one
// null check, so the library runs as before.
#ifndef ZUQOR_QORMANAGER_IENUMERATIONOBSERVER_H
#define ZUQOR_QORMANAGER_IENUMERATIONOBSERVER_H

#include "sQorDeviceAddress.h"

#include <cstdint>
#include <string>

namespace ZUQOR_NAMESPACE {

// A device of the driver's tree as the built-in plug-in read it.
struct sDriverDeviceView {
    sQorDeviceAddress address;
    std::string modelName;
    std::int32_t category = 0;
    std::string terminalName;  // "_" when the driver gives none
    std::string upstreamMap;   // "_" when the driver gives none
    std::uint32_t portCount = 0;
};

class iEnumerationObserver {
public:
    virtual ~iEnumerationObserver() = default;

    // The finder cannot list the registration files of `pattern` (`code`); it throws next.
    virtual void registrationsUnlisted(const std::string& /*pattern*/, std::int32_t /*code*/) {}
    // No registration file is in `directory` (or there is no such directory).
    virtual void noRegistration(const std::string& /*directory*/) {}
    // Asked before the finder loads `library` for `file`: false skips the registration with
    // nothing loaded, for a tool that must run no code of a library that it only examines.
    virtual bool registrationMayLoad(const std::string& /*file*/, const std::string& /*library*/) {
        return true;
    }
    // The finder takes the plug-in library `library` that `file` names.
    virtual void registrationTaken(const std::string& /*file*/, const std::string& /*library*/) {}
    // Each of the following skips `file`; the finder goes on with the next one.
    // It cannot be opened or parsed (`code`).
    virtual void registrationUnreadable(const std::string& /*file*/, std::int32_t /*code*/) {}
    // Its `key` cannot be read: missing, or not what the key needs (`code`).
    virtual void registrationKeyUnreadable(const std::string& /*file*/, const char* /*key*/,
                                           std::int32_t /*code*/) {}
    // It declares plug-in interface version `version`, which is not the supported one.
    virtual void registrationOtherVersion(const std::string& /*file*/, std::uint32_t /*version*/) {}
    // Its plug-in path is empty.
    virtual void registrationWithoutLibrary(const std::string& /*file*/) {}
    // Its plug-in path `library` is refused before anything is loaded (`code`):
    // kQorManErrRelativePluginPath for a relative path that holds a slash.
    virtual void registrationPathRefused(const std::string& /*file*/,
                                         const std::string& /*library*/, std::int32_t /*code*/) {}
    // Its `library` does not load or lacks a function: the failure's `code` and its
    // description text.
    virtual void registrationLibraryUnusable(const std::string& /*file*/,
                                             const std::string& /*library*/, std::int32_t /*code*/,
                                             const char* /*description*/) {}

    // The built-in plug-in could not list the driver's tree: it reports no device this time.
    virtual void driverTreeUnreadable(std::int32_t /*code*/) {}
    // The built-in plug-in reports the device of `directory`.
    virtual void driverDeviceRead(const char* /*directory*/, const sDriverDeviceView& /*device*/) {}
    // The built-in plug-in ends the port list of the device of `directory` before `port`: the
    // read of that port's `property` failed with `code` (-52019 for one longer than the plug-in's
    // buffer). Told after the last port too, whose properties are simply missing.
    virtual void driverPortsEnded(const char* /*directory*/, std::uint32_t /*port*/,
                                  const char* /*property*/, std::int32_t /*code*/) {}
    // The built-in plug-in goes on without the text `property` of the device of `directory`
    // (the terminal name, or the upstream map of a device with ports), whose read failed with
    // `code`; it is also told when the device has no such property.
    virtual void driverTextUnread(const char* /*directory*/, const char* /*property*/,
                                  std::int32_t /*code*/) {}
    // The built-in plug-in leaves the device of `directory` out: the read of `property` failed
    // with `code`. For a device with neither an upstream map nor a port, `property` is
    // "qorUpstreamMap".
    virtual void driverDeviceSkipped(const char* /*directory*/, const char* /*property*/,
                                     std::int32_t /*code*/) {}

    // The cache leaves the device at `address` out: building it failed with `code` (-388803 for
    // a device that is not consistent).
    virtual void deviceRefused(const sQorDeviceAddress& /*address*/, std::int32_t /*code*/) {}
    // The cache leaves the devices at `first` and `address` out, which both carry `name`; a
    // later holder of the name is told with the same `first`.
    virtual void terminalNameShared(const sQorDeviceAddress& /*address*/,
                                    const std::string& /*name*/,
                                    const sQorDeviceAddress& /*first*/) {}
};

// The observer of this process, null unless a tool set one; set it before the first session.
iEnumerationObserver* enumerationObserver();
void setEnumerationObserver(iEnumerationObserver* observer);

}  // namespace ZUQOR_NAMESPACE

#endif
