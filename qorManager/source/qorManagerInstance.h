// The one manager of the process, alive while at least one session is open or a call uses it.
#ifndef ZUQOR_QORMANAGER_QORMANAGERINSTANCE_H
#define ZUQOR_QORMANAGER_QORMANAGERINSTANCE_H

#include "cQorManager.h"
#include "cReadSection.h"

#include <cstdint>

namespace ZUQOR_NAMESPACE {

// Takes a reference to the manager, creating it when none exists, and returns the manager, which
// lives at least until the reference is dropped. `status` gets 0 when bit 0 of `options` is set
// and the warning +388801 otherwise; raises when the manager cannot be made.
cQorManager& acquireManager(std::uint32_t options, std::int32_t& status);

// Drops one reference; the last one destroys the manager unless a call still uses it, which then
// destroys it in endUse(). Does nothing without references.
void releaseManager();

// For a call that needs the manager without holding a reference (closing a session): the
// manager, alive until the matching endUse(), or null when there is none.
cQorManager* beginUse();
// Ends a use that beginUse() began; with `closed`, the reference of the session that the call
// closed is dropped as well.
void endUse(bool closed);

// The manager as the queries reach it, without a lock or a reference: null when there is none.
// It lives until `section` ends.
const cQorManager* readableManager(const nReadSection::cReadSection& section);

}  // namespace ZUQOR_NAMESPACE

#endif
