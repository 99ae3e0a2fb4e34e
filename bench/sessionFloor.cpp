// The floor under one session: opens and reads, once each, the files that opening a session of
// the sandbox flavor reads, and nothing else. Run it with a sandbox as the working directory,
// as the sandbox flavor of the tools is run. With --list it prints every path it read.
//
// The files: the plug-in registration files; the hardware registration files; the lock file of
// the PCI plug-in's state directory, locked while the names file is read; every function of the
// PCI tree (its config space, and for a bridge the files that give its bus and identifiers, each
// opened by its path below the devices directory, as the bridge library opens them); the files
// of the kernel driver's device tree. No link file: on the benchmarks' tree no session asks for
// a link value, and the bridge library reads one only when asked.
//
// Plain POSIX calls only, so that the program costs what the files cost.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

bool gList = false;
char gBuffer[65536];

// Opens the file `name` in the directory `dir` once and reads all of it; the bytes of the first
// read (which stay in the buffer) or -1 when it cannot be opened. A read that does not fill the
// buffer reaches the end of these files, so a small file costs one read.
long readOnce(int dir, const char* name, const char* shownDir) {
    const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const long got = static_cast<long>(read(fd, gBuffer, sizeof gBuffer));
    static char rest[sizeof gBuffer];
    for (long more = got; more == static_cast<long>(sizeof gBuffer);)
        more = static_cast<long>(read(fd, rest, sizeof rest));
    close(fd);
    if (gList) printf("%s/%s\n", shownDir, name);
    return got;
}

bool endsWith(const char* name, const char* suffix) {
    const size_t length = strlen(name);
    const size_t suffixLength = strlen(suffix);
    return length >= suffixLength && strcmp(name + length - suffixLength, suffix) == 0;
}

// Every "*.ini" file of the directory.
void readIniFiles(const char* path) {
    DIR* dir = opendir(path);
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.' && endsWith(entry->d_name, ".ini"))
            readOnce(dirfd(dir), entry->d_name, path);
    }
    closedir(dir);
}

// What the sessions of the benchmarks' tree read of a bridge besides its config space: its bus,
// and the identifiers that the PCI plug-in matches against the models (the subsystem files only
// of bridges whose vendor and device match, which on that tree are all).
const char* const kBridgeFiles[] = {"secondary_bus_number", "vendor", "device", "subsystem_vendor",
                                    "subsystem_device"};

void readFunction(int devices, const char* name) {
    char path[300];
    snprintf(path, sizeof path, "%s/config", name);
    const long config = readOnce(devices, path, "sys/bus/pci/devices");
    // Header type 1, in the low seven bits of byte 0x0E: a bridge.
    if (config > 0x0E && (gBuffer[0x0E] & 0x7F) == 1) {
        for (const char* file : kBridgeFiles) {
            snprintf(path, sizeof path, "%s/%s", name, file);
            readOnce(devices, path, "sys/bus/pci/devices");
        }
    }
}

void readPciTree() {
    DIR* dir = opendir("sys/bus/pci/devices");
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') readFunction(dirfd(dir), entry->d_name);
    }
    closedir(dir);
}

// Every file of one property directory of a device of the kernel driver.
void readProperties(int device, const char* devicePath, const char* kind) {
    const int properties = openat(device, kind, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (properties < 0) return;
    DIR* dir = fdopendir(properties);
    if (dir == nullptr) {
        close(properties);
        return;
    }
    char shown[512];
    snprintf(shown, sizeof shown, "%s/%s", devicePath, kind);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') readOnce(properties, entry->d_name, shown);
    }
    closedir(dir);
}

void readDeviceTree() {
    DIR* dir = opendir("proc/driver/zu");
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int device = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (device < 0) continue;
        char shown[300];
        snprintf(shown, sizeof shown, "proc/driver/zu/%s", entry->d_name);
        readProperties(device, shown, "deviceProperties");
        readProperties(device, shown, "busProperties");
        close(device);
    }
    closedir(dir);
}

// The names file, read under the exclusive lock on the lock file beside it.
void readNamesUnderLock() {
    const char kStateDirectory[] = "var/lib/zuqormanager";
    const int state = open(kStateDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state < 0) return;
    const int lock = openat(state, "zuqorpci.loc", O_RDWR | O_CLOEXEC);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (lock >= 0) fcntl(lock, F_SETLKW, &whole);
    readOnce(state, "zuqorpci.ini", kStateDirectory);
    if (lock >= 0) {
        whole.l_type = F_UNLCK;
        fcntl(lock, F_SETLK, &whole);
        close(lock);
    }
    close(state);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && strcmp(argv[1], "--list") != 0)) {
        fprintf(stderr, "usage: %s [--list]\n", argv[0]);
        return 2;
    }
    gList = argc == 2;
    readIniFiles("usr/lib/x86_64-linux-gnu/zuqormanager/registration");
    readIniFiles("usr/lib/zuqormanager/hardwareregistration");
    readNamesUnderLock();
    readPciTree();
    readDeviceTree();
    return 0;
}
