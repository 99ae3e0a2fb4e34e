// Fixed-width hexadecimal fields of sysfs names and slot path texts.
#ifndef ZUQOR_HOSTLIBS_ZUPCIBRD_HEXDIGITS_H
#define ZUQOR_HOSTLIBS_ZUPCIBRD_HEXDIGITS_H

namespace zupcibrd {

// The number that the `count` hexadecimal digits (either case) at `text` spell, or -1 when any
// of them is no such digit. Stops at the first bad character, so a short text is safe.
inline int hexValue(const char* text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        value = value << 4 | digit;
    }
    return value;
}

// Appends `value` as `count` upper- or lower-case hexadecimal digits to `text`, and returns the
// end: slot paths and function names are built for every bridge of many queries, where the
// formatted-output functions cost more than the rest of the query.
inline char* appendHex(char* text, unsigned value, int count, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int i = count - 1; i >= 0; --i) text[i] = digits[value & 0xF], value >>= 4;
    return text + count;
}

}  // namespace zupcibrd

#endif
