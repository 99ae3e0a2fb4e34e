// The devices of the driver's tree that the built-in plug-in or the device cache leaves out.
#include "checkSupport.h"
#include "checks.h"

namespace qorcheck {

void checkDriver(const sCheckOptions&, cFindings&) {}

}  // namespace qorcheck
