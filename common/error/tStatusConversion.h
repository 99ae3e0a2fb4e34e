// Bridges the platform layer's records and the exceptions of the libraries.
#ifndef ZUQOR_COMMON_ERROR_TSTATUSCONVERSION_H
#define ZUQOR_COMMON_ERROR_TSTATUSCONVERSION_H

#include "error/tStatus.h"
#include "error/zuerrStatus.h"

namespace ZUQOR_NAMESPACE {
namespace zuerr {

// Throws an Exception for the error that `record` holds (its code cut to 32 bits, its file, line
// and component as far as 256 bytes of description hold them); does nothing otherwise.
void throwIfError(const nZUPEMO000::tStatus& record);

// A record that carries the code and origin of `status` into a platform routine.
nZUPEMO000::tStatus recordForAdapter(const Status& status);
// Takes an error that the routine added to the record back into `status`.
void mergeFromAdapter(Status& status, const nZUPEMO000::tStatus& record);

// Calls a platform routine that reports through a record from code that holds a Status.
template <class tRoutine>
void callWithStatusAdapter(Status& status, tRoutine routine) {
    nZUPEMO000::tStatus record = recordForAdapter(status);
    routine(&record);
    mergeFromAdapter(status, record);
}

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE

#endif
