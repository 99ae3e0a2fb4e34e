// The fault plan of the fault-injecting flavor of the bridge library (faultPlan.cpp describes the
// plan file). Only that flavor compiles it; the others never see it.
#ifndef ZUQOR_HOSTLIBS_ZUPCIBRD_FAULTPLAN_H
#define ZUQOR_HOSTLIBS_ZUPCIBRD_FAULTPLAN_H

#include <cstdint>

namespace zupcibrd {

// An argument that the call does not take, in the call log.
constexpr std::int64_t kNoArgument = -1;

// Counts one call of `function` (the exported name) made from the code at `caller`, logs it when
// the plan asks for a log, and answers true with the planned code when this call is to fail.
// `attribute` is that of an attribute call, kNoArgument for the other calls.
bool plannedFault(const char* function, const void* caller, std::int64_t session,
                  std::int64_t bridge, std::int64_t attribute, std::int32_t& code);

}  // namespace zupcibrd

// The first statement of every exported function: a planned failure answers its code (a void
// function then does nothing) before the function looks at anything.
#define ZUPCIBRD_FAULT_POINT_ATTRIBUTE(session, bridge, attribute)                             \
    do {                                                                                       \
        std::int32_t plannedCode = 0;                                                          \
        if (zupcibrd::plannedFault(__func__, __builtin_return_address(0), (session), (bridge), \
                                   (attribute), plannedCode))                                  \
            return plannedCode;                                                                \
    } while (0)
#define ZUPCIBRD_FAULT_POINT(session, bridge) \
    ZUPCIBRD_FAULT_POINT_ATTRIBUTE(session, bridge, zupcibrd::kNoArgument)
#define ZUPCIBRD_FAULT_POINT_VOID(session, bridge)                                             \
    do {                                                                                       \
        std::int32_t plannedCode = 0;                                                          \
        if (zupcibrd::plannedFault(__func__, __builtin_return_address(0), (session), (bridge), \
                                   zupcibrd::kNoArgument, plannedCode))                        \
            return;                                                                            \
    } while (0)

#endif
