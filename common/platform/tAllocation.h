// The platform layer's allocation helpers: they report a shortage into a status record instead of
// throwing, and allocate nothing when the record already holds an error.
#ifndef ZUQOR_COMMON_PLATFORM_TALLOCATION_H
#define ZUQOR_COMMON_PLATFORM_TALLOCATION_H

#include "error/tStatus.h"

#include <cstddef>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {

// An uninitialised byte array, released with releaseArray.
unsigned char* allocateArray(std::size_t size, tStatus* status);
void releaseArray(unsigned char* array);

// Uninitialised memory for one object, released with releaseObject.
void* allocateObject(std::size_t size, tStatus* status);
void releaseObject(void* object);

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE

#endif
