#include "tarReader.h"

#include "cDescriptionError.h"
#include "planContainment.h"
#include "tarFormat.h"
#include "visibleText.h"

#include <algorithm>
#include <optional>
#include <set>

namespace qorsim {
namespace {

std::string text(const std::string& header, tar::sField field) {
    const std::string raw = header.substr(field.offset, field.size);
    return raw.substr(0, raw.find('\0'));
}

// An octal field, blanks and NULs around the digits allowed; nullopt when it holds anything else
// (such as the base-256 form of sizes no capture reaches).
std::optional<std::uint64_t> number(const std::string& header, tar::sField field) {
    std::uint64_t value = 0;
    bool digits = false;
    bool ended = false;
    for (std::size_t i = field.offset; i < field.offset + field.size; ++i) {
        const char c = header[i];
        if (c >= '0' && c <= '7' && !ended) {
            if (value >> 60) return std::nullopt;
            value = value * 8 + static_cast<std::uint64_t>(c - '0');
            digits = true;
        } else if (c == ' ' || c == '\0') {
            ended = digits;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return value;
}

bool checksumHolds(const std::string& header) {
    const std::optional<std::uint64_t> stored = number(header, tar::kChecksum);
    if (!stored) return false;
    // Old writers summed signed chars.
    std::uint64_t unsignedSum = 0;
    std::int64_t signedSum = 0;
    for (std::size_t i = 0; i < tar::kBlock; ++i) {
        const bool inField =
            i >= tar::kChecksum.offset && i < tar::kChecksum.offset + tar::kChecksum.size;
        const char c = inField ? ' ' : header[i];
        unsignedSum += static_cast<unsigned char>(c);
        signedSum += static_cast<signed char>(c);
    }
    return *stored == unsignedSum || static_cast<std::int64_t>(*stored) == signedSum;
}

// The value of `key` among the pax records, nullopt when it has none; the last one counts.
std::optional<std::string> paxValue(const std::string& records, const std::string& key) {
    std::optional<std::string> value;
    for (std::size_t at = 0; at < records.size();) {
        const std::size_t space = records.find(' ', at);
        if (space == std::string::npos) break;
        std::size_t length = 0;
        for (std::size_t i = at; i < space; ++i) {
            if (records[i] < '0' || records[i] > '9' || length > records.size())
                throw cDescriptionError("", "a pax header does not check");
            length = length * 10 + static_cast<std::size_t>(records[i] - '0');
        }
        if (length <= space - at + 1 || at + length > records.size() ||
            records[at + length - 1] != '\n')
            throw cDescriptionError("", "a pax header does not check");
        const std::string record = records.substr(space + 1, at + length - space - 2);
        const std::size_t equals = record.find('=');
        if (equals != std::string::npos && record.compare(0, equals, key) == 0 &&
            equals == key.size())
            value = record.substr(equals + 1);
        at += length;
    }
    return value;
}

// A GNU long name or link target: its bytes, which a writer may end with NULs.
std::string longNameValue(std::string content) {
    while (!content.empty() && content.back() == '\0') content.pop_back();
    return content;
}

// Throws for a name that no file system stores as given: an empty one, or one with a NUL byte,
// where the file written would get only the bytes before it. `header` is the name of the ustar
// header, `name` and `link` what the pax or GNU long-name records made of them.
void checkStorable(const std::string& header, const std::string& name, const std::string& link) {
    if (name.empty() && !header.empty())
        throw cDescriptionError(visibleText(header),
                                "its pax or GNU long-name record gives it an empty name");
    if (name.find('\0') != std::string::npos)
        throw cDescriptionError(visibleText(name), "its name holds a NUL byte");
    if (link.find('\0') != std::string::npos)
        throw cDescriptionError(visibleText(name),
                                "its link target (" + visibleText(link) + ") holds a NUL byte");
}

// `name` relative to the sandbox, without "." components and the slash of a directory; throws
// for a name that could lead out of it.
std::string relativePath(const std::string& name) {
    if (name.empty()) throw cDescriptionError("", "an entry has no name");
    if (name.front() == '/') throw cDescriptionError(visibleText(name), "an absolute path");
    std::string path;
    for (std::size_t begin = 0; begin <= name.size();) {
        std::size_t end = name.find('/', begin);
        if (end == std::string::npos) end = name.size();
        const std::string component = name.substr(begin, end - begin);
        begin = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") throw cDescriptionError(visibleText(name), "a path with \"..\"");
        path += (path.empty() ? "" : "/") + component;
    }
    return path;
}

const char* refusedType(char type) {
    switch (type) {
    case '1': return "a hard link";
    case '3': return "a character device";
    case '4': return "a block device";
    case '6': return "a FIFO";
    default: return nullptr;
    }
}

}  // namespace

sSandboxPlan planOfTar(const std::string& tar) {
    sSandboxPlan plan;
    std::set<std::string> paths;
    std::optional<std::string> longName;
    std::optional<std::string> longLink;
    for (std::size_t at = 0;;) {
        if (at == tar.size()) break;  // some writers leave out the closing zero blocks
        if (tar.size() - at < tar::kBlock)
            throw cDescriptionError("", "the archive is cut short, or no tar archive");
        const std::string header = tar.substr(at, tar::kBlock);
        if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; })) break;
        if (!checksumHolds(header))
            throw cDescriptionError("", "a header at byte " + std::to_string(at) +
                                            " does not check: no tar archive, or a damaged one");
        const std::optional<std::uint64_t> size = number(header, tar::kSize);
        const std::size_t contentAt = at + tar::kBlock;
        if (!size || *size > tar.size() - contentAt)
            throw cDescriptionError("", "the archive is cut short, or no tar archive");
        const std::string content = tar.substr(contentAt, *size);
        at = contentAt + (*size + tar::kBlock - 1) / tar::kBlock * tar::kBlock;
        if (at > tar.size()) at = tar.size();

