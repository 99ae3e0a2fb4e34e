// The open sessions of the process. A session keeps its snapshot alive while a call uses it, so
// closing it on another thread never pulls the snapshot from under a running query.
#ifndef ZUQOR_HOSTLIBS_ZUPCIBRD_PCISESSIONTABLE_H
#define ZUQOR_HOSTLIBS_ZUPCIBRD_PCISESSIONTABLE_H

#include "pciSnapshot.h"

#include <cstdint>
#include <memory>

namespace zupcibrd {

// The session value that callers keep while they have none.
constexpr std::uint32_t kNoSession = 0xFFFFFFFFu;

using tSnapshotPointer = std::shared_ptr<const cPciSnapshot>;

// Files the snapshot under a fresh session number (never kNoSession, never one in use).
std::uint32_t openSession(tSnapshotPointer snapshot);
void closeSession(std::uint32_t session);
// Null for a session that is not open.
tSnapshotPointer findSession(std::uint32_t session);

// Sessions opened back to back on one thread share one snapshot: the library marks, per thread,
// the session that the thread opened last, and any other call of the library on that thread
// removes the mark. So the sessions that the manager and the PCI plug-in open one after the other
// see one tree, and a session opened after any query reads the tree afresh.
//
// The marked session of this thread, or kNoSession; the mark is gone afterwards.
std::uint32_t takeSharedSession();
// Marks `session` as this thread's last opened one.
void offerForSharing(std::uint32_t session);
// Removes this thread's mark.
void endSharing();

}  // namespace zupcibrd

#endif
