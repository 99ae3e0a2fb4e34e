/*
 * Finds the last non-empty QorPluginPath value under [Plugin] in a registration text and swaps it
 * for another path, leaving every other byte alone. The scan works on offsets into the text
 * instead of copied lines: the helpers take half-open ranges [begin, end), so the range found can
 * be cut out of the original at the end. The swap happens only if the file name in that value
 * passes the test for the installed plug-in.
 */
#include "registrationRewrite.h"

#include <cctype>
#include <cstring>

namespace qorsim {
namespace {

const char kPluginFileName[] = "libzuqorpci.so";

// The cast matters: isspace() is undefined for negative char values. A carriage return counts as
// blank, so CRLF line ends drop off too.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Narrows the range in place; a range of blanks alone ends with begin == end, which the callers
// test as empty.
void trim(const std::string& text, std::size_t& begin, std::size_t& end) {
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
}

// The manager compares section and key names without regard to case.
bool sameName(const std::string& text, std::size_t begin, std::size_t end, const char* name) {
    // Equal lengths keep name[i - begin] within the name.
    if (end - begin != std::strlen(name)) return false;
    for (std::size_t i = begin; i < end; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(name[i - begin])))
            return false;
    return true;
}

}  // namespace

bool isRegistrationName(const std::string& name) {
    const std::string suffix = ".ini";
    return name.size() > suffix.size() && name[0] != '.' &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool namesInstalledPciPlugin(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t length = std::strlen(kPluginFileName);
    // A name shorter than the prefix compares unequal here, so name[length] below is read only
    // from a longer name.
    if (name.compare(0, length, kPluginFileName) != 0) return false;
    if (name.size() == length) return true;
    // After the prefix must come a dot and a digit: "libzuqorpci.so.1.2" passes, "libzuqorpci.so."
    // and "libzuqorpci.so.bak" do not.
    if (name[length] != '.' || name.size() == length + 1 ||
        !std::isdigit(static_cast<unsigned char>(name[length + 1])))
        return false;
    for (std::size_t i = length + 1; i < name.size(); ++i)
        if (name[i] != '.' && !std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

std::optional<std::string> redirectPciPlugin(const std::string& text,
                                             const std::string& pluginPath) {
    // Read line by line as the manager's INI reader does: blanks around names and values do not
    // count, nor does one pair of quotes around the value; a later key replaces an earlier one.
    bool inPlugin = false;
    std::size_t valueBegin = std::string::npos;
    std::size_t valueEnd = std::string::npos;
    for (std::size_t line = 0; line < text.size();) {
        std::size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        std::size_t begin = line;
        line = end + 1;
        trim(text, begin, end);
        if (begin == end || text[begin] == ';') continue;
        if (text[begin] == '[') {
            // The search may run past this line; a bracket on a later line, or none (npos), gives
            // close >= end, and the section in force stays.
            const std::size_t close = text.find(']', begin);
            std::size_t nameBegin = begin + 1;
            std::size_t nameEnd = close;
            if (close >= end) continue;
            trim(text, nameBegin, nameEnd);
            // An empty "[]" does not change the section either.
            if (nameBegin < nameEnd) inPlugin = sameName(text, nameBegin, nameEnd, "Plugin");
            continue;
        }
        // The first '=' splits key from value, so a path may itself contain one.
        const std::size_t equals = text.find('=', begin);
        if (!inPlugin || equals >= end) continue;
        std::size_t keyBegin = begin;
        std::size_t keyEnd = equals;
        std::size_t pathBegin = equals + 1;
        std::size_t pathEnd = end;
        trim(text, keyBegin, keyEnd);
        trim(text, pathBegin, pathEnd);
        // A key with nothing after the '=' does not replace an earlier value.
        if (pathBegin == pathEnd || !sameName(text, keyBegin, keyEnd, "QorPluginPath")) continue;
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one. The quotes stay outside the range and so survive the swap.
        if (pathEnd - pathBegin >= 2 && text[pathBegin] == '"' && text[pathEnd - 1] == '"') {
            ++pathBegin;
            --pathEnd;
        }
        valueBegin = pathBegin;
        valueEnd = pathEnd;
    }
    if (valueBegin == std::string::npos ||
        !namesInstalledPciPlugin(text.substr(valueBegin, valueEnd - valueBegin)))
        return std::nullopt;
    return text.substr(0, valueBegin) + pluginPath + text.substr(valueEnd);
}

}  // namespace qorsim
