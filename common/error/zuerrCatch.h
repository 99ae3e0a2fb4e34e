// The catch ladder of every exported function: exceptions become status codes at the C boundary
// and their descriptions stay inside the library.
#ifndef ZUQOR_COMMON_ERROR_ZUERRCATCH_H
#define ZUQOR_COMMON_ERROR_ZUERRCATCH_H

#include "error/zuerrException.h"

#include <zuqor/qorStatus.h>

#include <stdexcept>

namespace ZUQOR_NAMESPACE {
namespace zuerr {

// Runs `body`, which returns a status code, and turns whatever it throws into one.
template <class tBody>
std::int32_t catchToStatus(tBody&& body) noexcept {
    try {
        return body();
    } catch (const Exception& exception) {
        return exception.code();
    } catch (const std::out_of_range&) {
        return kQorManErrInvalidParam;
    } catch (...) {
        // Other standard exceptions and anything else alike.
        return kQorManErrSoftwareFault;
    }
}

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE

#endif
