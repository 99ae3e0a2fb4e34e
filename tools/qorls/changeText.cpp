/*
 * Words one device change as a line of text or as a JSON object. Both forms first pick the forest
 * that the change's indexes refer to, then add the details that its kind calls for. Absent texts
 * become a placeholder in the line and null in the JSON.
 */
#include "changeText.h"

#include "humanText.h"
#include "jsonDevice.h"

#include <time.h>

#include <cstdio>
#include <ctime>

namespace qorls {
namespace {

using tJson = nlohmann::ordered_json;

const char* eventName(eChangeKind kind) {
    switch (kind) {
    case eChangeKind::added: return "added";
    case eChangeKind::removed: return "removed";
    case eChangeKind::renamed: return "renamed";
    case eChangeKind::link: return "link";
    }
    return "?";
}

// A removed device exists only in the earlier forest, and the other kinds are described as they
// are afterwards. change.device is an index into the forest returned here; in the other one it
// could mean another device or lie out of range.
const cDeviceForest& forestOf(const sDeviceChange& change, const cDeviceForest& before,
                              const cDeviceForest& after) {
    return change.kind == eChangeKind::removed ? before : after;
}

// The device and port that this one hangs on, such as " on QOR3 port 2"; nothing for a root.
std::string placeText(const cDeviceForest& forest, std::size_t index) {
    const std::optional<std::size_t> parent = forest.parentOf(index);
    if (!parent) return "";
    return " on " + orDash(forest.devices()[*parent].deviceName) + " port " +
           orDash(forest.devices()[index].upstreamPortName);
}

// A default-made JSON value is null, so the key stays in the object even without a text.
tJson textOrNull(const std::optional<std::string>& text) { return text ? tJson(*text) : tJson(); }

}  // namespace

std::string utcTimeText(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    // What is left after the whole seconds: 12.250 s gives 12 and 250.
    const long milliseconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - whole).count());
    const time_t seconds = static_cast<time_t>(whole.count());
    struct tm utc = {};
    gmtime_r(&seconds, &utc);
    char text[64];
    // strftime() returns the length without the closing zero, so the milliseconds are written over
    // that zero. "%03ld" pads them: 7 becomes ".007Z".
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03ldZ", milliseconds);
    return text;
}

std::string changeLine(const sDeviceChange& change, const cDeviceForest& before,
                       const cDeviceForest& after) {
    const cDeviceForest& forest = forestOf(change, before, after);
    const sDevice& device = forest.devices()[change.device];
    std::string line = std::string(eventName(change.kind)) + " " + formatAddress(device.handle);
    switch (change.kind) {
    case eChangeKind::added:
        line += " " + orDash(device.deviceName) + " (" + orDash(device.modelName) + ")" +
                placeText(forest, change.device);
        break;
    case eChangeKind::removed: line += " " + orDash(device.deviceName); break;
    case eChangeKind::renamed:
        line += " " + orDash(change.from) + " -> " + orDash(change.to);
        break;
    case eChangeKind::link:
        line += " " + orDash(device.deviceName) + " port " +
                orDash(device.ports[change.port].name) + ": " + orDash(change.from) + " -> " +
                orDash(change.to);
        break;
    }
    // Escaped once over the finished line, which covers names, models and port names alike.
    return humanText(line);
}

tJson changeJson(const sDeviceChange& change, const cDeviceForest& before,
                 const cDeviceForest& after, const std::string& time) {
    const cDeviceForest& forest = forestOf(change, before, after);
    tJson object = {{"time", time}, {"event", eventName(change.kind)}};
    // change.port is read only for this kind. It is a position in the device's ports, while the
    // index written out is the port's own.
    if (change.kind == eChangeKind::link) {
        const sPort& port = forest.devices()[change.device].ports[change.port];
        object["port"] = {{"index", port.index}, {"name", textOrNull(port.name)}};
    }
    if (change.kind == eChangeKind::renamed || change.kind == eChangeKind::link) {
        object["from"] = textOrNull(change.from);
        object["to"] = textOrNull(change.to);
    }
    // Added last, and the ordered JSON type keeps that order, so the short fields come before the
    // long device object.
    object["device"] = deviceJson(forest, change.device);
    return object;
}

}  // namespace qorls
