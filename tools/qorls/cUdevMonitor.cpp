/*
 * Listens to udev for events of the PCI subsystem and reports whether a device came or went. The
 * constructor releases what it has made before it throws, since no destructor runs for an object
 * that was never completed.
 */
#include "cUdevMonitor.h"

#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qorls {
namespace {

[[noreturn]] void fail(const char* what, int error) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
}

}  // namespace

cUdevMonitor::cUdevMonitor() {
    mUdev = udev_new();
    if (mUdev == nullptr) fail("cannot start udev", errno);
    mMonitor = udev_monitor_new_from_netlink(mUdev, "udev");
    // Kept now, because udev_unref() may change errno before fail() reads it.
    int error = errno;
    if (mMonitor == nullptr) {
        udev_unref(mUdev);
        fail("cannot listen to udev", error);
    }
    int status = udev_monitor_filter_add_match_subsystem_devtype(mMonitor, "pci", nullptr);
    if (status >= 0) status = udev_monitor_enable_receiving(mMonitor);
    if (status < 0) {
        udev_monitor_unref(mMonitor);
        udev_unref(mUdev);
        fail("cannot receive udev's events", -status);
    }
    // The descriptor belongs to the monitor, whose release closes it, so the destructor does not.
    mDescriptor = udev_monitor_get_fd(mMonitor);
}

cUdevMonitor::~cUdevMonitor() {
    udev_monitor_unref(mMonitor);
    udev_unref(mUdev);
}

bool cUdevMonitor::takeEvents() {
    bool announced = false;
    // The monitor's socket does not block: it gives nothing once no event waits.
    while (udev_device* device = udev_monitor_receive_device(mMonitor)) {
        const char* action = udev_device_get_action(device);
        // A match does not end the loop: an event left unread would keep the descriptor readable.
        if (action != nullptr &&
            (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            announced = true;
        udev_device_unref(device);
    }
    return announced;
}

}  // namespace qorls
