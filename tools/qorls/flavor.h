// Which flavor of the libraries this qorls is built on: the sandbox one reads its working
// directory as the machine's root.
#ifndef QORLS_FLAVOR_H
#define QORLS_FLAVOR_H

namespace qorls {

#ifdef ZUQOR_QORLS_SANDBOX
inline constexpr bool kSandbox = true;
#else
inline constexpr bool kSandbox = false;
#endif

}  // namespace qorls

#endif
