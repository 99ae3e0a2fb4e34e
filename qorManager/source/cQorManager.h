// The process-wide manager: the table of open sessions, each a device cache that never changes
// after it was built.
#ifndef ZUQOR_QORMANAGER_CQORMANAGER_H
#define ZUQOR_QORMANAGER_CQORMANAGER_H

#include "cQorCache.h"
#include "cQorPluginManager.h"
#include "cRecursiveMutex.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace ZUQOR_NAMESPACE {

using tSessions = std::map<std::uint32_t, std::shared_ptr<const cQorCache>>;

// The key after `last` that no open session holds; unsigned arithmetic wraps past 2^32 - 1.
std::uint32_t chooseSessionKey(std::uint32_t last, const tSessions& sessions);

class cQorManager {
public:
    // Raises the failure of creating its mutex, of binding the PCI bridge library or of finding
    // the plug-ins. The plug-ins are loaded, none is initialised yet.
    cQorManager();
    cQorManager(const cQorManager&) = delete;
    cQorManager& operator=(const cQorManager&) = delete;
    ~cQorManager();

    // Enumerates all plug-ins afresh, builds a device cache from that and files it under a new
    // key.
    std::uint32_t createSession();
    // True when a session was removed.
    bool destroySession(std::uint32_t key);
    // Raises -388802 for an unknown key. The cache stays alive as long as the caller holds it.
    std::shared_ptr<const cQorCache> getSession(std::uint32_t key) const;

    // The session-level halves of the exported functions; they return a status or raise.
    std::int32_t getDeviceHandles(std::uint32_t key, std::int32_t* handles,
                                  std::size_t* count) const;
    std::int32_t getDeviceHandle(std::uint32_t key, const sQorDeviceAddress& address,
                                 std::int32_t* handle) const;
    std::int32_t getDeviceAttributeI32(std::uint32_t key, std::int32_t deviceHandle,
                                       std::uint32_t attribute, std::int32_t* value) const;
    std::int32_t getDeviceAttributeUTF8(std::uint32_t key, std::int32_t deviceHandle,
                                        std::uint32_t attribute, char* value) const;
    // Notifications are not available: always raises -388805.
    [[noreturn]] void waitForNotification() const;

private:
    // Members are destroyed in reverse order: the mutex, then the sessions, then the plug-in
    // manager, which the sessions' devices point back to.
    std::shared_ptr<cQorPluginManager> mPluginManager;
    std::uint32_t mLastSessionKey = 0;
    tSessions mSessions;
    mutable cRecursiveMutex mMutex;
};

}  // namespace ZUQOR_NAMESPACE

#endif
