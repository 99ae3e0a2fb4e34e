// Where the configuration files lie below a machine's root: the built-in standard directories
// ("multiarchlibdir", "libdir", "sharedstatedir") with the libraries' own subdirectories.
#ifndef QORSIM_SANDBOXDIRECTORIES_H
#define QORSIM_SANDBOXDIRECTORIES_H

namespace qorsim {

inline constexpr char kRegistrationDirectory[] =
    "usr/lib/x86_64-linux-gnu/zuqormanager/registration";
inline constexpr char kHardwareRegistrationDirectory[] =
    "usr/lib/zuqormanager/hardwareregistration";
inline constexpr char kStateDirectory[] = "var/lib/zuqormanager";

}  // namespace qorsim

#endif
