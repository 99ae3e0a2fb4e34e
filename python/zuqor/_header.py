# Generated from include/zuqor/qorManager.h and qorStatus.h by
# python/generator/headerModule.c; do not edit. After a change of the headers, run
# cmake --build BUILD --target python_header_module

MANAGER_SONAME = "libzuqormgr.so.15"

# Every status code: (constant name, the header's group, what it means).
STATUSES: dict[int, tuple[str, str, str]] = {
    0: ("kQorManSuccess", "manager", "success"),
    -388801: ("kQorManErrSoftwareFault", "manager", "internal failure of the device manager, or no session is open"),
    -388802: ("kQorManErrInvalidParam", "manager", "an argument, session or device handle is not valid"),
    -388803: ("kQorManErrInvalidDevice", "manager", "a plug-in reported a device that is not consistent"),
    -388804: ("kQorManErrAttributeNotSupported", "manager", "the device has no value for this attribute"),
    -388805: ("kQorManErrNotificationsNotAvailable", "manager", "notifications are not available"),
    -388806: ("kQorManErrInsufficientBufferSize", "manager", "the buffer is too small"),
    -388808: ("kQorManErrRelativePluginPath", "manager", "a plug-in registration names its library by a relative path with a slash, which is refused: give an absolute path or a bare library name"),
    388801: ("kQorManWarnInitOptions", "manager", "the session was opened without the default options"),
    -388807: ("kQorPluginErrTerminalWithoutName", "plugin", "a terminal device has no terminal name"),
    -52000: ("kZuPemoErrMemoryFull", "platform", "out of memory"),
    -52003: ("kZuPemoErrMutex", "platform", "a mutex could not be created"),
    -52005: ("kZuPemoErrInvalidParameter", "platform", "a shared library could not be loaded or lacks a function; the PCI bridge library libzupcibrd.so.1 must be installed where the loader finds it (a sandbox build takes it only from the directory of its own libraries)"),
    -52006: ("kZuPemoErrPlatform", "platform", "the standard directories could not be relocated, or a device of the kernel driver could not be read"),
    -52008: ("kZuPemoErrNoSuchDirectory", "platform", "no standard directory of that name"),
    -52019: ("kZuPemoErrBufferTooSmall", "platform", "a property of a kernel driver device is too large"),
    -52024: ("kZuPemoErrReadFailed", "platform", "a property of a kernel driver device could not be read"),
    -313314: ("kIniFileErrNoDocument", "support", "an INI file could not be opened: no document could be created"),
    -313315: ("kIniFileErrNoPath", "support", "an INI file could not be opened: no path"),
    -313316: ("kIniFileErrUnreadable", "support", "an INI file could not be read"),
    -313317: ("kIniFileErrNotOpen", "support", "an INI file was used while not open"),
    -313318: ("kIniFileErrReadOnly", "support", "an INI file opened read-only was to be changed"),
    -313319: ("kIniFileErrRefused", "support", "an INI value was refused or an INI file could not be saved"),
    -313320: ("kIniFileErrNotANumber", "support", "an INI value is not a number of the requested type"),
    -313321: ("kIniFileErrNoSection", "support", "an INI section is missing"),
    -313322: ("kIniFileErrNoKey", "support", "an INI section or key is missing"),
    -313323: ("kIniFileErrBadNumber", "support", "an INI value is not a number"),
    -313324: ("kSlotPathErrNoStep", "support", "a slot path has no step"),
    -313325: ("kSlotPathErrSyntax", "support", "a slot path is not well formed"),
    -313326: ("kGlobErrNoPattern", "support", "a file pattern is empty"),
    -313327: ("kGlobErrFailed", "support", "a directory could not be listed"),
    -313328: ("kIniFileErrNoModificationCheck", "support", "an INI file's modification was checked while not open"),
    -313329: ("kStateErrLockTimeout", "support", "another process held the lock of the PCI plug-in's state files too long"),
    -313330: ("kStateErrNotRegularFile", "support", "a state file of the PCI plug-in is a link, FIFO, directory or device"),
    313300: ("kGlobWarnNoMatch", "support", "no file matches the pattern"),
    -313000: ("kZuPciBrdErrInvalidHandle", "bridge", "the PCI bridge library was given an invalid bridge or session"),
    -313001: ("kZuPciBrdErrNullArgument", "bridge", "the PCI bridge library was given a null argument"),
    -313002: ("kZuPciBrdErrBufferTooSmall", "bridge", "a buffer for the PCI bridge library is too small"),
    -313003: ("kZuPciBrdErrNotFound", "bridge", "the PCI bridge library found no such bridge"),
    -313004: ("kZuPciBrdErrUnknownAttribute", "bridge", "the PCI bridge library does not know that attribute"),
    -313005: ("kZuPciBrdErrTreeUnreadable", "bridge", "the PCI bridge library cannot read the PCI tree under /sys"),
    -313008: ("kZuPciBrdErrNotBound", "bridge", "a function of the PCI bridge library is not bound"),
}

