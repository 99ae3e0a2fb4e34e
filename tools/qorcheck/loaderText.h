// What the dynamic loader said about a failure that the libraries' loading code recorded.
#ifndef ZUQOR_TOOLS_QORCHECK_LOADERTEXT_H
#define ZUQOR_TOOLS_QORCHECK_LOADERTEXT_H

#include "error/zuerrStatus.h"

#include <zuqor/qorStatus.h>

#include <nlohmann/json.hpp>

#include <string>

namespace qorcheck {

// The loader's text from the status description; without one, the status's name and meaning, so
// that no finding shows the libraries' internal description.
inline std::string loaderText(const ZUQOR_NAMESPACE::zuerr::Status& status) {
    const char* description = status.description ? status.description : "";
    const nlohmann::json parsed = nlohmann::json::parse(description, nullptr, false);
    if (parsed.is_object()) {
        const auto internal = parsed.find("internal_error");
        if (internal != parsed.end() && internal->is_object()) {
            const auto text = internal->find("string");
            if (text != internal->end() && text->is_string() && !text->get<std::string>().empty())
                return text->get<std::string>();
        }
    }
    return "status " + std::to_string(status.code) + " " + qorStatus_name(status.code) + ": " +
           qorStatus_describe(status.code);
}

// The path of the file that the loader took for `handle`, "" when it cannot say.
std::string loadedPath(void* handle);

}  // namespace qorcheck

#endif
