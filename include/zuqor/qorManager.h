/*
 * Public interface of the PCI Express bus-extension device manager.
 *
 * An application opens a session (a snapshot of the attached devices), lists the devices of the
 * session by handle and reads numeric and text attributes of each device:
 *
 *     int32_t session;
 *     int32_t status = qorManager_initialize(kQorManInitDefault, &session);
 *     if (status < 0) {
 *         fprintf(stderr, "%s (%d): %s\n", qorStatus_name(status), (int)status,
 *                 qorStatus_describe(status));
 *         return 1;
 *     }
 *     size_t count = 0;
 *     qorManager_getDeviceHandles(session, NULL, &count);   // kQorManErrInsufficientBufferSize
 *     ...
 *     qorManager_finalize(session);
 *
 * Errors. Every function returns a status: 0 on success, a negative error code or a positive
 * warning. qorStatus.h, included here, holds every code that an application can see, the
 * manager's own and those of the layers below it that the manager passes through, with its
 * constant's name; qorStatus_name() and qorStatus_describe() give both for a code, as above. The
 * first error on a machine where the PCI bridge library is missing is -52005,
 * kZuPemoErrInvalidParameter, from qorManager_initialize: "a shared library could not be loaded
 * or lacks a function; the PCI bridge library libzupcibrd.so.1 must be installed where the loader
 * finds it (a sandbox build takes it only from the directory of its own libraries)".
 *
 * Texts. qorManager_getDeviceAttributeUTF8 writes into a buffer of kQorManTextBufferSize (256)
 * bytes: a text of at most 255 bytes and its NUL. A longer text is not cut: the call returns
 * kQorManSuccess with an empty buffer and errno set to ERANGE. Every text that is copied sets
 * errno to 0, so after kQorManSuccess `errno == ERANGE` tells a text that did not fit from an
 * empty one. A call that fails leaves the buffer and errno as they were. The bytes are the
 * plug-in's, passed on unchecked.
 *
 * Threads. All seven functions may be called from any thread, at the same time, on one session
 * or on several. The queries (qorManager_getDeviceHandles, qorManager_getDeviceHandle and the
 * two attribute getters) take no lock: they read the session's snapshot, which nothing changes.
 * Opening and closing sessions take the library's lock; each opening enumerates the plug-ins
 * again, one opening at a time. The names that hold a terminal name are asked of the plug-in at
 * query time, so those queries may wait while another thread opens a session. A session may be
 * closed while other threads still query it: each of those queries either answers from the
 * session as it was or returns kQorManErrInvalidParam (the session is gone), or
 * kQorManErrSoftwareFault once the last session has closed and the manager with it; none reads
 * what the close freed. A child process forked while other threads use the library may go on
 * using it on its own.
 *
 * Devices and chains. Devices are linked into chains by their buses: a device hangs on the
 * downstream port of another device behind which its upstream bridge sits. A terminal device
 * is one that its plug-in gives a terminal name, or is about to (an interface card, an
 * ExpressCard, a switch box; the PCI plug-in keeps the names, such as "QOR1", from one run to the
 * next); it starts a chain of its own, even when it hangs on a port of another device. Every
 * other device is named after its place in the chain of the nearest terminal device upstream
 * of it.
 */
#ifndef ZUQOR_QORMANAGER_H
#define ZUQOR_QORMANAGER_H

#include <stddef.h>
#include <stdint.h>

#include "qorStatus.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface and of the library that comes with it; the project's build
 * refuses to configure when they differ from its own version. ZUQOR_VERSION_NUMBER is
 * major * 10000 + minor * 100 + patch, for comparisons in #if. */
#define ZUQOR_VERSION_MAJOR 15
#define ZUQOR_VERSION_MINOR 0
#define ZUQOR_VERSION_PATCH 0
#define ZUQOR_VERSION_TEXT  "15.0.0"
#define ZUQOR_VERSION_NUMBER \
    (ZUQOR_VERSION_MAJOR * 10000 + ZUQOR_VERSION_MINOR * 100 + ZUQOR_VERSION_PATCH)

/* Options of qorManager_initialize. Without bit 0 the session is created with a warning. */
#define kQorManInitDefault ((uint32_t)0x00000001u)

/* Status codes: kQorManSuccess, kQorManErrSoftwareFault (-388801) to
 * kQorManErrInsufficientBufferSize (-388806), the warning kQorManWarnInitOptions (388801) of
 * qorManager_initialize when bit 0 of its options is clear, and the codes of the layers below
 * that the manager passes through; qorStatus.h lists them all with their meanings.
 * kQorManErrRelativePluginPath (-388808) is no function's result: it is why the manager skips a
 * registration whose library path is relative and holds a slash. */

/* Device handle: bus << 16 | device << 8 | function. This one names no device. */
#define kQorManInvalidDeviceHandle ((int32_t)0xFF1F08)

/* Attributes. An attribute that the device has no value for is answered with
 * kQorManErrAttributeNotSupported; an identifier that names no attribute, an index on an
 * attribute that takes none, a port index not below kQorManAttrDsPortCount, or a handle that
 * names no device of the session (the PCI address aside), with kQorManErrInvalidParam. "Driver
 * devices" below are those of the built-in plug-in, which the platform's kernel driver publishes. A
 * device's chain is broken when the device, or one above it, is not terminal and hangs on no device
 * of the session. */

/* Numeric attributes, read with qorManager_getDeviceAttributeI32. */
/* Hops from the device's terminal device: 0 for a terminal device, 1 for a device on one of its
 * ports, 2 for the next one down. Not supported when the device's chain is broken. */
#define kQorManAttrDepth ((uint32_t)0x01006500u)
/* The number of downstream ports (0 to 256): the indexes of the indexable attributes below. */
#define kQorManAttrDsPortCount ((uint32_t)0x01006600u)
/* The kind of device, as its plug-in numbers it; never 0. The PCI plug-in gives the
 * kQorManCategory* values below, driver devices the number that the kernel driver publishes. */
#define kQorManAttrDeviceCategory ((uint32_t)0x01006700u)
/* The PCI address of the device: bus (0 to 255), device (0 to 31) and function (0 to 7). They
 * are decoded from the handle itself, without looking the device up. */
#define kQorManAttrPciBusNumber      ((uint32_t)0x01006800u)
#define kQorManAttrPciDeviceNumber   ((uint32_t)0x01006900u)
#define kQorManAttrPciFunctionNumber ((uint32_t)0x01006A00u)
/* The lanes that one connector label stands for (LinkWidthPerLabel of the PCI plug-in's model
 * file): a port whose link can train 8 lanes, on a device with 4 per label, takes two labels and
 * is named after the first. Not supported when the model gives none, and for driver devices;
 * the ports of such a device have no link width, link parameter or maxima either. */
#define kQorManAttrLinkWidthPerLabel ((uint32_t)0x01006B00u)
/* Two numbers of the plug-in interface (kQorPluginAttrDeviceValue09 and 0A) that the manager
 * passes on unchanged, with no meaning of its own. Neither the PCI plug-in nor the built-in one
 * reports them, so with those they are always not supported; what another plug-in's values mean
 * is for that plug-in to say. */
#define kQorManAttrDeviceValue09 ((uint32_t)0x01006C00u)
#define kQorManAttrDeviceValue0A ((uint32_t)0x01006D00u)
/* Indexable: add the downstream port index (0..255). */
/* The lanes that the port's link negotiated. Not supported while the link is down ("no link")
 * and where the plug-in does not know the port's link (driver devices, PCI models without a
 * link width per label). */
