#include "inifile/unescapeString.h"

namespace ZUQOR_NAMESPACE {
namespace {

// The value of a hexadecimal digit of either case, or -1; independent of the locale.
int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

}  // namespace

std::string unescapeString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const char byte = text[i];
        if (byte != '\\' || i + 1 == size) {
            out += byte;
            ++i;
            continue;
        }
        const char kind = text[i + 1];
        switch (kind) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            const int high = i + 2 < size ? hexValue(text[i + 2]) : -1;
            const int low = i + 3 < size ? hexValue(text[i + 3]) : -1;
            if (high < 0 || low < 0) {
                // Not an escape of ours: the backslash stands for itself; what follows it is
                // read again as ordinary text.
                out += byte;
                ++i;
                continue;
            }
            out += static_cast<char>(high * 16 + low);
            i += 4;
            continue;
        }
        default:
            out += byte;
            ++i;
            continue;
        }
        i += 2;
    }
    return out;
}

}  // namespace ZUQOR_NAMESPACE
