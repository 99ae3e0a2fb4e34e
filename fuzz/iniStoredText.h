// What the INI engine keeps of a text, written out independently of it, for the fuzz targets
// that check the engine's answers against their own expectation.
#ifndef ZUQOR_FUZZ_INISTOREDTEXT_H
#define ZUQOR_FUZZ_INISTOREDTEXT_H

#include <cctype>
#include <cstdio>
#include <string>

namespace iniStoredText {

inline bool isBlank(char byte) { return std::isspace(static_cast<unsigned char>(byte)) != 0; }

// Without outer white space, as the reader takes values.
inline std::string trim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// What a string store keeps: control bytes, quotes and backslashes escaped, then trimmed.
inline std::string storedForm(const std::string& text) {
    std::string out;
    for (const char byte : text) {
        const unsigned char code = static_cast<unsigned char>(byte);
        if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += byte;
        } else if (code < 0x20 || code == 0x7F) {
            char sequence[8];
            std::snprintf(sequence, sizeof sequence, "\\x%02x", code);
            out += sequence;
        } else {
            out += byte;
        }
    }
    return trim(out);
}

}  // namespace iniStoredText

#endif
