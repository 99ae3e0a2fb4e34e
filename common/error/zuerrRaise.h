// The one way errors start: an Exception whose status names the code, the error constant, the
// source position and the component.
#ifndef ZUQOR_COMMON_ERROR_ZUERRRAISE_H
#define ZUQOR_COMMON_ERROR_ZUERRRAISE_H

#include "error/zuerrException.h"

namespace ZUQOR_NAMESPACE {
namespace zuerr {

// Error-constant name of a status received from outside and passed on unchanged.
constexpr const char kOutsideStatusConstant[] = "l_MacroStatus";

// Throws an Exception with a fresh description; `message`, when given, becomes "Message".
[[noreturn]] void raise(std::int32_t code, const char* errorConstant, const char* file,
                        std::int32_t line, const char* message = nullptr);

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE

#ifdef __FILE_NAME__
#define ZUERR_SOURCE_FILE __FILE_NAME__
#else
#define ZUERR_SOURCE_FILE __FILE__
#endif

// Raises a code by its constant's name: ZUERR_RAISE(kQorManErrInvalidParam).
#define ZUERR_RAISE(code) \
    ::ZUQOR_NAMESPACE::zuerr::raise((code), #code, ZUERR_SOURCE_FILE, __LINE__)
#define ZUERR_RAISE_MESSAGE(code, message) \
    ::ZUQOR_NAMESPACE::zuerr::raise((code), #code, ZUERR_SOURCE_FILE, __LINE__, (message))
// Passes on a status that a plug-in or the PCI bridge library returned.
#define ZUERR_RAISE_OUTSIDE(code)                                                             \
    ::ZUQOR_NAMESPACE::zuerr::raise((code), ::ZUQOR_NAMESPACE::zuerr::kOutsideStatusConstant, \
                                    ZUERR_SOURCE_FILE, __LINE__)

#endif