        const char type = header[tar::kTypeOffset];
        if (type == tar::kPaxHeader) {
            if (auto path = paxValue(content, "path")) longName = path;
            if (auto link = paxValue(content, "linkpath")) longLink = link;
            continue;
        }
        if (type == 'g') continue;  // global pax records name no entry
        if (type == 'L' || type == 'K') {
            (type == 'L' ? longName : longLink) = longNameValue(content);
            continue;
        }
        std::string headerName = text(header, tar::kName);
        if (text(header, tar::kMagic).rfind("ustar", 0) == 0 && !text(header, tar::kPrefix).empty())
            headerName = text(header, tar::kPrefix) + "/" + headerName;
        const std::string name = longName ? *longName : headerName;
        const std::string link = longLink ? *longLink : text(header, tar::kLinkName);
        longName.reset();
        longLink.reset();
        // From here on, what is checked is exactly what will be written.
        checkStorable(headerName, name, link);
        const std::string shown = visibleText(name);

        if (const char* refused = refusedType(type))
            throw cDescriptionError(shown, std::string(refused) + ", which a capture never holds");
        const bool isFile = type == tar::kRegular || type == '\0' || type == '7';
        if (!isFile && type != tar::kDirectory && type != tar::kSymlink)
            throw cDescriptionError(shown,
                                    "an entry of type '" + visibleText(std::string(1, type)) + "'");
        const std::string path = relativePath(name);
        if (path.empty()) {
            if (type == tar::kDirectory) continue;  // the sandbox itself
            throw cDescriptionError(shown, "no directory, yet it names the sandbox itself");
        }
        if (!paths.insert(path).second) throw cDescriptionError(shown, "given twice");
        if (type == tar::kDirectory)
            plan.directories.push_back(path);
        else if (isFile)
            plan.files.push_back({path, content});
        else
            plan.links.push_back({path, link});
    }
    checkContainment(plan);
    return plan;
}

}  // namespace qorsim
