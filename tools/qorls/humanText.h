// Texts as the views meant for people write them. A device's texts come from model files and
// the kernel driver's property files, which anyone may have written: a control character would
// reach the terminal as a command and a line end would forge a line of output. So every
// character that is not shown as itself is written in a visible escaped form:
//
//   \\            a backslash, so that no text can forge an escape
//   \e \n \r \t \b \a   ESC, line feed, carriage return, tab, backspace, bell
//   \xHH          any other C0 control character and DEL (U+007F)
//   \uHHHH        the C1 controls U+0080-U+009F, the bidirectional formatting characters
//                 (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and the line and
//                 paragraph separators U+2028 and U+2029
//   U+FFFD        each byte that is not part of a well-formed UTF-8 sequence (as validUtf8)
//
// The hexadecimal digits are lower case. Everything else is written as it is.
#ifndef QORLS_HUMANTEXT_H
#define QORLS_HUMANTEXT_H

#include <cstddef>
#include <string>

namespace qorls {

std::string humanText(const std::string& bytes);

// The columns that a text which humanText() wrote takes: one per character, so that names in
// UTF-8 line up.
std::size_t displayWidth(const std::string& text);

}  // namespace qorls

#endif
