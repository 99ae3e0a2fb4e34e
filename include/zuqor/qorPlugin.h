/*
 * What a plug-in library of the PCI Express bus-extension device manager exports (plug-in
 * interface version 1). The manager loads the library that a registration file names, binds these
 * five functions and drives them from one thread at a time:
 *
 *     qorPlugin_finalize();                 (from the second enumeration on)
 *     qorPlugin_initialize();               the device list is fixed until the next finalize
 *     qorPlugin_getDeviceCount(&count);
 *     qorPlugin_getDeviceAttributeI32(index, kQorPluginAttrPciBusNumber, &value); ...
 *
 * Every status is 0 for success or a negative code of qorStatus.h. No exception may leave these
 * functions.
 */
#ifndef ZUQOR_QORPLUGIN_H
#define ZUQOR_QORPLUGIN_H

#include <stdint.h>

#include "qorStatus.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version that a registration file declares as QorPluginInterfaceVersion. */
#define kQorPluginInterfaceVersion 1

/* kQorPluginErrTerminalWithoutName (-388807, in qorStatus.h) answers the terminal-name query of
 * a terminal device that has no name. */

/* Numeric attributes (type 0x01), read with qorPlugin_getDeviceAttributeI32. */
#define kQorPluginAttrDeviceCategory     ((uint32_t)0x01000100u) /* 0: no valid device */
#define kQorPluginAttrPciBusNumber       ((uint32_t)0x01000200u)
#define kQorPluginAttrPciDeviceNumber    ((uint32_t)0x01000300u)
#define kQorPluginAttrPciFunctionNumber  ((uint32_t)0x01000400u)
#define kQorPluginAttrUpstreamBusNumber  ((uint32_t)0x01000500u) /* bus of the upstream bridge */
#define kQorPluginAttrDsPortCount        ((uint32_t)0x01000600u)
/* The lanes that one connector label of the device stands for; the manager gives it as
 * kQorManAttrLinkWidthPerLabel. */
#define kQorPluginAttrLinkWidthPerLabel  ((uint32_t)0x01000800u)
/* Two numbers that the manager passes on unchanged as kQorManAttrDeviceValue09 and 0A, with no
 * meaning of its own; neither the PCI plug-in nor the built-in one supplies them. */
#define kQorPluginAttrDeviceValue09      ((uint32_t)0x01000900u)
#define kQorPluginAttrDeviceValue0A      ((uint32_t)0x01000A00u)
/* Indexed: add the downstream port index (0..255). */
#define kQorPluginAttrDsPortSecondaryBus ((uint32_t)0x01000700u)
/* The port's negotiated lanes, and a number about its link beside them (the PCI plug-in gives the
 * negotiated speed as a PCI Express generation, 1 to 6). The manager asks for the parameter only
 * when the plug-in has the width as an attribute (answers anything but kQorManErrInvalidParam). */
#define kQorPluginAttrDsPortLinkWidth    ((uint32_t)0x01000B00u)
#define kQorPluginAttrDsPortLinkParam    ((uint32_t)0x01000C00u)
/* What the port's link can do at most: its lanes, and its speed as a PCI Express generation
 * (1 for 2.5 GT/s, 2 for 5, 3 for 8, 4 for 16, 5 for 32, 6 for 64). Beside them the negotiated
 * width is less than the maximum for a degraded link and has no value (0) for a port whose link
 * is down. A plug-in that does not know these answers kQorManErrInvalidParam, as for any
 * attribute it does not have; the manager then reports them as not supported. */
#define kQorPluginAttrDsPortMaxLinkWidth      ((uint32_t)0x01000D00u)
#define kQorPluginAttrDsPortMaxLinkGeneration ((uint32_t)0x01000E00u)

/* Text attributes (type 0x02), read with qorPlugin_getDeviceAttributeUTF8. */
#define kQorPluginAttrModelName          ((uint32_t)0x02000100u)
/* Slot path steps from the device to the bridge of its upstream port; "" for its own bus. */
#define kQorPluginAttrUpstreamMap        ((uint32_t)0x02000200u)
#define kQorPluginAttrTerminalDeviceName ((uint32_t)0x02000500u)
/* Indexed: add the downstream port index (0..255). */
#define kQorPluginAttrDsPortMap          ((uint32_t)0x02000300u)
#define kQorPluginAttrDsPortVisibleName  ((uint32_t)0x02000400u)
#define kQorPluginAttrDsPortSlotPath     ((uint32_t)0x02000600u)

/* Size of the buffer that qorPlugin_getDeviceAttributeUTF8 writes into: at most 255 bytes of
 * text and the NUL. */
#define kQorPluginTextBufferSize 256

/* Enumerates the plug-in's devices; the list is fixed until qorPlugin_finalize. */
int32_t qorPlugin_initialize(void);
/* Drops the device list. */
void qorPlugin_finalize(void);
/* A null count is answered with kQorManErrInvalidParam (-388802). */
int32_t qorPlugin_getDeviceCount(uint32_t* count);
/* kQorManErrAttributeNotSupported (-388804) when the device has no value; kQorManErrInvalidParam
 * (-388802) for an unknown attribute, an index on a non-indexed attribute, or a bad device or
 * port index. */
int32_t qorPlugin_getDeviceAttributeI32(uint32_t deviceIndex, uint32_t attributeId,
                                        int32_t* value);
/* The same for texts, written NUL-terminated into a buffer of kQorPluginTextBufferSize bytes. */
int32_t qorPlugin_getDeviceAttributeUTF8(uint32_t deviceIndex, uint32_t attributeId,
                                         char* buffer);

/* The five functions above once more as one list, for code that binds or checks them all. Each
 * entry is X(return type, name without the "qorPlugin_" prefix, parameter list). */
/* clang-format off */
#define ZUQOR_PLUGIN_FUNCTIONS(X)                                                                \
    X(int32_t, initialize, (void))                                                               \
    X(void, finalize, (void))                                                                    \
    X(int32_t, getDeviceCount, (uint32_t* count))                                                \
    X(int32_t, getDeviceAttributeI32,                                                            \
      (uint32_t deviceIndex, uint32_t attributeId, int32_t* value))                              \
    X(int32_t, getDeviceAttributeUTF8, (uint32_t deviceIndex, uint32_t attributeId, char* buffer))
/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* ZUQOR_QORPLUGIN_H */
