/*
 * Replaces what is not UTF-8 in a byte string: validUtf8() walks the bytes and copies each
 * sequence that utf8SequenceLength() accepts, judged by its lead byte and the range this allows
 * for the second.
 */
#include "utf8Text.h"

namespace qorls {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

std::size_t utf8SequenceLength(const std::string& bytes, std::size_t at) {
    const auto byte = [&bytes](std::size_t index) {
        return static_cast<unsigned char>(bytes[index]);
    };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        // ED A0 80 would be U+D800, a surrogate, so after ED the second byte ends at 9F.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise run past the end on a truncated
    // sequence.
    if (at + length > bytes.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t next = 2; next < length; ++next)
        if ((byte(at + next) & 0xC0u) != 0x80u) return 0;
    return length;
}

std::string validUtf8(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes, at);
        if (length == 0) {
            text += kReplacement;
            // Skips one byte only, so that the next is judged afresh: E2 82 41 gives two
            // replacements, then "A".
            ++at;
        } else {
            text.append(bytes, at, length);
            at += length;
        }
    }
    return text;
}

}  // namespace qorls
