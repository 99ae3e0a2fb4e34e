// The process-wide manager: the table of open sessions, each a device cache that never changes
// after it was built.
#ifndef ZUQOR_QORMANAGER_CQORMANAGER_H
#define ZUQOR_QORMANAGER_CQORMANAGER_H

#include "cQorCache.h"
#include "cQorPluginManager.h"
#include "cRecursiveMutex.h"
#include "tPublished.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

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
    // key. Only the plug-in manager is held while the plug-ins start, which can take long (a
    // plug-in may wait for another process): sessions close meanwhile. The caller keeps the
    // manager alive until it returns.
    std::uint32_t createSession();
    // True when a session was removed. Does not wait for queries that still read the session:
    // its cache goes at a later change, or with the manager, once they are done.
    bool destroySession(std::uint32_t key);
    // Raises -388802 for an unknown key. The cache stays alive as long as the caller holds it.
    std::shared_ptr<const cQorCache> getSession(std::uint32_t key) const;
    // The session-level halves of the exported functions; they return a status or raise. They
    // take no lock: the caller's read section keeps the session's cache alive until it ends.
    std::int32_t getDeviceHandles(const nReadSection::cReadSection& section, std::uint32_t key,
                                  std::int32_t* handles, std::size_t* count) const;
    std::int32_t getDeviceHandle(const nReadSection::cReadSection& section, std::uint32_t key,
                                 const sQorDeviceAddress& address, std::int32_t* handle) const;
    std::int32_t getDeviceAttributeI32(const nReadSection::cReadSection& section, std::uint32_t key,
                                       std::int32_t deviceHandle, std::uint32_t attribute,
                                       std::int32_t* value) const;
    std::int32_t getDeviceAttributeUTF8(const nReadSection::cReadSection& section,
                                        std::uint32_t key, std::int32_t deviceHandle,
                                        std::uint32_t attribute, char* value) const;
    // Notifications are not available: always raises -388805.
    [[noreturn]] void waitForNotification() const;

    // Around a fork: takes the session table's mutex, then the plug-in manager's, so that no
    // session is half opened or closed and no plug-in is inside a call when the process is
    // copied; unlockAfterFork() gives them back in reverse order.
    void lockForFork();
    void unlockAfterFork();
    // In the child of that fork, where the calling thread is the only one: makes both mutexes
    // anew and gives them back as unlockAfterFork() does. Returns how many references the child
    // holds: one per open session, and one for the opening of the calling thread when it forked
    // inside it (no other thread can be inside a build then). A mutex that cannot be made
    // records -52003 into `status`.
    std::int32_t reviveInChild(nZUPEMO000::tStatus* status);

private:
    // The open sessions as the queries see them: keys ascending, each with its cache, which
    // mSessions owns. Never changed once published; replaced whole when a session opens or
    // closes.
    using tSessionView = std::vector<std::pair<std::uint32_t, const cQorCache*>>;

    // What queries may still read after it was unpublished: a view, and the cache of the
    // session that left it.
    struct sRetiredSessions {
        std::unique_ptr<const tSessionView> view;
        std::shared_ptr<const cQorCache> cache;
    };

    // Publishes the view of mSessions without the session whose cache is `leaving` (when not
    // null) and returns the view it replaced, for mRetired. Under the mutex. Only the allocation
    // of the new view can fail, and then nothing changed.
    std::unique_ptr<const tSessionView> publishSessions(const cQorCache* leaving);
    // The cache of `key` in the published view, or null; no lock.
    const cQorCache* readSession(const nReadSection::cReadSection& section,
                                 std::uint32_t key) const;

    // Members are destroyed in reverse order: the view, the mutex, then the retired and the open
    // sessions, then the plug-in manager, which the sessions' devices point back to.
    std::shared_ptr<cQorPluginManager> mPluginManager;
    // While a build runs; under the plug-in manager's mutex.
    bool mBuilding = false;
    std::uint32_t mLastSessionKey = 0;
    tSessions mSessions;
    // Under the mutex.
    nReadSection::tRetiredList<sRetiredSessions> mRetired;
    mutable cRecursiveMutex mMutex;
    nReadSection::tPublished<tSessionView> mView;
};

}  // namespace ZUQOR_NAMESPACE

#endif
