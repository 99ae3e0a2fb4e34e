/*
 * Every status code that the C functions of the device manager, its plug-ins and the PCI bridge
 * library can return, with its constant name and what it means for people, in one table.
 *
 *     printf("%s: %s\n", qorStatus_name(status), qorStatus_describe(status));
 *
 * 0 is success, negative codes are errors and positive ones warnings. The manager passes the
 * codes of the layers below it through unchanged, so an application may see any of them.
 * The constants, qorStatus_name and qorStatus_describe are all generated from the table; nothing
 * here is exported by a library. Plain C99, also valid C++.
 */
#ifndef ZUQOR_QORSTATUS_H
#define ZUQOR_QORSTATUS_H

#include <stdint.h>

/* clang-format off */
/* The manager's own codes (qorManager.h). */
#define ZUQOR_STATUS_LIST_MANAGER(X)                                                              \
    X(kQorManSuccess, 0, "success")                                                              \
    X(kQorManErrSoftwareFault, -388801,                                                          \
      "internal failure of the device manager, or no session is open")                          \
    X(kQorManErrInvalidParam, -388802, "an argument, session or device handle is not valid")     \
    X(kQorManErrInvalidDevice, -388803, "a plug-in reported a device that is not consistent")    \
    X(kQorManErrAttributeNotSupported, -388804, "the device has no value for this attribute")    \
    X(kQorManErrNotificationsNotAvailable, -388805, "notifications are not available")           \
    X(kQorManErrInsufficientBufferSize, -388806, "the buffer is too small")                      \
    X(kQorManErrRelativePluginPath, -388808,                                                     \
      "a plug-in registration names its library by a relative path with a slash, which is "      \
      "refused: give an absolute path or a bare library name")                                   \
    X(kQorManWarnInitOptions, 388801, "the session was opened without the default options")

/* The plug-in interface's own code (qorPlugin.h). */
#define ZUQOR_STATUS_LIST_PLUGIN(X)                                                               \
    X(kQorPluginErrTerminalWithoutName, -388807, "a terminal device has no terminal name")

/* The platform layer. */
#define ZUQOR_STATUS_LIST_PLATFORM(X)                                                             \
    X(kZuPemoErrMemoryFull, -52000, "out of memory")                                             \
    X(kZuPemoErrMutex, -52003, "a mutex could not be created")                                   \
    X(kZuPemoErrInvalidParameter, -52005,                                                        \
      "a shared library could not be loaded or lacks a function; the PCI bridge library "        \
      "libzupcibrd.so.1 must be installed where the loader finds it (a sandbox build takes it "  \
      "only from the directory of its own libraries)")                                           \
    X(kZuPemoErrPlatform, -52006,                                                                \
      "the standard directories could not be relocated, or a device of the kernel "              \
      "driver could not be read")                                                                \
    X(kZuPemoErrNoSuchDirectory, -52008, "no standard directory of that name")                   \
    X(kZuPemoErrBufferTooSmall, -52019, "a property of a kernel driver device is too large")     \
    X(kZuPemoErrReadFailed, -52024, "a property of a kernel driver device could not be read")

/* INI files (plug-in registration, model and names files), file listing, slot paths and the PCI
 * plug-in's state files. */
