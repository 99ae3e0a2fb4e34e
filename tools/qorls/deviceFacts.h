// What the human views and the records say of a device and of each of its ports: every attribute
// by what it means, with the value the manager reported beside it where the two differ. One list,
// so that the list, the tree and the records name the same things alike.
#ifndef QORLS_DEVICEFACTS_H
#define QORLS_DEVICEFACTS_H

#include "cDeviceForest.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qorls {

struct sFact {
    std::string key;                   // the record key, CamelCase
    std::string label;                 // what -v prints before the value
    std::optional<std::string> value;  // what it means; empty when missing or raw only
    std::string rawKey;                // the record key of `raw` (-m -v)
    std::optional<std::string> raw;    // the value as reported, where it differs from `value`
};

// A bus number as lspci writes it: two hexadecimal digits.
std::string busText(std::int32_t bus);

// The category's name, or "category N" where the system defines none.
std::optional<std::string> categoryLabel(const sDevice& device);

// "port 2 (bus 06)": the port by its label ("#index" without one) and the bus behind it.
std::string portTitle(const sPort& port);

// The addresses of the devices on port `port` of device `index`.
std::vector<std::string> portDevices(const cDeviceForest& forest, std::size_t index,
                                     std::size_t port);

// A fact as -v prints it: at verbosity 1 the meaning ("-" when missing) and no raw-only fact,
// from 2 on the raw value beside the meaning, as "SwitchboxQor (12)".
std::optional<std::string> factText(const sFact& fact, int verbosity);

std::vector<sFact> deviceFacts(const cDeviceForest& forest, std::size_t index);

// The facts of port `port` of device `index`; each key starts with "Port" and the port index.
std::vector<sFact> portFacts(const cDeviceForest& forest, std::size_t index, std::size_t port);

}  // namespace qorls

#endif
