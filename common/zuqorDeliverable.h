// Every file of the shared support code is compiled once per deliverable. The build names the
// deliverable's namespace and component; nothing may be compiled without them.
#ifndef ZUQOR_COMMON_ZUQORDELIVERABLE_H
#define ZUQOR_COMMON_ZUQORDELIVERABLE_H

#ifndef ZUQOR_NAMESPACE
#error "ZUQOR_NAMESPACE must name the deliverable's namespace"
#endif
#ifndef ZUQOR_COMPONENT
#error "ZUQOR_COMPONENT must give the deliverable's component name"
#endif

#endif
