/*
 * Wraps the non-throwing forms of new and delete. Each allocator looks at the caller's record
 * first, then tries once and records a shortage there; without a record, the null result is the
 * only sign of it.
 */
#include "platform/tAllocation.h"

#include "error/zuerrCodes.h"

#include <new>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {

unsigned char* allocateArray(std::size_t size, tStatus* status) {
    if (holdsError(status)) return nullptr;
    unsigned char* array = new (std::nothrow) unsigned char[size];
    if (array == nullptr && status != nullptr) {
        status->record(zuerr::kZuPemoErrMemoryFull, ZUQOR_COMPONENT, "memoryAllocation", __LINE__);
    }
    return array;
}

void releaseArray(unsigned char* array) { delete[] array; }

void* allocateObject(std::size_t size, tStatus* status) {
    if (holdsError(status)) return nullptr;
    void* object = ::operator new(size, std::nothrow);
    if (object == nullptr && status != nullptr) {
        status->record(zuerr::kZuPemoErrMemoryFull, ZUQOR_COMPONENT, "memoryAllocation", __LINE__);
    }
    return object;
}

// Frees the memory only: the caller runs the object's destructor first, as cSlotPath does for its
// steps.
void releaseObject(void* object) { ::operator delete(object); }

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE
