// The named installation directories and their built-in defaults, in table order. Plain data
// without symbols of its own, shared by the standard directory table and the sandbox's
// relocation library.
#ifndef ZUQOR_COMMON_PLATFORM_STANDARDDIRECTORYDEFAULTS_H
#define ZUQOR_COMMON_PLATFORM_STANDARDDIRECTORYDEFAULTS_H

namespace zuqorStandardDirectories {

struct sDefault {
    const char* name;
    const char* value;  // no trailing slash
};

constexpr sDefault kDefaults[] = {
    {"prefixdir", "/usr"},
    {"execprefixdir", "/usr"},
    {"bindir", "/usr/bin"},
    {"sbindir", "/usr/sbin"},
    {"libdir", "/usr/lib"},
    {"lib32dir", "/usr/lib"},
    {"lib64dir", "/usr/lib64"},
    {"nativelibdir", "/usr/lib64"},
    {"multiarchlibdir", "/usr/lib/x86_64-linux-gnu"},
    {"libexecdir", "/usr/libexec"},
    {"sharedstatedir", "/var/lib"},
    {"datarootdir", "/usr/share"},
    {"datadir", "/usr/share"},
    {"sysconfdir", "/etc"},
    {"localstatedir", "/var"},
    {"runstatedir", "/var/run"},
    {"includedir", "/usr/include"},
    {"docdir", "/usr/share/doc"},
    {"initddir", "/etc/init.d"},
};

constexpr unsigned kDefaultCount = sizeof kDefaults / sizeof kDefaults[0];

}  // namespace zuqorStandardDirectories

#endif
