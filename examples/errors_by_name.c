/* Errors by name: every status is shown with its constant's name and meaning from qorStatus.h,
 * for calls that fail on most machines (no device at 00:00.0, no notifications, attributes that
 * a device has no value for), and the names of the devices, telling a text too long for the
 * buffer from one that fits. */
#include <zuqor/qorManager.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

static void show(const char* call, int32_t status) {
    printf("%s: %s (%d): %s\n", call, qorStatus_name(status), (int)status,
           qorStatus_describe(status));
}

/* A text of the device, telling apart a value, no value and a text too long for the buffer. */
static void showText(int32_t session, int32_t handle, const char* label, uint32_t attribute) {
    char text[kQorManTextBufferSize];
    const int32_t status = qorManager_getDeviceAttributeUTF8(session, handle, attribute, text);
    if (status == kQorManSuccess && errno == ERANGE) {
        printf("%s: longer than %d bytes\n", label, kQorManTextBufferSize - 1);
    } else if (status == kQorManSuccess) {
        printf("%s: \"%s\"\n", label, text);
    } else {
        show(label, status);
    }
}

static void showNumber(int32_t session, int32_t handle, const char* label, uint32_t attribute) {
    int32_t value = 0;
    const int32_t status = qorManager_getDeviceAttributeI32(session, handle, attribute, &value);
    if (status == kQorManSuccess) {
        printf("%s: %d\n", label, (int)value);
    } else {
        show(label, status);
    }
}

int main(void) {
    printf("interface version %s\n", ZUQOR_VERSION_TEXT);
    int32_t session;
    int32_t status = qorManager_initialize(kQorManInitDefault, &session);
    show("qorManager_initialize", status);
    /* The first error most users meet is kZuPemoErrInvalidParameter (-52005): the PCI bridge
     * library could not be loaded. */
    if (status < 0) return 1;

    size_t count = 0;
    show("qorManager_getDeviceHandles without an array",
         qorManager_getDeviceHandles(session, NULL, &count));
    printf("devices: %u\n", (unsigned)count);

    int32_t handle = kQorManInvalidDeviceHandle;
    show("qorManager_getDeviceHandle 00:00.0",
         qorManager_getDeviceHandle(session, 0, 0, 0, &handle));
    int32_t notification = 0;
    show("qorManager_waitForNotification", qorManager_waitForNotification(session, &notification));
    show("an attribute of no device",
         qorManager_getDeviceAttributeI32(session, kQorManInvalidDeviceHandle,
                                          kQorManAttrDsPortCount, &notification));

    int32_t* handles = count ? calloc(count, sizeof *handles) : NULL;
    if (handles != NULL &&
        qorManager_getDeviceHandles(session, handles, &count) == kQorManSuccess) {
        const int32_t first = handles[0];
        printf("the first device, %02x:%02x.%x:\n", (unsigned)(first >> 16) & 0xFF,
               (unsigned)(first >> 8) & 0xFF, (unsigned)first & 0xFF);
        showText(session, first, "  model", kQorManAttrModelName);
        showText(session, first, "  upstream port", kQorManAttrUpstreamPortName);
        showNumber(session, first, "  depth", kQorManAttrDepth);
        showNumber(session, first, "  device value 09", kQorManAttrDeviceValue09);
        int32_t ports = 0;
        qorManager_getDeviceAttributeI32(session, first, kQorManAttrDsPortCount, &ports);
        showNumber(session, first, "  link width of port 0", kQorManAttrDsPortLinkWidth);
        showText(session, first, "  name of the port after the last",
                 kQorManAttrDsPortName + (uint32_t)ports);
        /* Each name, then a text that fits: errno is 0 again after every text copied. */
        for (size_t i = 0; i < count; ++i) {
            char label[32];
            snprintf(label, sizeof label, "%02x:%02x.%x", (unsigned)(handles[i] >> 16) & 0xFF,
                     (unsigned)(handles[i] >> 8) & 0xFF, (unsigned)handles[i] & 0xFF);
            showText(session, handles[i], label, kQorManAttrDeviceName);
            showText(session, handles[i], "  model", kQorManAttrModelName);
        }
    }
    free(handles);

    qorManager_finalize(session);
    return 0;
}
