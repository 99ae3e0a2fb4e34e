// How --watch words a change: one line of text, or one JSON object for --watch --json.
#ifndef QORLS_CHANGETEXT_H
#define QORLS_CHANGETEXT_H

#include "cDeviceForest.h"
#include "deviceChanges.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace qorls {

// "2027-01-03T09:15:02.250Z": UTC, to the millisecond.
std::string utcTimeText(std::chrono::system_clock::time_point time);

// The change between the sessions `before` and `after`, such as
// "link 03:00.0 QOR3 port 4: x2 of x4, degraded -> x4", without a line end; its texts are
// escaped (humanText.h), so that a line end in a name cannot forge a line.
std::string changeLine(const sDeviceChange& change, const cDeviceForest& before,
                       const cDeviceForest& after);

// {"time": TIME, "event": "added", "device": {...}}, the device as --json writes it; "renamed"
// adds "from" and "to", "link" adds "port" ({"index", "name"}), "from" and "to".
nlohmann::ordered_json changeJson(const sDeviceChange& change, const cDeviceForest& before,
                                  const cDeviceForest& after, const std::string& time);

}  // namespace qorls

#endif
