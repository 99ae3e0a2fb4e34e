// Names and meanings of the status codes that the manager's functions return, from one table:
// the codes of the public headers and those that the manager passes through from the layers
// below it, as qorStatus.h lists them.
#ifndef QORLS_STATUSTABLE_H
#define QORLS_STATUSTABLE_H

#include <cstdint>
#include <string>

namespace qorls {

struct sStatusDescription {
    const char* name;     // the constant's name, "" where the code has none
    const char* meaning;  // what it means for the user
};

// The description of `status`; a code that is not in the table gets a description that says so.
sStatusDescription describeStatus(std::int32_t status);

// "status -388802 (kQorManErrInvalidParam): an argument or a handle is not valid".
std::string formatStatus(std::int32_t status);

}  // namespace qorls

#endif
