// Reads every attribute of every device of a session through the public interface.
#ifndef QORLS_DEVICEREADER_H
#define QORLS_DEVICEREADER_H

#include "cSession.h"
#include "sDevice.h"

#include <string>
#include <vector>

namespace qorls {

// The devices in handle order. A value the device does not have stays empty; a read that
// fails for another reason also leaves it empty and adds a line to `warnings`.
std::vector<sDevice> readDevices(const cSession& session, std::vector<std::string>& warnings);

}  // namespace qorls

#endif