STATUS_COUNT = 42

# The seven functions: (return type, parameter list), as the header declares them.
FUNCTIONS: dict[str, tuple[str, str]] = {
    "qorManager_initialize": ("int32_t", "(uint32_t options, int32_t* session)"),
    "qorManager_finalize": ("int32_t", "(int32_t session)"),
    "qorManager_getDeviceHandles": ("int32_t", "(int32_t session, int32_t* handles, size_t* count)"),
    "qorManager_getDeviceHandle": ("int32_t", "(int32_t session, uint8_t bus, uint8_t device, uint8_t function, int32_t* handle)"),
    "qorManager_waitForNotification": ("int32_t", "(int32_t session, void* notification)"),
    "qorManager_getDeviceAttributeI32": ("int32_t", "(int32_t session, int32_t deviceHandle, uint32_t attribute, int32_t* value)"),
    "qorManager_getDeviceAttributeUTF8": ("int32_t", "(int32_t session, int32_t deviceHandle, uint32_t attribute, char* value)"),
}

kQorManInitDefault = 1
kQorManInvalidDeviceHandle = 0x00FF1F08
kQorManTextBufferSize = 256
kQorManSuccess = 0
kQorManErrInvalidParam = -388802
kQorManErrAttributeNotSupported = -388804
kQorManErrInsufficientBufferSize = -388806
kZuPemoErrInvalidParameter = -52005
kQorManCategoryPci = 10
kQorManCategoryExpresscard = 11
kQorManCategorySwitchboxQor = 12
kQorManAttrDepth = 0x01006500
kQorManAttrDsPortCount = 0x01006600
kQorManAttrDeviceCategory = 0x01006700
kQorManAttrPciBusNumber = 0x01006800
kQorManAttrPciDeviceNumber = 0x01006900
kQorManAttrPciFunctionNumber = 0x01006A00
kQorManAttrLinkWidthPerLabel = 0x01006B00
kQorManAttrDsPortLinkWidth = 0x01006E00
kQorManAttrDsPortLinkParam = 0x01006F00
kQorManAttrDsPortMaxLinkWidth = 0x01007100
kQorManAttrDsPortMaxLinkGeneration = 0x01007200
kQorManAttrDsPortSecondaryBus = 0x01007300
kQorManAttrUpstreamPortSlotPath = 0x02006500
kQorManAttrUpstreamPortName = 0x02006600
kQorManAttrDsPortSlotPath = 0x02006700
kQorManAttrDsPortName = 0x02006800
kQorManAttrDeviceName = 0x02006900
kQorManAttrTerminalDeviceName = 0x02006A00
kQorManAttrTerminalPortName = 0x02006B00
kQorManAttrModelName = 0x02006C00
kQorManAttrUpstreamDeviceName = 0x02006D00
