// Texts from plug-ins are meant to be UTF-8 but arrive as bytes. Every output shows them the
// same way: each byte sequence that is not UTF-8 becomes U+FFFD.
#ifndef QORLS_UTF8TEXT_H
#define QORLS_UTF8TEXT_H

#include <string>

namespace qorls {

std::string validUtf8(const std::string& bytes);

}  // namespace qorls

#endif
