// The one manager of the process, alive while at least one session is open.
#ifndef ZUQOR_QORMANAGER_QORMANAGERINSTANCE_H
#define ZUQOR_QORMANAGER_QORMANAGERINSTANCE_H

#include "cQorManager.h"

#include <cstdint>
#include <memory>

namespace ZUQOR_NAMESPACE {

// Takes a reference to the manager, creating it when none exists. Returns 0 when bit 0 of
// `options` is set and the warning +388801 otherwise; raises when the manager cannot be made.
std::int32_t acquireManager(std::uint32_t options);

// Drops one reference; the last one destroys the manager. Does nothing without references.
void releaseManager();

// The manager, kept alive for as long as the caller holds it; raises -388801 when there is none.
std::shared_ptr<cQorManager> getManager();

// The manager as the queries reach it, without a lock or a reference: null when there is none.
// Call it inside an nReadSection::cReadSection; the manager lives until that section ends.
const cQorManager* readableManager();

}  // namespace ZUQOR_NAMESPACE

#endif
