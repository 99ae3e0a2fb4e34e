// Reading a topology description into its checked form. Bus numbers are not assigned here.
#ifndef QORSIM_TOPOLOGYREADER_H
#define QORSIM_TOPOLOGYREADER_H

#include "jsonValues.h"
#include "sTopology.h"

#include <string>

namespace qorsim {

// Parses the JSON text; a syntax error is a cDescriptionError with its line and column.
tJson parseDescription(const std::string& text);

// Checks every part of the description and returns it; throws cDescriptionError at the first
// fault.
sTopology readTopology(const tJson& document);

}  // namespace qorsim

#endif
