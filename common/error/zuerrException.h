// The one exception type thrown inside the libraries; it carries a status.
#ifndef ZUQOR_COMMON_ERROR_ZUERREXCEPTION_H
#define ZUQOR_COMMON_ERROR_ZUERREXCEPTION_H

#include "error/zuerrStatus.h"

#include <exception>

namespace ZUQOR_NAMESPACE {
namespace zuerr {

class ExceptionBase {
public:
    ExceptionBase() = default;
    // Moving takes the buffer over, so throwing never copies the description text.
    ExceptionBase(ExceptionBase&& other) noexcept;
    ExceptionBase(const ExceptionBase& other) noexcept;
    ExceptionBase& operator=(const ExceptionBase&) = delete;
    virtual ~ExceptionBase();
    // The description text, "" when there is none.
    virtual const char* descriptionText() const noexcept;

    Status& status() noexcept { return mStatus; }
    const Status& status() const noexcept { return mStatus; }
    std::int32_t code() const noexcept { return mStatus.code; }

private:
    Status mStatus;
};

class Exception : public virtual ExceptionBase, public virtual std::exception {
public:
    Exception() = default;
    Exception(Exception&& other) noexcept;
    Exception(const Exception& other) noexcept;
    ~Exception() override;
    const char* what() const noexcept override;
};

// A status bound to a scope: an error still held when the scope ends is thrown, unless the scope
// is being left by another exception.
class ThrowingStatus : public Status {
public:
    ThrowingStatus() noexcept;
    ~ThrowingStatus() noexcept(false);

private:
    int mUncaughtAtStart;
};

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE

#endif