#define kQorManAttrDsPortLinkWidth ((uint32_t)0x01006E00u)
/* A number about the port's link that the plug-in reports beside its width. For the PCI plug-in
 * it is the negotiated speed as a PCI Express generation (1 for 2.5 GT/s, 2 for 5, 3 for 8, 4 for
 * 16, 5 for 32, 6 for 64); for a port without link it still holds the speed that the port's
 * bridge reports, so tell the link's state from kQorManAttrDsPortLinkWidth. Other plug-ins may
 * report other numbers. Not supported where the link width is not known to the plug-in. */
#define kQorManAttrDsPortLinkParam ((uint32_t)0x01006F00u)
/* The most the port's link can do: its lanes, and its speed as a PCI Express generation (1 for
 * 2.5 GT/s, 2 for 5, 3 for 8, 4 for 16, 5 for 32, 6 for 64). Beside them the negotiated width
 * kQorManAttrDsPortLinkWidth is less than the maximum for a degraded link ("x1 of x4") and not
 * supported for a port whose link is down, which has no width ("no link"). Both are
 * kQorManErrAttributeNotSupported when the plug-in does not know them (driver devices, PCI
 * models without a link width per label). 0x01007000 names no attribute. */
#define kQorManAttrDsPortMaxLinkWidth      ((uint32_t)0x01007100u)
#define kQorManAttrDsPortMaxLinkGeneration ((uint32_t)0x01007200u)
/* The bus number behind the port (the secondary bus of the port's bridge): a device hangs on
 * this port when its upstream bridge sits on that bus, which is most often the device's own
 * kQorManAttrPciBusNumber. Not supported when the plug-in names a port bridge that the PCI
 * bridge library does not know. */
#define kQorManAttrDsPortSecondaryBus ((uint32_t)0x01007300u)

/* Values of kQorManAttrDeviceCategory for the devices of the PCI plug-in's models. Other plug-ins
 * may report other numbers; 0 is never reported. */
#define kQorManCategoryPci          ((int32_t)10)
#define kQorManCategoryExpresscard  ((int32_t)11)
#define kQorManCategorySwitchboxQor ((int32_t)12)

/* Text attributes, read with qorManager_getDeviceAttributeUTF8 into a 256-byte buffer. */
/* The slot path and the name of the port that the device hangs on: the kQorManAttrDsPortSlotPath
 * and kQorManAttrDsPortName of that port of the device upstream. Not supported for a device that
 * hangs on no device of the session. */
#define kQorManAttrUpstreamPortSlotPath ((uint32_t)0x02006500u)
#define kQorManAttrUpstreamPortName     ((uint32_t)0x02006600u)
/* Indexable: add the downstream port index (0..255). */
/* Where the port's bridge sits in the PCI hierarchy, whatever the bus numbering: "MR", the root
 * bus in two hexadecimal digits, ":" and the steps down from it through the bridges, each
 * device << 3 | function in two upper-case hexadecimal digits, as in "MR00:00,00,08". */
#define kQorManAttrDsPortSlotPath ((uint32_t)0x02006700u)
/* The label of the port's connector, as printed on the device ("1", "Out"); for a port that takes
 * several labels, the first of them. */
#define kQorManAttrDsPortName ((uint32_t)0x02006800u)
/* The device's name: a terminal device's terminal name ("QOR3"); for another device, its
 * terminal device's name, "Port", the terminal port name and "Dev" followed by its depth
 * ("QOR3Port2Dev1"). Not supported while a part of it is missing: a terminal name not assigned
 * yet, or a broken chain. */
#define kQorManAttrDeviceName ((uint32_t)0x02006900u)
/* The name of the device's terminal device: its own terminal name for a terminal device, else
 * that of the nearest terminal device upstream. Asked of the plug-in at each query, since a
 * plug-in may rename a terminal device while a session is open. Not supported while that
 * device has no name, or when the chain is broken. */
