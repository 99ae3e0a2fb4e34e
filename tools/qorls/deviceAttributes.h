// The attributes of the public interface, each with the key that --json gives it, so that reading
// and the JSON document walk one list. What the human views say of them is in deviceFacts.h.
#ifndef QORLS_DEVICEATTRIBUTES_H
#define QORLS_DEVICEATTRIBUTES_H

#include "sDevice.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qorls {

struct sNumberAttribute {
    const char* key;
    std::uint32_t attribute;
    std::optional<std::int32_t> sDevice::*member;
};

struct sTextAttribute {
    const char* key;
    std::uint32_t attribute;
    std::optional<std::string> sDevice::*member;
};

struct sPortNumberAttribute {
    const char* key;
    std::uint32_t attribute;  // add the port index
    std::optional<std::int32_t> sPort::*member;
};

struct sPortTextAttribute {
    const char* key;
    std::uint32_t attribute;  // add the port index
    std::optional<std::string> sPort::*member;
};

extern const sNumberAttribute kNumberAttributes[9];
extern const sTextAttribute kTextAttributes[7];
extern const sPortNumberAttribute kPortNumberAttributes[5];
extern const sPortTextAttribute kPortTextAttributes[2];

}  // namespace qorls

#endif
