// Texts that a stranger's model file or kernel driver may hand to the tools, each with the form
// in which a view for people must show it, and a check that an output holds nothing that a
// terminal would obey or that would break its lines.
#ifndef ZUQOR_TESTS_SUPPORT_HOSTILETEXTS_H
#define ZUQOR_TESTS_SUPPORT_HOSTILETEXTS_H

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace zuqorTest {

struct sHostileText {
    const char* what;
    std::string bytes;     // as the model file or the driver's property file holds it
    std::string shown;     // as the tree, the list and the --watch lines show it
    std::string recorded;  // as -m records it: line ends and tabs become spaces first
};

// Each begins with a word of its own, so that a test finds it in an output. A hexadecimal
// escape ends where its string literal ends.
inline const std::vector<sHostileText>& hostileTexts() {
    // clang-format off
    static const std::vector<sHostileText> texts = {
        {"an ESC sequence", "Red\x1b[31mText\x1b]0;t\x07", "Red\\e[31mText\\e]0;t\\a",
         "Red\\e[31mText\\e]0;t\\a"},
        {"a carriage return", "Over\rWritten", "Over\\rWritten", "Over Written"},
        {"a line feed", "Forged\nremoved 03:00.0 QOR3", "Forged\\nremoved 03:00.0 QOR3",
         "Forged removed 03:00.0 QOR3"},
        {"a backspace", "Back\bSpace", "Back\\bSpace", "Back\\bSpace"},
        {"a bell", "Bell\aRing", "Bell\\aRing", "Bell\\aRing"},
        {"a tab", "Tab\tStop", "Tab\\tStop", "Tab Stop"},
        {"DEL", "Del\x7f" "Char", "Del\\x7fChar", "Del\\x7fChar"},
        {"another C0 control", "Start\x01Heading", "Start\\x01Heading", "Start\\x01Heading"},
        {"U+009B in UTF-8", "Csi\xc2\x9b" "31m", "Csi\\u009b31m", "Csi\\u009b31m"},
        {"the byte 0x9B", "Raw\x9b" "31m", "Raw\xef\xbf\xbd" "31m", "Raw\xef\xbf\xbd" "31m"},
        {"invalid UTF-8", "Bad\xff\xc3" "Bytes", "Bad\xef\xbf\xbd\xef\xbf\xbd" "Bytes",
         "Bad\xef\xbf\xbd\xef\xbf\xbd" "Bytes"},
        {"a bidi override", "Bidi\xe2\x80\xae" "drow", "Bidi\\u202edrow", "Bidi\\u202edrow"},
        {"a backslash", "Slash\\e[0m", "Slash\\\\e[0m", "Slash\\\\e[0m"},
    };
    // clang-format on
    return texts;
}

// What in `output` a view for people must not write, "" for nothing: a control character other
// than the line end, a C1 control, a bidirectional formatting character or a line separator,
// or invalid UTF-8. A view whose layout has tabs takes them out before.
inline std::string unsafeIn(const std::string& output) {
    for (std::size_t at = 0; at < output.size(); ++at) {
        const unsigned char byte = static_cast<unsigned char>(output[at]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7f)
            return "the control byte " + std::to_string(byte) + " at " + std::to_string(at);
        // U+0080 to U+009F in UTF-8.
        const unsigned char next =
            at + 1 < output.size() ? static_cast<unsigned char>(output[at + 1]) : 0;
        if (byte == 0xc2 && next >= 0x80 && next <= 0x9f)
            return "a C1 control at " + std::to_string(at);
    }
    // U+061C; U+200E, U+200F; U+2028 to U+202E; U+2066 to U+2069.
    for (const char* formatting :
         {"\xd8\x9c", "\xe2\x80\x8e", "\xe2\x80\x8f", "\xe2\x80\xa8", "\xe2\x80\xa9",
          "\xe2\x80\xaa", "\xe2\x80\xab", "\xe2\x80\xac", "\xe2\x80\xad", "\xe2\x80\xae",
          "\xe2\x81\xa6", "\xe2\x81\xa7", "\xe2\x81\xa8", "\xe2\x81\xa9"}) {
        const std::size_t at = output.find(formatting);
        if (at != std::string::npos) return "a formatting character at " + std::to_string(at);
    }
    // The JSON library refuses to write a string that is not UTF-8.
    try {
        (void)nlohmann::json(output).dump();
    } catch (const nlohmann::json::exception&) {
        return "invalid UTF-8";
    }
    return "";
}

// The number of lines of `text`, each ended by a line end.
inline std::size_t lineCount(const std::string& text) {
    std::size_t count = 0;
    for (const char character : text) count += character == '\n';
    return count;
}

// The one of hostileTexts() that is `what`.
inline const sHostileText& hostileText(const std::string& what) {
    for (const sHostileText& text : hostileTexts())
        if (text.what == what) return text;
    throw std::invalid_argument("no hostile text is " + what);
}

}  // namespace zuqorTest

#endif
