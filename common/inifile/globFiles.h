// Lists the files that match a wildcard pattern, in the C library's sorted order.
#ifndef ZUQOR_COMMON_INIFILE_GLOBFILES_H
#define ZUQOR_COMMON_INIFILE_GLOBFILES_H

#include "error/tStatus.h"

#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

// Appends every match to out. No match is the warning +313300, not an error, so a caller may go on
// with the same status.
void globFiles(const char* pattern, std::vector<std::string>& out, nZUPEMO000::tStatus* status);

}  // namespace ZUQOR_NAMESPACE

#endif
