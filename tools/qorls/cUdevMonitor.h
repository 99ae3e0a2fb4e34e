// The kernel's announcements of PCI devices added and removed, as udev passes them on once its
// rules ran, so that --watch takes a session at once instead of at the next interval.
#ifndef QORLS_CUDEVMONITOR_H
#define QORLS_CUDEVMONITOR_H

struct udev;
struct udev_monitor;

namespace qorls {

class cUdevMonitor {
public:
    cUdevMonitor();  // throws std::runtime_error with the reason
    ~cUdevMonitor();
    cUdevMonitor(const cUdevMonitor&) = delete;
    cUdevMonitor& operator=(const cUdevMonitor&) = delete;

    // Readable while an event waits.
    int descriptor() const { return mDescriptor; }

    // Reads every waiting event; whether one of them added or removed a PCI device.
    bool takeEvents();

private:
    udev* mUdev = nullptr;
    udev_monitor* mMonitor = nullptr;
    int mDescriptor = -1;
};

}  // namespace qorls

#endif