#define kQorManAttrTerminalDeviceName ((uint32_t)0x02006A00u)
/* The name of the port of the nearest terminal device upstream through which the device is
 * reached; for a terminal device, the port of the terminal device above it. Not supported for a
 * device that hangs on no device of the session, or when the chain is broken. */
#define kQorManAttrTerminalPortName ((uint32_t)0x02006B00u)
/* The name of the device's model ("QOR Switch Box S4"); every device has one. */
#define kQorManAttrModelName ((uint32_t)0x02006C00u)
/* The device's name in the chain of the terminal device upstream of it: the same as
 * kQorManAttrDeviceName for a device that is not terminal; for a terminal device that hangs on
 * another device, the name it has as a member of that device's chain ("QOR1Port1Dev1" for a
 * switch box on port 1 of QOR1). Not supported for a device that hangs on no device, and while
 * a part of the name is missing. */
#define kQorManAttrUpstreamDeviceName ((uint32_t)0x02006D00u)

/* Size of the buffer that qorManager_getDeviceAttributeUTF8 writes into. */
#define kQorManTextBufferSize 256

/* Opens a session and stores its handle. Returns 0, or kQorManWarnInitOptions when bit 0 of
 * options is clear (the session is opened either way). */
int32_t qorManager_initialize(uint32_t options, int32_t* session);

/* Closes a session; the last one releases the plug-ins. Unknown handles are ignored. Returns 0. */
int32_t qorManager_finalize(int32_t session);

/* Without an array, or with *count below the number of devices: stores that number in *count and
 * returns kQorManErrInsufficientBufferSize. Otherwise writes the handles in ascending address
 * order. */
int32_t qorManager_getDeviceHandles(int32_t session, int32_t* handles, size_t* count);

/* Looks a device up by its PCI address; stores kQorManInvalidDeviceHandle and returns
 * kQorManErrInvalidParam when the session has no device there. */
int32_t qorManager_getDeviceHandle(int32_t session, uint8_t bus, uint8_t device, uint8_t function,
                                   int32_t* handle);

/* Notifications are not available: returns kQorManErrNotificationsNotAvailable. */
int32_t qorManager_waitForNotification(int32_t session, void* notification);

/* Reads a numeric attribute. kQorManErrAttributeNotSupported when the device has no value. */
int32_t qorManager_getDeviceAttributeI32(int32_t session, int32_t deviceHandle, uint32_t attribute,
                                         int32_t* value);

/* Reads a text attribute into value, which must hold kQorManTextBufferSize bytes. A text that
 * does not fit leaves value empty, sets errno to ERANGE and returns 0; a text copied sets errno
 * to 0 (see "Texts" at the top). */
int32_t qorManager_getDeviceAttributeUTF8(int32_t session, int32_t deviceHandle, uint32_t attribute,
                                          char* value);

/* The seven functions above once more as one list, for code that binds or checks them all (an
 * application that loads the library at run time, the library's own export checks). Each entry
 * is X(return type, name without the "qorManager_" prefix, parameter list). */
/* clang-format off */
#define ZUQOR_MANAGER_FUNCTIONS(X)                                                               \
    X(int32_t, initialize, (uint32_t options, int32_t* session))                                 \
    X(int32_t, finalize, (int32_t session))                                                      \
    X(int32_t, getDeviceHandles, (int32_t session, int32_t* handles, size_t* count))             \
    X(int32_t, getDeviceHandle,                                                                  \
      (int32_t session, uint8_t bus, uint8_t device, uint8_t function, int32_t* handle))         \
    X(int32_t, waitForNotification, (int32_t session, void* notification))                       \
    X(int32_t, getDeviceAttributeI32,                                                            \
      (int32_t session, int32_t deviceHandle, uint32_t attribute, int32_t* value))               \
    X(int32_t, getDeviceAttributeUTF8,                                                           \
      (int32_t session, int32_t deviceHandle, uint32_t attribute, char* value))
/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* ZUQOR_QORMANAGER_H */
