/*
 * Public interface of the PCI Express bus-extension device manager.
 *
 * An application opens a session (a snapshot of the attached devices), lists the devices of the
 * session by handle and reads numeric and text attributes of each device:
 *
 *     int32_t session;
 *     qorManager_initialize(kQorManInitDefault, &session);
 *     size_t count = 0;
 *     qorManager_getDeviceHandles(session, NULL, &count);   // kQorManErrInsufficientBufferSize
 *     ...
 *     qorManager_finalize(session);
 *
 * Every function returns a status: 0 on success, a negative error code or a positive warning.
 * All functions may be called from any thread.
 */
#ifndef ZUQOR_QORMANAGER_H
#define ZUQOR_QORMANAGER_H

#include <stddef.h>
#include <stdint.h>

#include "qorStatus.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Options of qorManager_initialize. Without bit 0 the session is created with a warning. */
#define kQorManInitDefault ((uint32_t)0x00000001u)

/* Status codes: kQorManSuccess, kQorManErrSoftwareFault (-388801) to
 * kQorManErrInsufficientBufferSize (-388806), the warning kQorManWarnInitOptions (388801) of
 * qorManager_initialize when bit 0 of its options is clear, and the codes of the layers below
 * that the manager passes through; qorStatus.h lists them all with their meanings. */

/* Device handle: bus << 16 | device << 8 | function. This one names no device. */
#define kQorManInvalidDeviceHandle ((int32_t)0xFF1F08)

/* Numeric attributes, read with qorManager_getDeviceAttributeI32. */
#define kQorManAttrDepth             ((uint32_t)0x01006500u)
#define kQorManAttrDsPortCount       ((uint32_t)0x01006600u)
#define kQorManAttrDeviceCategory    ((uint32_t)0x01006700u)
#define kQorManAttrPciBusNumber      ((uint32_t)0x01006800u)
#define kQorManAttrPciDeviceNumber   ((uint32_t)0x01006900u)
#define kQorManAttrPciFunctionNumber ((uint32_t)0x01006A00u)
#define kQorManAttrLinkWidthPerLabel ((uint32_t)0x01006B00u)
#define kQorManAttrDeviceValue09     ((uint32_t)0x01006C00u)
#define kQorManAttrDeviceValue0A     ((uint32_t)0x01006D00u)
/* Indexable: add the downstream port index (0..255). */
#define kQorManAttrDsPortLinkWidth ((uint32_t)0x01006E00u)
#define kQorManAttrDsPortLinkParam ((uint32_t)0x01006F00u)
/* The most the port's link can do: its lanes, and its speed as a PCI Express generation (1 for
 * 2.5 GT/s, 2 for 5, 3 for 8, 4 for 16, 5 for 32, 6 for 64). Beside them the negotiated width
 * kQorManAttrDsPortLinkWidth is less than the maximum for a degraded link ("x1 of x4") and not
 * supported for a port whose link is down, which has no width ("no link"). Both are
 * kQorManErrAttributeNotSupported when the plug-in does not know them. 0x01007000 names no
 * attribute. */
#define kQorManAttrDsPortMaxLinkWidth      ((uint32_t)0x01007100u)
#define kQorManAttrDsPortMaxLinkGeneration ((uint32_t)0x01007200u)
/* The bus number behind the port: the bus on which the device that hangs on it sits.
 * kQorManErrAttributeNotSupported when the plug-in does not report it. */
#define kQorManAttrDsPortSecondaryBus ((uint32_t)0x01007300u)

/* Values of kQorManAttrDeviceCategory for the devices of the PCI plug-in's models. Other plug-ins
 * may report other numbers; 0 is never reported. */
#define kQorManCategoryPci          ((int32_t)10)
#define kQorManCategoryExpresscard  ((int32_t)11)
#define kQorManCategorySwitchboxQor ((int32_t)12)

/* Text attributes, read with qorManager_getDeviceAttributeUTF8 into a 256-byte buffer. */
#define kQorManAttrUpstreamPortSlotPath ((uint32_t)0x02006500u)
#define kQorManAttrUpstreamPortName     ((uint32_t)0x02006600u)
/* Indexable: add the downstream port index (0..255). */
#define kQorManAttrDsPortSlotPath     ((uint32_t)0x02006700u)
#define kQorManAttrDsPortName         ((uint32_t)0x02006800u)
#define kQorManAttrDeviceName         ((uint32_t)0x02006900u)
#define kQorManAttrTerminalDeviceName ((uint32_t)0x02006A00u)
#define kQorManAttrTerminalPortName   ((uint32_t)0x02006B00u)
#define kQorManAttrModelName          ((uint32_t)0x02006C00u)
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
 * does not fit leaves value empty, sets errno to ERANGE and returns 0; otherwise errno is 0. */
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
