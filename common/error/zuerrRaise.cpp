/*
 * Fills the status of a local Exception with code, location and optional message, then throws it;
 * a zero code still throws but records no location.
 */
#include "error/zuerrRaise.h"

namespace ZUQOR_NAMESPACE {
namespace zuerr {

void raise(std::int32_t code, const char* errorConstant, const char* file, std::int32_t line,
           const char* message) {
    Exception exception;
    Status& status = exception.status();
    status.setError(code, SourceLocation{file, line, ZUQOR_COMPONENT, errorConstant});
    if (message != nullptr) status.appendMember("Message", message);
    throw exception;
}

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE
