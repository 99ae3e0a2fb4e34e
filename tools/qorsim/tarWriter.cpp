/*
 * Serializes a sandbox plan into an in-memory tar archive, block by block. Each entry becomes a
 * 512-byte header followed by its content padded to whole blocks, and an entry whose path or link
 * target exceeds the header's fields is preceded by a pax entry carrying the full text. The
 * closing blocks come last, when the finished string is moved out of the writer.
 */
#include "tarWriter.h"

#include "tarFormat.h"

#include <cstring>

namespace qorsim {
namespace {

// Text beyond the field is cut, and shorter text relies on the header being zeroed beforehand.
void putText(std::string& header, tar::sField field, const std::string& text) {
    std::memcpy(&header[field.offset], text.data(), std::min(text.size(), field.size));
}

// Octal digits filling the field but its last byte, which stays NUL.
void putNumber(std::string& header, tar::sField field, std::uint64_t value) {
    // Fills from the last digit backwards with leading zeros: 0755 in an 8-byte field becomes
    // "0000755" and a NUL.
    for (std::size_t i = field.size - 1; i-- > 0; value >>= 3)
        header[field.offset + i] = static_cast<char>('0' + (value & 7));
}

// One pax record: "LENGTH key=value\n", where LENGTH counts the whole record with its own digits.
std::string paxRecord(const std::string& key, const std::string& value) {
    const std::size_t rest = 1 + key.size() + 1 + value.size() + 1;
    // The length counts its own digits, so it is raised until it agrees with itself. For "path"
    // with 101 bytes, `rest` is 108 and the search goes from 109 to 111, which is 108 plus three
    // digits.
    std::size_t length = rest + 1;
    while (std::to_string(length).size() + rest != length) ++length;
    return std::to_string(length) + " " + key + "=" + value + "\n";
}

class cTarWriter {
public:
    // The octal field has no sign, so times before the epoch become 0.
    explicit cTarWriter(std::int64_t mtime) : mMtime(mtime < 0 ? 0 : mtime) {}

    void add(char type, const std::string& path, const std::string& content = "",
             const std::string& link = "") {
        std::string records;
        if (path.size() > tar::kName.size) records += paxRecord("path", path);
        if (link.size() > tar::kLinkName.size) records += paxRecord("linkpath", link);
        // The pax entry must come directly before the entry it describes, since its records apply
        // to the next one.
        if (!records.empty()) block(tar::kPaxHeader, "PaxHeaders/" + baseName(path), records, "");
        block(type, path, content, link);
    }

    // Moves the archive out, so it must be the last call on a writer.
    std::string finish() {
        mArchive.append(2 * tar::kBlock, '\0');
        return std::move(mArchive);
    }

private:
    static std::string baseName(const std::string& path) {
        // Starting at the second last character skips a directory's closing slash: "a/b/" gives
        // "b/", not an empty name.
        const std::size_t slash = path.find_last_of('/', path.size() - 2);
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    void block(char type, const std::string& path, const std::string& content,
               const std::string& link) {
        std::string header(tar::kBlock, '\0');
        putText(header, tar::kName, path);
        putNumber(header, tar::kMode,
                  type == tar::kDirectory ? 0755
                  : type == tar::kSymlink ? 0777
                                          : 0644);
        putNumber(header, tar::kUid, 0);
        putNumber(header, tar::kGid, 0);
        putNumber(header, tar::kSize, content.size());
        putNumber(header, tar::kMtime, static_cast<std::uint64_t>(mMtime));
        header[tar::kTypeOffset] = type;
        putText(header, tar::kLinkName, link);
        putText(header, tar::kMagic, std::string("ustar", 6));
        putText(header, tar::kVersion, "00");
        // The checksum is defined over a header whose checksum field holds blanks, so this must
        // come after all other fields are set.
        std::memset(&header[tar::kChecksum.offset], ' ', tar::kChecksum.size);
        unsigned sum = 0;
        for (const char c : header) sum += static_cast<unsigned char>(c);
        // Size 7 yields six digits; a NUL follows and the eighth byte keeps its blank. The largest
        // sum, 512 * 255, fits six octal digits.
        putNumber(header, {tar::kChecksum.offset, 7}, sum);
        header[tar::kChecksum.offset + 6] = '\0';
        mArchive += header;
        mArchive += content;
        // The outer remainder avoids a needless block: 513 bytes get 511 of padding, 512 bytes get
        // none.
        mArchive.append((tar::kBlock - content.size() % tar::kBlock) % tar::kBlock, '\0');
    }

    std::int64_t mMtime;
    std::string mArchive;
};

}  // namespace

std::string tarOf(const sSandboxPlan& plan, std::int64_t mtime) {
    cTarWriter writer(mtime);
    // The added slash counts towards the name limit, so a directory path of 100 bytes already
    // needs a pax header.
    for (const std::string& directory : plan.directories)
        writer.add(tar::kDirectory, directory + "/");
    for (const sPlannedFile& file : plan.files) writer.add(tar::kRegular, file.path, file.content);
    for (const sPlannedLink& link : plan.links)
        writer.add(tar::kSymlink, link.path, "", link.target);
    return writer.finish();
}

}  // namespace qorsim
