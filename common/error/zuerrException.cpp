/*
 * Carries a Status through throw and catch, and turns an error left in a ThrowingStatus into an
 * Exception when its scope ends. Copies and moves start from code 0, so the precedence rule
 * accepts whatever nonzero code they receive.
 */
#include "error/zuerrException.h"

namespace ZUQOR_NAMESPACE {
namespace zuerr {

ExceptionBase::ExceptionBase(ExceptionBase&& other) noexcept { mStatus.takeFrom(other.mStatus); }

ExceptionBase::ExceptionBase(const ExceptionBase& other) noexcept {
    mStatus.copyFrom(other.mStatus);
}

ExceptionBase::~ExceptionBase() = default;

const char* ExceptionBase::descriptionText() const noexcept {
    return mStatus.description ? mStatus.description : "";
}

Exception::Exception(Exception&& other) noexcept
    : ExceptionBase(static_cast<ExceptionBase&&>(other)), std::exception(other) {}

Exception::Exception(const Exception& other) noexcept
    : ExceptionBase(static_cast<const ExceptionBase&>(other)), std::exception(other) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return descriptionText(); }

ThrowingStatus::ThrowingStatus() noexcept : mUncaughtAtStart(std::uncaught_exceptions()) {}

ThrowingStatus::~ThrowingStatus() noexcept(false) {
    // Counts are compared because a scope opened during unwinding starts at 1 and may still throw
    // while the count stays 1.
    if (code < 0 && std::uncaught_exceptions() <= mUncaughtAtStart) {
        Exception exception;
        exception.status().takeFrom(*this);
        throw exception;
    }
}

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE
