/*
 * Carries errors between the fixed-size record and a Status, whose description holds file, line
 * and component as named members. Texts are cut to the record's fields on the way in and appended
 * on the way out once setCode accepts the code. recordForAdapter and mergeFromAdapter enclose one
 * routine call, so the routine sees an error that was already there.
 */
#include "error/tStatusConversion.h"

#include "error/zuerrDescriptionReader.h"
#include "error/zuerrDescriptionWriter.h"
#include "error/zuerrException.h"

#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace zuerr {
namespace {

constexpr std::uint32_t kReservedRoom = 256;

// Length of the escape or plain byte at raw[i].
std::size_t unitLength(const char* raw, std::size_t i, std::size_t length) {
    if (raw[i] != '\\' || i + 1 >= length) return 1;
    return raw[i + 1] == 'u' ? 6 : 2;
}

// Decodes the string member `name` of `description` into `out`, keeping at most `maxLength` raw
// bytes from its beginning or, with `keepTail`, from its end, without cutting an escape in two.
void readTextMember(const char* description, const char* name, std::size_t maxLength, bool keepTail,
                    char* out) {
    out[0] = '\0';
    const char* value = description ? findMember(description, name) : nullptr;
    std::size_t length = 0;
    const char* raw = value ? readStringValue(value, nullptr, &length) : nullptr;
    if (raw == nullptr) return;
    std::size_t begin = 0;
    std::size_t end = length;
    // Drops whole units from the front until the rest fits: for the raw text a\ncd (5 bytes) and a
    // limit of 3, begin goes 0, 1, 3 and leaves cd.
    if (keepTail) {
        while (begin < length && length - begin > maxLength) {
            begin += unitLength(raw, begin, length);
        }
    } else {
        for (end = 0; end < length && end + unitLength(raw, end, length) <= maxLength;) {
            end += unitLength(raw, end, length);
        }
    }
    if (begin > length) begin = length;
    if (end > length) end = length;
    // Decoding never lengthens the text, so maxLength + 1 bytes are enough for out.
    decodeString(raw + begin, end - begin, out);
}

}  // namespace

void throwIfError(const nZUPEMO000::tStatus& record) {
    if (!record.isError()) return;
    Exception exception;
    Status& status = exception.status();
    if (status.setCode(static_cast<std::int32_t>(record.code)) && record.isFullSize()) {
        // Members that do not fit into the reserved room are left out.
        if (record.file[0] != '\0') {
            char* position = status.reserveDescription(kReservedRoom);
            // The returned position is where the line goes, as both members share one reservation.
            position = appendMember(position, "file", record.file);
            appendUnsignedMember(position, "line", static_cast<std::uint64_t>(record.line));
        }
        if (record.component[0] != '\0') {
            appendMember(status.reserveDescription(kReservedRoom), "component", record.component);
        }
    }
    throw exception;
}

nZUPEMO000::tStatus recordForAdapter(const Status& status) {
    nZUPEMO000::tStatus record;
    if (status.code == 0) return record;
    char component[nZUPEMO000::tStatus::kComponentLength + 1];
    char file[nZUPEMO000::tStatus::kFileLength + 1];
    readTextMember(status.description, "component", nZUPEMO000::tStatus::kComponentLength, false,
                   component);
    readTextMember(status.description, "file", nZUPEMO000::tStatus::kFileLength, true, file);
    const char* line = status.description ? findMember(status.description, "line") : nullptr;
    // The file has at most 100 characters by now, so record() does not shorten it again.
    record.record(status.code, component, file, line ? readIntValue(line, 0) : 0);
    return record;
}

void mergeFromAdapter(Status& status, const nZUPEMO000::tStatus& record) {
    // After a routine that added nothing, the record still has the status's own code; setCode
    // decides whether anything is appended.
    if (record.code == 0 || !status.setCode(static_cast<std::int32_t>(record.code))) return;
    appendMember(status.reserveDescription(kReservedRoom), "file", record.file);
    appendIntMember(status.reserveDescription(kReservedRoom), "line", record.line);
    appendMember(status.reserveDescription(kReservedRoom), "component", record.component);
}

}  // namespace zuerr
}  // namespace ZUQOR_NAMESPACE
