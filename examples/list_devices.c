/* The smallest application: opens a session, lists every device with its name and a few
 * attributes, and closes the session. */
#include <zuqor/qorManager.h>

#include <stdio.h>
#include <stdlib.h>

/* The query is given no buffer length, so `text` must have the full kQorManTextBufferSize. An
   attribute that cannot be read prints no line, and the listing goes on. */
static void printText(int32_t session, int32_t handle, const char* label, uint32_t attribute) {
    char text[kQorManTextBufferSize];
    if (qorManager_getDeviceAttributeUTF8(session, handle, attribute, text) == kQorManSuccess) {
        printf("    %-14s %s\n", label, text);
    }
}

/* `value` starts uninitialized and is read only after a successful query. */
static void printNumber(int32_t session, int32_t handle, const char* label, uint32_t attribute) {
    int32_t value;
    if (qorManager_getDeviceAttributeI32(session, handle, attribute, &value) == kQorManSuccess) {
        printf("    %-14s %d\n", label, (int)value);
    }
}

int main(void) {
    int32_t session;
    int32_t status = qorManager_initialize(kQorManInitDefault, &session);
    if (status != kQorManSuccess) {
        fprintf(stderr, "list_devices: opening a session failed: %s (%d): %s\n",
                qorStatus_name(status), (int)status, qorStatus_describe(status));
        return 1;
    }

    size_t count = 0;
    status = qorManager_getDeviceHandles(session, NULL, &count);
    int32_t* handles = count ? calloc(count, sizeof *handles) : NULL;
    if (count != 0 && (handles == NULL ||
                       qorManager_getDeviceHandles(session, handles, &count) != kQorManSuccess)) {
        fprintf(stderr, "list_devices: listing the devices failed\n");
        free(handles);
        qorManager_finalize(session);
        return 1;
    }

    if (count == 0) printf("No device found.\n");
    for (size_t i = 0; i < count; ++i) {
        const int32_t handle = handles[i];
        printf("%02x:%02x.%x\n", (unsigned)(handle >> 16) & 0xFF, (unsigned)(handle >> 8) & 0xFF,
               (unsigned)handle & 0xFF);
        printText(session, handle, "name", kQorManAttrDeviceName);
        printText(session, handle, "model", kQorManAttrModelName);
        printNumber(session, handle, "category", kQorManAttrDeviceCategory);
        printNumber(session, handle, "depth", kQorManAttrDepth);
        printText(session, handle, "upstream port", kQorManAttrUpstreamPortName);
        int32_t ports = 0;
        if (qorManager_getDeviceAttributeI32(session, handle, kQorManAttrDsPortCount, &ports) ==
            kQorManSuccess) {
            for (int32_t port = 0; port < ports; ++port) {
                char name[kQorManTextBufferSize] = "_";
                char path[kQorManTextBufferSize] = "_";
                qorManager_getDeviceAttributeUTF8(session, handle,
                                                  kQorManAttrDsPortName + (uint32_t)port, name);
                qorManager_getDeviceAttributeUTF8(session, handle,
                                                  kQorManAttrDsPortSlotPath + (uint32_t)port, path);
                printf("    port %-9s %s\n", name, path);
            }
        }
    }

    free(handles);
    qorManager_finalize(session);
    return 0;
}
