// How the manager holds an attribute that has no value: -1 for a number, "_" for a text. A plug-in
// reports no value as -388804, and the exported getters answer a stored no-value with -388804.
#ifndef ZUQOR_QORMANAGER_QORNOVALUE_H
#define ZUQOR_QORMANAGER_QORNOVALUE_H

#include "zuqorDeliverable.h"

#include <zuqor/qorManager.h>

#include <cstdint>
#include <string>

namespace ZUQOR_NAMESPACE {
namespace nNoValue {

constexpr std::int32_t kNumber = -1;
constexpr const char kText[] = "_";
// The same as a string that answers are given by reference to.
inline const std::string kTextString = kText;

inline bool isNoValue(std::int32_t value) { return value == kNumber; }
// By length and byte: every text query asks this, and a comparison with a C string would measure
// the literal each time.
inline bool isNoValue(const std::string& text) { return text.size() == 1 && text[0] == kText[0]; }

// For a plug-in's -388804, stores the no-value of the output's type and returns true.
inline bool storeIfNoValue(std::int32_t status, std::int32_t& value) {
    if (status != kQorManErrAttributeNotSupported) return false;
    value = kNumber;
    return true;
}
inline bool storeIfNoValue(std::int32_t status, std::string& value) {
    if (status != kQorManErrAttributeNotSupported) return false;
    value = kText;
    return true;
}

}  // namespace nNoValue
}  // namespace ZUQOR_NAMESPACE

#endif
