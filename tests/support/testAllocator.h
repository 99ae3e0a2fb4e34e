// The test program's own operator new, so that tests can provoke memory shortages. Without a
// policy it is malloc and free.
#ifndef ZUQOR_TESTS_SUPPORT_TESTALLOCATOR_H
#define ZUQOR_TESTS_SUPPORT_TESTALLOCATOR_H

namespace testAllocator {

// Asked before every allocation; false refuses it (throwing forms throw std::bad_alloc, the
// others give null).
using tPolicy = bool (*)();

// Null lets every allocation succeed.
void setPolicy(tPolicy policy);

// False when a memory checker has put its own operator new in place of this one, so that no
// shortage can be provoked.
bool effective();

}  // namespace testAllocator

#endif
