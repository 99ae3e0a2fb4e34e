#include "statusTable.h"

#include <zuqor/qorManager.h>

namespace qorls {
namespace {

struct sStatusEntry {
    std::int32_t code;
    sStatusDescription description;
};

const sStatusEntry kStatusTable[] = {
    {kQorManSuccess, {"kQorManSuccess", "success"}},
    {kQorManErrSoftwareFault,
     {"kQorManErrSoftwareFault", "internal failure of the device manager, or no session is open"}},
    {kQorManErrInvalidParam,
     {"kQorManErrInvalidParam", "an argument, session or device handle is not valid"}},
    {kQorManErrInvalidDevice,
     {"kQorManErrInvalidDevice", "a plug-in reported a device that is not consistent"}},
    {kQorManErrAttributeNotSupported,
     {"kQorManErrAttributeNotSupported", "the device has no value for this attribute"}},
    {kQorManErrNotificationsNotAvailable,
     {"kQorManErrNotificationsNotAvailable", "notifications are not available"}},
    {kQorManErrInsufficientBufferSize,
     {"kQorManErrInsufficientBufferSize", "the buffer is too small"}},
    {kQorManWarnInitOptions,
     {"kQorManWarnInitOptions", "the session was opened without the default options"}},
    // Passed through from the platform layer and the support code.
    {-52000, {"zupemoerr_memoryFull", "out of memory"}},
    {-52003, {"", "a mutex could not be created"}},
    {-52005,
     {"zupemoerr_invalidParameter",
      "a shared library could not be loaded or lacks a function; the PCI bridge library "
      "libzupcibrd.so.1 must be installed where the loader finds it"}},
    {-52006,
     {"",
      "the standard directories could not be relocated, or a device of the kernel "
      "driver could not be read"}},
    {-52008, {"", "no standard directory of that name"}},
    {-52019, {"", "a property of a kernel driver device is too large"}},
    {-52024, {"", "a property of a kernel driver device could not be read"}},
    // The PCI bridge library.
    {-313000, {"", "the PCI bridge library was given an invalid bridge or session"}},
    {-313001, {"", "the PCI bridge library was given a null argument"}},
    {-313002, {"", "a buffer for the PCI bridge library is too small"}},
    {-313003, {"", "the PCI bridge library found no such bridge"}},
    {-313004, {"", "the PCI bridge library does not know that attribute"}},
    {-313005, {"", "the PCI bridge library cannot read the PCI tree under /sys"}},
    {-313008, {"", "a function of the PCI bridge library is not bound"}},
    // INI files: plug-in registration, model and names files.
    {-313314, {"", "an INI file could not be opened: no document could be created"}},
    {-313315, {"", "an INI file could not be opened: no path"}},
    {-313316, {"", "an INI file could not be read"}},
    {-313317, {"", "an INI file was used while not open"}},
    {-313318, {"", "an INI file opened read-only was to be changed"}},
    {-313319, {"", "an INI value was refused or an INI file could not be saved"}},
    {-313320, {"", "an INI value is not a number of the requested type"}},
    {-313321, {"", "an INI section is missing"}},
    {-313322, {"", "an INI section or key is missing"}},
    {-313323, {"", "an INI value is not a number"}},
    {-313324, {"", "a slot path has no step"}},
    {-313325, {"", "a slot path is not well formed"}},
    {-313326, {"", "a file pattern is empty"}},
    {-313327, {"", "a directory could not be listed"}},
    {-313328, {"", "an INI file's modification was checked while not open"}},
};

}  // namespace

sStatusDescription describeStatus(std::int32_t status) {
    for (const sStatusEntry& entry : kStatusTable)
        if (entry.code == status) return entry.description;
    return {"", status < 0 ? "an error that qorls does not know"
                           : "a warning that qorls does not know"};
}

std::string formatStatus(std::int32_t status) {
    const sStatusDescription description = describeStatus(status);
    std::string text = "status " + std::to_string(status);
    if (*description.name != '\0') text += std::string(" (") + description.name + ")";
    return text + ": " + description.meaning;
}

}  // namespace qorls
