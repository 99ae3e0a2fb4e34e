#include "statusTable.h"

#include <zuqor/qorStatus.h>

namespace qorls {
namespace {

struct sStatusEntry {
    std::int32_t code;
    sStatusDescription description;
};

// The codes of the public headers are shown with their constants' names; the others, which the
// manager passes through from the layers below it, with their number only, but for the two that
// the platform layer reports under error constants of its own.
// clang-format off
#define QORLS_NAMED_(name, code, meaning) {code, {#name, meaning}},
#define QORLS_UNNAMED_(name, code, meaning) {code, {"", meaning}},
const sStatusEntry kStatusTable[] = {
    ZUQOR_STATUS_LIST_MANAGER(QORLS_NAMED_)
    ZUQOR_STATUS_LIST_PLUGIN(QORLS_NAMED_)
    ZUQOR_STATUS_LIST_PLATFORM(QORLS_UNNAMED_)
    ZUQOR_STATUS_LIST_SUPPORT(QORLS_UNNAMED_)
    ZUQOR_STATUS_LIST_BRIDGE(QORLS_UNNAMED_)
};
// clang-format on
#undef QORLS_NAMED_
#undef QORLS_UNNAMED_

const struct {
    std::int32_t code;
    const char* name;
} kPlatformConstants[] = {
    {kZuPemoErrMemoryFull, "zupemoerr_memoryFull"},
    {kZuPemoErrInvalidParameter, "zupemoerr_invalidParameter"},
};

}  // namespace

sStatusDescription describeStatus(std::int32_t status) {
    for (const sStatusEntry& entry : kStatusTable) {
        if (entry.code != status) continue;
        sStatusDescription description = entry.description;
        for (const auto& platform : kPlatformConstants)
            if (platform.code == status) description.name = platform.name;
        return description;
    }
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
