/* Walks the chains: prints each chain from its first device down, every device under the port it
 * hangs on. A device hangs on the port whose slot path is its own upstream port slot path; a
 * device without one starts a chain. */
#include <zuqor/qorManager.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Takes one snapshot of the device list and then prints it as an indented tree. main asks for the
   handles, fills one record per handle with its name and upstream path, and starts printDevice at
   the records whose path is empty. printDevice queries the ports live and calls itself for the
   records whose stored path equals a port's path. The array must therefore be complete before
   printing starts, and the session must stay open until it ends. */
typedef struct {
    int32_t handle;
    char name[kQorManTextBufferSize];
    char upstreamPath[kQorManTextBufferSize]; /* "" for the first device of a chain */
} sDevice;

/* The text, or "?" when the device has none (or it did not fit). */
static void readText(int32_t session, int32_t handle, uint32_t attribute, char* text) {
    /* The status is tested first, so the buffer is not read after a failed call. */
    if (qorManager_getDeviceAttributeUTF8(session, handle, attribute, text) != kQorManSuccess ||
        text[0] == '\0') {
        strcpy(text, "?");
    }
}

static void printDevice(int32_t session, const sDevice* devices, size_t count, size_t at,
                        int indent) {
    const sDevice* device = &devices[at];
    const int32_t handle = device->handle;
    /* The handle packs bus, device and function into its low three bytes: 0x00410800 prints as
       41:08.0. */
    printf("%*s%02x:%02x.%x %s\n", indent, "", (unsigned)(handle >> 16) & 0xFF,
           (unsigned)(handle >> 8) & 0xFF, (unsigned)handle & 0xFF, device->name);
    int32_t ports = 0;
    qorManager_getDeviceAttributeI32(session, handle, kQorManAttrDsPortCount, &ports);
    for (int32_t port = 0; port < ports; ++port) {
        char label[kQorManTextBufferSize];
        char path[kQorManTextBufferSize];
        readText(session, handle, kQorManAttrDsPortName + (uint32_t)port, label);
        /* Without a slot path no child can be matched, so the port's own line is skipped too. */
        if (qorManager_getDeviceAttributeUTF8(session, handle,
                                              kQorManAttrDsPortSlotPath + (uint32_t)port,
                                              path) != kQorManSuccess) {
            continue;
        }
        /* If this stays -1, the mask below prints it as bus ff. */
        int32_t bus = -1;
        qorManager_getDeviceAttributeI32(session, handle,
                                         kQorManAttrDsPortSecondaryBus + (uint32_t)port, &bus);
        printf("%*s  port %s (bus %02x)\n", indent, "", label, (unsigned)bus & 0xFF);
        /* Scans the whole array, since children may stand before or after their parent; a child's
           ports print at its indent plus 2. */
        for (size_t child = 0; child < count; ++child) {
            if (strcmp(devices[child].upstreamPath, path) == 0) {
                printDevice(session, devices, count, child, indent + 4);
            }
        }
    }
}

int main(void) {
    int32_t session;
    int32_t status = qorManager_initialize(kQorManInitDefault, &session);
    if (status != kQorManSuccess) {
        fprintf(stderr, "walk_chains: %s (%d): %s\n", qorStatus_name(status), (int)status,
                qorStatus_describe(status));
        return 1;
    }

    size_t count = 0;
    qorManager_getDeviceHandles(session, NULL, &count);
    /* No allocation for zero devices, so a NULL here with a nonzero count means failure. */
    int32_t* handles = count ? calloc(count, sizeof *handles) : NULL;
    sDevice* devices = count ? calloc(count, sizeof *devices) : NULL;
    if (count != 0 && (handles == NULL || devices == NULL ||
                       qorManager_getDeviceHandles(session, handles, &count) != kQorManSuccess)) {
        fprintf(stderr, "walk_chains: listing the devices failed\n");
        free(handles);
        free(devices);
        qorManager_finalize(session);
        return 1;
    }
    for (size_t i = 0; i < count; ++i) {
        devices[i].handle = handles[i];
        readText(session, handles[i], kQorManAttrDeviceName, devices[i].name);
        if (qorManager_getDeviceAttributeUTF8(session, handles[i], kQorManAttrUpstreamPortSlotPath,
                                              devices[i].upstreamPath) != kQorManSuccess) {
            /* Empty rather than "?", because main takes an empty path as the start of a chain. */
            devices[i].upstreamPath[0] = '\0';
        }
    }

    if (count == 0) printf("No device found.\n");
    for (size_t i = 0; i < count; ++i) {
        if (devices[i].upstreamPath[0] == '\0') printDevice(session, devices, count, i, 0);
    }

    free(handles);
    free(devices);
    qorManager_finalize(session);
    return 0;
}