#define ZUQOR_STATUS_LIST_SUPPORT(X)                                                              \
    X(kIniFileErrNoDocument, -313314,                                                            \
      "an INI file could not be opened: no document could be created")                          \
    X(kIniFileErrNoPath, -313315, "an INI file could not be opened: no path")                    \
    X(kIniFileErrUnreadable, -313316, "an INI file could not be read")                           \
    X(kIniFileErrNotOpen, -313317, "an INI file was used while not open")                        \
    X(kIniFileErrReadOnly, -313318, "an INI file opened read-only was to be changed")            \
    X(kIniFileErrRefused, -313319,                                                               \
      "an INI value was refused or an INI file could not be saved")                              \
    X(kIniFileErrNotANumber, -313320, "an INI value is not a number of the requested type")      \
    X(kIniFileErrNoSection, -313321, "an INI section is missing")                                \
    X(kIniFileErrNoKey, -313322, "an INI section or key is missing")                             \
    X(kIniFileErrBadNumber, -313323, "an INI value is not a number")                             \
    X(kSlotPathErrNoStep, -313324, "a slot path has no step")                                    \
    X(kSlotPathErrSyntax, -313325, "a slot path is not well formed")                             \
    X(kGlobErrNoPattern, -313326, "a file pattern is empty")                                     \
    X(kGlobErrFailed, -313327, "a directory could not be listed")                                \
    X(kIniFileErrNoModificationCheck, -313328,                                                   \
      "an INI file's modification was checked while not open")                                   \
    X(kStateErrLockTimeout, -313329,                                                             \
      "another process held the lock of the PCI plug-in's state files too long")                 \
    X(kStateErrNotRegularFile, -313330,                                                          \
      "a state file of the PCI plug-in is a link, FIFO, directory or device")                    \
    X(kGlobWarnNoMatch, 313300, "no file matches the pattern")

/* The PCI bridge library (libzupcibrd.so.1) and its binding. */
#define ZUQOR_STATUS_LIST_BRIDGE(X)                                                               \
    X(kZuPciBrdErrInvalidHandle, -313000,                                                        \
      "the PCI bridge library was given an invalid bridge or session")                           \
    X(kZuPciBrdErrNullArgument, -313001, "the PCI bridge library was given a null argument")     \
    X(kZuPciBrdErrBufferTooSmall, -313002, "a buffer for the PCI bridge library is too small")   \
    X(kZuPciBrdErrNotFound, -313003, "the PCI bridge library found no such bridge")              \
    X(kZuPciBrdErrUnknownAttribute, -313004,                                                     \
      "the PCI bridge library does not know that attribute")                                     \
    X(kZuPciBrdErrTreeUnreadable, -313005,                                                       \
      "the PCI bridge library cannot read the PCI tree under /sys")                              \
    X(kZuPciBrdErrNotBound, -313008, "a function of the PCI bridge library is not bound")

/* All of them. */
#define ZUQOR_STATUS_LIST(X)                                                                      \
    ZUQOR_STATUS_LIST_MANAGER(X)                                                                 \
    ZUQOR_STATUS_LIST_PLUGIN(X)                                                                  \
    ZUQOR_STATUS_LIST_PLATFORM(X)                                                                \
    ZUQOR_STATUS_LIST_SUPPORT(X)                                                                 \
    ZUQOR_STATUS_LIST_BRIDGE(X)
/* clang-format on */

/* The constants. C++ gets int32_t constants, as the status codes always were; C gets enumerators
 * (int), which are constant expressions there, unlike const objects. */
#ifdef __cplusplus
#define ZUQOR_STATUS_CONSTANT_(name, code, meaning) static const int32_t name = (code);
ZUQOR_STATUS_LIST(ZUQOR_STATUS_CONSTANT_)
#undef ZUQOR_STATUS_CONSTANT_
#else
#define ZUQOR_STATUS_ENUMERATOR_(name, code, meaning) name = (code),
enum { ZUQOR_STATUS_LIST(ZUQOR_STATUS_ENUMERATOR_) };
#undef ZUQOR_STATUS_ENUMERATOR_
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The constant's name of `code`, or "unknown status" when the table does not hold it. */
static inline const char* qorStatus_name(int32_t code) {
#define ZUQOR_STATUS_NAME_(name, value, meaning) \
    if (code == (value)) return #name;
    ZUQOR_STATUS_LIST(ZUQOR_STATUS_NAME_)
#undef ZUQOR_STATUS_NAME_
    return "unknown status";
}

/* What `code` means, or "unknown status" when the table does not hold it. */
static inline const char* qorStatus_describe(int32_t code) {
#define ZUQOR_STATUS_MEANING_(name, value, meaning) \
    if (code == (value)) return meaning;
    ZUQOR_STATUS_LIST(ZUQOR_STATUS_MEANING_)
#undef ZUQOR_STATUS_MEANING_
    return "unknown status";
}

#ifdef __cplusplus
}
#endif

#endif /* ZUQOR_QORSTATUS_H */
