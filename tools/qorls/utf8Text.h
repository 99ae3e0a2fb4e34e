// Texts from plug-ins are meant to be UTF-8 but arrive as bytes. Every output shows them the
// same way: each byte sequence that is not UTF-8 becomes U+FFFD.
#ifndef QORLS_UTF8TEXT_H
#define QORLS_UTF8TEXT_H

#include <cstddef>
#include <string>

namespace qorls {

std::string validUtf8(const std::string& bytes);

// The length of the well-formed UTF-8 sequence that starts at `at` (below bytes.size()), or 0
// where none does. Overlong forms, surrogates and values above U+10FFFF are not well formed.
std::size_t utf8SequenceLength(const std::string& bytes, std::size_t at);

}  // namespace qorls

#endif
