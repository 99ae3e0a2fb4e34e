// Reading a value back hands it out as stored, with the backslash sequences that setString
// wrote; this turns them back into the bytes that were stored.
#ifndef ZUQOR_COMMON_INIFILE_UNESCAPESTRING_H
#define ZUQOR_COMMON_INIFILE_UNESCAPESTRING_H

#include "zuqorDeliverable.h"

#include <string>

namespace ZUQOR_NAMESPACE {

// The exact inverse of setString's escaping: \t, \n, \", \\ and \xNN. Any other backslash, and
// a \x without two hexadecimal digits, is kept as it stands.
std::string unescapeString(const std::string& text);

}  // namespace ZUQOR_NAMESPACE

#endif
