// One session of the manager, open for the life of the object.
#ifndef QORLS_CSESSION_H
#define QORLS_CSESSION_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qorls {

// A call of the manager that failed; what() says which call and which status.
class cManagerError : public std::runtime_error {
public:
    cManagerError(const std::string& call, std::int32_t status);
    std::int32_t status() const { return mStatus; }

private:
    std::int32_t mStatus;
};

class cSession {
public:
    cSession();  // throws cManagerError
    ~cSession();
    cSession(const cSession&) = delete;
    cSession& operator=(const cSession&) = delete;

    std::int32_t handle() const { return mHandle; }

    // Every device handle of the session, in ascending address order.
    std::vector<std::int32_t> deviceHandles() const;  // throws cManagerError

private:
    std::int32_t mHandle = 0;
};

}  // namespace qorls

#endif
