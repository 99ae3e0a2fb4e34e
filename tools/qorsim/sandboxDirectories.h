// Where the configuration files lie below a machine's root: the built-in standard directories
// ("multiarchlibdir", "libdir", "sharedstatedir") with the libraries' own subdirectories.
#ifndef QORSIM_SANDBOXDIRECTORIES_H
#define QORSIM_SANDBOXDIRECTORIES_H

namespace qorsim {

inline constexpr char kRegistrationDirectory[] =
    "usr/lib/x86_64-linux-gnu/zuqormanager/registration";
// The registration file of the PCI plug-in, in the registration directory.
inline constexpr char kPciPluginRegistration[] = "zuqorpci.ini";
// Beside the registration directory, so that the manager never reads it: the registrations of a
// sandbox's input, kept as data only.
inline constexpr char kCapturedRegistrationDirectory[] =
    "usr/lib/x86_64-linux-gnu/zuqormanager/registration.captured";
inline constexpr char kHardwareRegistrationDirectory[] =
    "usr/lib/zuqormanager/hardwareregistration";
inline constexpr char kStateDirectory[] = "var/lib/zuqormanager";

}  // namespace qorsim

#endif
