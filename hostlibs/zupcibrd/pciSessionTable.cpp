#include "pciSessionTable.h"

#include <map>
#include <mutex>

namespace zupcibrd {
namespace {

struct sSessionTable {
    std::mutex mutex;
    std::uint32_t lastSession = 0;
    std::map<std::uint32_t, tSnapshotPointer> sessions;
};

sSessionTable& table() {
    static sSessionTable instance;
    return instance;
}

// A plain number, so that the thread's slot needs no destructor and never keeps a snapshot: a
// marked session that was closed since (on another thread) is simply no longer found.
thread_local std::uint32_t tSharedSession = kNoSession;

}  // namespace

std::uint32_t openSession(tSnapshotPointer snapshot) {
    sSessionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    std::uint32_t session = t.lastSession;
    // Counting on from the last number given keeps a number just closed from coming back at once.
    // The first session is 1; after 0xFFFFFFFE the loop steps over kNoSession and wraps to 0.
    do ++session;
    while (session == kNoSession || t.sessions.count(session) != 0);
    t.sessions.emplace(session, std::move(snapshot));
    t.lastSession = session;
    return session;
}

void closeSession(std::uint32_t session) {
    tSnapshotPointer closing;  // released after the lock, outside the table's critical section
    sSessionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto found = t.sessions.find(session);
    if (found == t.sessions.end()) return;
    closing = std::move(found->second);
    t.sessions.erase(found);
}

tSnapshotPointer findSession(std::uint32_t session) {
    sSessionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto found = t.sessions.find(session);
    return found == t.sessions.end() ? nullptr : found->second;
}

std::uint32_t takeSharedSession() {
    const std::uint32_t session = tSharedSession;
    tSharedSession = kNoSession;
    return session;
}

void offerForSharing(std::uint32_t session) { tSharedSession = session; }

void endSharing() { tSharedSession = kNoSession; }

}  // namespace zupcibrd
