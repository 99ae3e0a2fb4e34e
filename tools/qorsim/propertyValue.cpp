/*
 * Encodes one JSON value as property bytes, choosing the form by the value's type; an unsupported
 * type or a number beyond 32 bits throws cDescriptionError.
 */
#include "propertyValue.h"

#include "cDescriptionError.h"

#include <cstdint>

namespace qorsim {

std::string encodeProperty(const tJson& value, const std::string& where) {
    if (value.is_string()) return value.get<std::string>() + std::string(1, '\0');
    if (isHexForm(value)) return readHexBytes(value, where);
    if (value.is_number_float())
        throw cDescriptionError(where, value.dump() + " is not a whole number");
    if (!value.is_number_integer())
        throw cDescriptionError(where, "must be a number, a text or {\"hex\": \"...\"}");

    std::uint32_t bits = 0;
    // The two branches together accept -2147483648 to 4294967295, so -1 and 4294967295 give the
    // same four bytes.
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number > UINT32_MAX)
            throw cDescriptionError(where, value.dump() + " does not fit 32 bits");
        bits = static_cast<std::uint32_t>(number);
    } else {
        const std::int64_t number = value.get<std::int64_t>();
        if (number < INT32_MIN)
            throw cDescriptionError(where, value.dump() + " does not fit 32 bits");
        bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(number));
    }
    std::string bytes;
    // Lowest byte first: 26 gives 1a 00 00 00, and -2 gives fe ff ff ff.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(bits >> shift));
    return bytes;
}

}  // namespace qorsim
