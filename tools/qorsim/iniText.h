// The text of an INI file given in a description.
#ifndef QORSIM_INITEXT_H
#define QORSIM_INITEXT_H

#include "jsonValues.h"

#include <string>

namespace qorsim {

// A text is the file as it stands; an object of sections, each an object of key to text or
// number, becomes "[Section]\nkey=value\n" in the order given.
std::string renderIni(const tJson& value, const std::string& where);

}  // namespace qorsim

#endif
