// Sysfs PCI trees into our bridge library. The bytes become sys/bus/pci/devices below a temporary
// directory: function directories with good, broken, missing, over-long and misplaced files, names
// that are no addresses, links, clashing bus numbers and bridges that would loop. A session on the
// tree must answer all 18 calls as the library promises (handles, codes, the size protocol, no
// write outside a buffer) and must report what the files say.
#include "pciBrdWrapper/zuPciBrd.h"
#include "pciSysfsReader.h"
#include "scratchDirectory.h"

#include <zuqor/qorStatus.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Turns one input into a small sysfs tree plus a model of what that tree says, then compares a
// library session with the model. The bytes are consumed strictly in order by cBytes; writeTree
// creates the files and fills sTree, observe gathers the session's answers into an sView, and the
// check functions hold that view against its own rules, the model and further calls. Paths are
// relative, so a cInsideRoot has to be alive while the tree is written, read or removed. A
// condition that does not hold aborts the process, which is how a finding reaches the fuzzing
// engine.
void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "sysfsFuzz: %s\n", what);
    std::abort();
}

// Expected wherever the library stores "no bridge"; here it also presets session variables and
// serves as a handle and a session number that must be refused.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// The order matters: observeBridge stores the values at the same positions, and the checks rely on
// attributes[0] being the secondary bus, [1] the link width and [2] the link generation.
constexpr std::uint32_t kAttributes[] = {kZuPciBrdAttrSecondaryBus, kZuPciBrdAttrLinkWidth,
                                         kZuPciBrdAttrLinkGeneration};

// Bounds the entries writeTree makes and with them the handles observe accepts. It also keeps
// chains of links between entries shorter than the 40 links Linux follows in one lookup; a larger
// value could make a link fail that the model says opens.
constexpr unsigned kMaxEntries = 20;
// Text lines shorter than this must be read exactly; a longer one may also read as no value.
constexpr std::size_t kExactLine = 63;

// The input, taken a piece at a time; past its end every byte is 0.
class cBytes {
public:
    // Keeps only the pointer, so the input has to outlive the object.
    cBytes(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    std::uint8_t byte() { return mAt < mSize ? mData[mAt++] : 0; }
    std::uint16_t word() {
        // The low byte is read in a statement of its own because the operands of | may be
        // evaluated in either order. The bytes 34 12 give 0x1234 with any compiler.
        const std::uint8_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    std::uint32_t quad() {
        const std::uint16_t low = word();
        // The high half is widened before the shift; as a promoted int, a half of 0x8000 or more
        // would overflow when shifted by 16.
        return low | static_cast<std::uint32_t>(word()) << 16;
    }
    // A length byte, then up to that many bytes (at most `longest`).
    std::string text(std::size_t longest) {
        // The remainder keeps the length in range: with `longest` 24, a length byte of 30 gives 30
        // % 25 = 5. The loop also stops at the end of the input, so the text is then shorter
        // instead of being padded with zeros.
        const std::size_t length = byte() % (longest + 1);
        std::string out;
        for (std::size_t i = 0; i < length && mAt < mSize; ++i) out += static_cast<char>(byte());
        return out;
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    // Only moves forward. The sequence of reads is in effect the format of the corpus: an added,
    // removed or reordered read changes the meaning of the bytes after it in stored inputs.
    std::size_t mAt = 0;
};

// Bus numbers mostly from a few small values, so that buses and secondary buses collide and loop.
std::uint8_t biasedBus(std::uint8_t byte) {
    // 0x0B becomes bus 3, while 0xC5 stays 0xC5. The results are therefore 0 to 7 and 0xC0 to
    // 0xFF.
    return byte < 0xC0 ? static_cast<std::uint8_t>(byte % 8) : byte;
}

// Identifiers mostly from a few values, so that several bridges share them.
std::uint16_t biasedId(cBytes& in) {
    // Consumes one byte for the values 0, 1 and 2, but three when the first is 0xC0 or more, the
    // last two then forming the identifier.
    const std::uint8_t byte = in.byte();
    return byte < 0xC0 ? static_cast<std::uint16_t>(byte % 3) : in.word();
}

std::string formatted(const char* format, unsigned long value) {
    // Large enough for a 64-bit number in decimal, which has at most 20 digits. `format` must
    // contain exactly one conversion, and that for an unsigned long.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// ---------------------------------------------------------------------------------------------
// The temporary root: one per process, removed at exit; each input runs inside it.

const char* root() { return scratchDirectory("sysfsFuzz.").c_str(); }

// The library reads sys/ below the working directory. The caller's directory comes back after
// each input, so that relative paths of the fuzzing engine (corpus, artifacts) keep their meaning.
class cInsideRoot {
public:
    // The previous directory is held as a descriptor, so the way back needs no path name. The
    // initializer runs before the chdir in the body; the other way round it would open the root
    // itself.
    cInsideRoot() : mPrevious(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        check(mPrevious >= 0 && chdir(root()) == 0, "cannot enter the temporary root");
    }
    ~cInsideRoot() {
        // Has to happen before the fchdir, since "sys" is relative to the root. The tree may be
        // gone already: a full run removes it before the second session, and one form of tree
        // creates nothing.
        zuqorTest::cTemporaryDirectory::removeTree("sys");
        // ENOENT is demanded, not just a failing access, because another error would not show that
        // the tree is gone. Leftovers would mix with the files of the next input and part the
        // library's answers from the model.
        check(access("sys", F_OK) != 0 && errno == ENOENT, "the tree of an input stays behind");
        check(fchdir(mPrevious) == 0, "cannot leave the temporary root");
        close(mPrevious);
    }
    // A copy would remove the tree and close the descriptor a second time.
    cInsideRoot(const cInsideRoot&) = delete;
    cInsideRoot& operator=(const cInsideRoot&) = delete;

private:
    int mPrevious;
};

void writeFile(const std::string& path, const std::string& content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "cannot create a file");
    // The size is passed explicitly, so NUL bytes in the content reach the file; empty content
    // writes 0 bytes and passes.
    check(write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()),
          "cannot write a file");
    close(fd);
}

void makeDirectory(const std::string& path) {
    check(mkdir(path.c_str(), 0755) == 0 || errno == EEXIST, "cannot make a directory");
}

void makeLink(const std::string& target, const std::string& path) {
    // The target need not exist, which lets callers make dangling and self-referring links. A
    // relative target is resolved from the directory that holds the link, not from the working
    // directory.
    check(symlink(target.c_str(), path.c_str()) == 0, "cannot make a link");
}

// ---------------------------------------------------------------------------------------------
// What the files say, read by rules of their own: the model the library's answers must match.

int digitValue(char c, int base) {
    // 99 lies above both bases in use, so the one comparison below rejects non-digits and digits
    // too large for the base alike: 'a' is 10 in base 16 and -1 in base 10.
    const int value = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : 99;
    return value < base ? value : -1;
}

// A number that is the whole line: hexadecimal with an optional "0x", or decimal digits.
bool strictNumber(const std::string& line, int base, std::uint64_t limit, std::uint64_t& value) {
    // An empty line is no number. A bare "0x" is none either: it is too short for the prefix to be
    // skipped, so its 'x' fails as a digit. Leading zeros are accepted in any number. `value` may
    // have been changed even when the result is false.
    std::size_t at = 0;
    if (base == 16 && line.size() > 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X'))
        at = 2;
    if (at == line.size()) return false;
    value = 0;
    for (; at < line.size(); ++at) {
        const int digit = digitValue(line[at], base);
        if (digit < 0) return false;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Testing after each digit also rules out overflow: before the next multiplication the
        // value is at most `limit`, which callers keep within 32 bits, so the product fits in 64
        // bits however long the line is.
        if (value > limit) return false;
    }
    return true;
}

// The PCIe generation of a speed text: digits, optionally "." and digits, then " GT/s", naming
// exactly 2.5, 5, 8, 16, 32 or 64; anything else is 0.
std::uint32_t generationModel(const std::string& text) {
    // Splits the text into whole and fractional digits and compares them as strings, so no
    // rounding is involved. "5.0 GT/s PCIe" gives whole "5" and fraction "0", which the trimming
    // below empties, and so matches generation 2. Text after " GT/s" is not looked at.
    std::size_t at = 0;
    std::string whole, fraction;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        whole += text[at++];
    if (whole.empty()) return 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            fraction += text[at++];
        if (fraction.empty()) return 0;
    }
    if (text.compare(at, 5, " GT/s") != 0) return 0;
    // For digits that are all zeros find_first_not_of gives npos, which min turns into the full
    // length, so nothing is left. In the next line npos + 1 wraps to 0 and empties the fraction in
    // the same way. "02" and "50" thus become "2" and "5", generation 1.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    const struct {
        const char* whole;
        const char* fraction;
        std::uint32_t generation;
    } speeds[] = {{"2", "5", 1}, {"5", "", 2},  {"8", "", 3},
                  {"16", "", 4}, {"32", "", 5}, {"64", "", 6}};
    for (const auto& speed : speeds)
        if (whole == speed.whole && fraction == speed.fraction) return speed.generation;
    return 0;
}

// The first line of a text file as a reader sees it (ended by a line end or a NUL), or absent.
struct sLine {
    // False for a file that was not made and for a directory in its place, as neither gives a
    // line. An empty file is present, with an empty text.
    bool present = false;
    std::string text;
};

// The values a field may read as.
using tChoices = std::vector<std::uint32_t>;

bool allows(const tChoices& choices, std::uint32_t value) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// A line that is no proper number leaves only the fallback. From kExactLine characters on, a
// reader with a limited buffer may give up on the line, so both the value and the fallback are
// right answers; below that only the value is.
tChoices numberChoices(const sLine& line, int base, std::uint64_t limit, std::uint32_t fallback) {
    std::uint64_t value = 0;
    if (!line.present || !strictNumber(line.text, base, limit, value)) return {fallback};
    if (line.text.size() < kExactLine) return {static_cast<std::uint32_t>(value)};
    return {static_cast<std::uint32_t>(value), fallback};
}

// Same rule as for numbers, with 0 standing both for an absent file and for an unknown speed.
tChoices generationChoices(const sLine& line) {
    if (!line.present) return {0};
    const std::uint32_t generation = generationModel(line.text);
    if (line.text.size() < kExactLine) return {generation};
    return {generation, 0};
}

// What the library must report of one function directory.
struct sFunction {
    bool bridge = false;        // a bridge by its config space and with a secondary bus
    bool mayBeMissing = false;  // only an over-long secondary bus line gives its secondary bus
    // These hold one or two acceptable values each once `bridge` is set, and stay empty otherwise.
    tChoices secondaryBus, vendorId, deviceId, subsystemVendorId, subsystemId, linkWidth,
        linkGeneration;
};

// ---------------------------------------------------------------------------------------------
// Writing the tree.

// Writes the text file `name` in one of the forms the bytes choose, `valid` being its proper
// content without the line end; returns its first line.
sLine writeText(cBytes& in, const std::string& dir, const char* name, const std::string& valid) {
    const std::string path = dir + "/" + name;
    std::string content;
    // Four of the ten forms (1 to 4) are the proper content with its line end, so that most fields
    // are usable and a tree often holds real bridges. Callers have already consumed the bytes for
    // `valid`, even if the file is then left out.
    switch (in.byte() % 10) {
    case 0: return {};
    case 5: content = valid; break;
    case 6: break;
    case 7: {
        // Leading zeros keep the value; a reader that takes a prefix reads another one.
        const std::size_t at = valid.compare(0, 2, "0x") == 0 ? 2 : 0;
        // "0x8086" becomes "0x", then 63 to 190 zeros, then "8086". With at least kExactLine
        // zeros, such a line falls under the rule that it may also read as no value.
        content = valid.substr(0, at) + std::string(kExactLine + in.byte() % 128, '0') +
                  valid.substr(at) + "\n";
        break;
    }
    case 8: content = in.text(24); break;
    case 9: makeDirectory(path); return {};
    default: content = valid + "\n"; break;
    }
    writeFile(path, content);
    // The length 2 is needed, as without it the string of delimiters would end before its NUL.
    // When neither delimiter occurs, find_first_of gives npos and substr returns the whole
    // content.
    return {true, content.substr(0, content.find_first_of(std::string("\n\0", 2)))};
}

// Writes config (missing, a directory, or 0 to 300 bytes); returns the bytes a reader of its
// first 64 bytes gets, or nothing.
std::vector<std::uint8_t> writeConfig(cBytes& in, const std::string& dir, bool& readable) {
    const std::string path = dir + "/config";
    const std::uint8_t mode = in.byte() % 8;
    readable = false;
    if (mode == 0) return {};
    if (mode == 1) {
        makeDirectory(path);
        return {};
    }
    // Odd modes give the usual sizes, 64 or 256 bytes; even ones give 0 to 300, so that the file
    // may end in front of any field the model reads.
    const std::size_t length = mode & 1 ? (in.byte() & 1 ? 64 : 256) : in.word() % 301;
    std::vector<std::uint8_t> bytes(length, 0);
    // Writes beyond the end are dropped, so the calls below need no length test and consume the
    // same input for a short file as for a long one.
    const auto put = [&](std::size_t offset, std::uint8_t value) {
        if (offset < length) bytes[offset] = value;
    };
    for (std::size_t offset = 0; offset < 4; ++offset) put(offset, in.byte());
    const std::uint8_t header = in.byte();
    const std::uint8_t headerTypes[] = {0x00, 0x01, 0x81, header};
    // A remainder of 0, 1 or 2 picks an ordinary device, a bridge, or a bridge with the
    // multi-function bit; 3 uses the byte itself. So 0x02 stores 0x81 and 0x0B stores 0x0B.
    put(0x0E, headerTypes[header % 4]);
    // In a bridge header these are the primary, secondary and subordinate bus numbers; the model
    // uses only the one at 0x19.
    for (std::size_t offset = 0x18; offset <= 0x1A; ++offset) put(offset, biasedBus(in.byte()));
    for (int pokes = in.byte() % 4; pokes > 0; --pokes) {
        const std::uint8_t offset = in.byte();
        // An empty file must not reach the remainder, which would divide by zero; offset 0 is then
        // dropped by put. A poke can hit the header type or a bus number, which is why the model
        // is built from the finished bytes and not from the values chosen above.
        put(length ? offset % length : 0, in.byte());
    }
    writeFile(path, std::string(bytes.begin(), bytes.end()));
    readable = true;
    bytes.resize(std::min<std::size_t>(length, 64));
    return bytes;
}

// The forms with and without " PCIe", and with "5" or "5.0", have to give the same generation;
// "Unknown" has to give 0.
const char* const kSpeeds[] = {"2.5 GT/s PCIe",  "5.0 GT/s PCIe",  "8.0 GT/s PCIe",
                               "16.0 GT/s PCIe", "32.0 GT/s PCIe", "64.0 GT/s PCIe",
                               "2.5 GT/s",       "5 GT/s",         "Unknown"};

// Fills a function directory and says what the library must make of it.
sFunction writeFunction(cBytes& in, const std::string& dir) {
    // Writes the files first, in a fixed order of reads, and only then decides what they amount
    // to. The model works from the returned config bytes and first lines, so damaged content is
    // judged as it stands on disk.
    bool readable = false;
    const std::vector<std::uint8_t> config = writeConfig(in, dir, readable);
    const auto configByte = [&](std::size_t offset) -> std::uint32_t {
        return offset < config.size() ? config[offset] : 0;
    };

    const auto id = [&](const char* name) {
        return writeText(in, dir, name, formatted("0x%04lx", biasedId(in)));
    };
    const sLine vendor = id("vendor");
    const sLine device = id("device");
    const sLine subsystemVendor = id("subsystem_vendor");
    const sLine subsystem = id("subsystem_device");
    // The returned line is dropped on purpose: the model decides from config alone whether this is
    // a bridge, so the class file must make no difference to the library's answer.
    writeText(in, dir, "class", formatted("0x%06lx", 0x060400u + in.byte() % 2));
    // Bytes from 0xF8 on give 256 to 7256 in steps of 1000, for example 1256 for 0xF9. Such a
    // number fails the limit of 0xFF, so the secondary bus has to come from config instead.
    const std::uint8_t secondaryByte = in.byte();
    // Now and then a number beyond any bus.
    const unsigned long secondary =
        secondaryByte < 0xF8 ? biasedBus(secondaryByte) : 256u + (secondaryByte - 0xF8u) * 1000u;
    const sLine secondaryLine =
        writeText(in, dir, "secondary_bus_number", formatted("%lu", secondary));
    const std::uint8_t widthByte = in.byte();
    const unsigned long widths[] = {0, 1, 2, 4, 8, 16, 32};
    // From 0xE0 on the width is any 32-bit number, and for odd bytes 2^32 is added. That exceeds
    // the limit used below, so the library must report 0 rather than the low 32 bits.
    const unsigned long width =
        widthByte < 0xE0 ? widths[widthByte % 7] : in.quad() + 0x100000000ul * (widthByte & 1);
    const sLine widthLine = writeText(in, dir, "current_link_width", formatted("%lu", width));
    const sLine speedLine = writeText(in, dir, "current_link_speed",
                                      kSpeeds[in.byte() % (sizeof kSpeeds / sizeof kSpeeds[0])]);

    sFunction function;
    // Header type 1 marks a bridge, and the mask removes the multi-function bit, so 0x81 counts as
    // well. A config file too short to contain offset 0x0E cannot show a bridge, whatever the
    // other files say.
    if (!readable || config.size() <= 0x0E || (config[0x0E] & 0x7F) != 1) return function;
    const bool configSecondary = config.size() > 0x19;
    std::uint64_t value = 0;
    const bool secondaryValid =
        secondaryLine.present && strictNumber(secondaryLine.text, 10, 0xFF, value);
    // A valid file wins over config. If its line is over-long, the library may also fall back to
    // config[0x19], or find no bridge when config ends before that byte. Without a valid line
    // config decides alone, and without either there is no bridge. A config of 20 bytes with the
    // line "7" gives bus 7; the same config without the file gives no bridge.
    if (secondaryValid) {
        function.secondaryBus.push_back(static_cast<std::uint32_t>(value));
        if (secondaryLine.text.size() >= kExactLine) {
            if (configSecondary)
                function.secondaryBus.push_back(config[0x19]);
            else
                function.mayBeMissing = true;
        }
    } else if (configSecondary) {
        function.secondaryBus.push_back(config[0x19]);
    } else {
        return function;
    }
    function.bridge = true;
    // Config space is little-endian: the bytes 86 80 give 0x8086. Vendor and device fall back to
    // config, while the subsystem identifiers fall back to 0.
    function.vendorId = numberChoices(vendor, 16, 0xFFFF, configByte(0) | configByte(1) << 8);
    function.deviceId = numberChoices(device, 16, 0xFFFF, configByte(2) | configByte(3) << 8);
    function.subsystemVendorId = numberChoices(subsystemVendor, 16, 0xFFFF, 0);
    function.subsystemId = numberChoices(subsystem, 16, 0xFFFF, 0);
    function.linkWidth = numberChoices(widthLine, 10, 0xFFFFFFFFu, 0);
    function.linkGeneration = generationChoices(speedLine);
    return function;
}

// The address of a function directory name as the kernel writes it, "0000:bb:dd.f" in lower
// case; false for anything else.
bool addressOfName(const std::string& name, std::uint32_t& key) {
    // "0000:03:1f.2" gives the key 0x031F02. The length and the separators are tested first, so
    // the fixed positions read below exist. `key` is written only on success.
    if (name.size() != 12 || name.compare(0, 5, "0000:") != 0 || name[7] != ':' || name[10] != '.')
        return false;
    unsigned value[3] = {};
    const std::size_t fields[3][2] = {{5, 2}, {8, 2}, {11, 1}};
    for (int f = 0; f < 3; ++f)
        for (std::size_t i = 0; i < fields[f][1]; ++i) {
            const char c = name[fields[f][0] + i];
            // digitValue would take upper case, but a name in that form is no address here.
            // "0000:03:1F.2" is therefore refused, whereas a name without letters is the same in
            // both cases.
            const int digit = c >= 'A' && c <= 'F' ? -1 : digitValue(c, 16);
            if (digit < 0) return false;
            value[f] = value[f] << 4 | static_cast<unsigned>(digit);
        }
    // Two hexadecimal digits reach 255 and one reaches 15, but a device has five bits and a
    // function three.
    if (value[1] > 31 || value[2] > 7) return false;
    key = value[0] << 16 | value[1] << 8 | value[2];
    return true;
}

// A directory entry name: mostly a proper address, sometimes in upper case, with one character
// changed, or any text.
std::string entryName(cBytes& in) {
    // Modes 0 to 4 keep the proper address. The bytes for bus, device and function are read in all
    // modes, so the mode alone does not shift them.
    const std::uint8_t mode = in.byte() % 8;
    const std::uint8_t bus = biasedBus(in.byte());
    const std::uint8_t device = in.byte() % 32;
    const std::uint8_t function = in.byte() % 8;
    char name[16];
    std::snprintf(name, sizeof name, "0000:%02x:%02x.%x", bus, device, function);
    std::string text = name;
    if (mode == 5) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (mode == 6) {
        const std::size_t at = in.byte() % text.size();
        // The new character may be '/' or NUL, so the result has to pass usableName before it
        // becomes part of a path.
        text[at] = static_cast<char>(in.byte());
    } else if (mode == 7) {
        text = in.text(14);
    }
    return text;
}

// A '/' would put the entry into another directory, a NUL would cut the path short when it is
// passed as a C string, and "." and ".." exist already.
bool usableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// What the library must find in the tree.
struct sTree {
    // Also 0 where the devices directory does not exist: that is a machine without PCI, not a
    // failure.
    std::int32_t openResult = 0;
    // Ordinary devices count too, since a bus without any bridge on it can still be a root bus.
    // The ascending order of the set is what checkAgainstFiles compares the root buses with.
    std::set<std::uint8_t> functionBuses;  // buses of the entries that are function directories
    std::map<std::uint32_t, sFunction> bridges;  // by bus << 16 | device << 8 | function
};

// Kept for each entry made, because later links may refer to it and copy its outcome; `function`
// means something only when `opens` is true.
struct sEntry {
    std::string name;
    bool opens;  // a directory, or a link that leads to one
    sFunction function;
};

sTree writeTree(cBytes& in) {
    sTree tree;
    std::string devices = "sys/bus/pci/devices";
    // Ten of the sixteen values lead to the ordinary tree. An exhausted input reads 0 here and so
    // describes a machine without PCI.
    switch (in.byte() % 16) {
    case 0: return tree;  // a machine without PCI bus
    case 1:
        makeDirectory("sys");
        makeDirectory("sys/bus");
        makeDirectory("sys/bus/pci");
        writeFile(devices, "");
        tree.openResult = kZuPciBrdErrTreeUnreadable;
        return tree;
    case 2:
        makeDirectory("sys");
        makeDirectory("sys/bus");
        writeFile("sys/bus/pci", "");
        tree.openResult = kZuPciBrdErrTreeUnreadable;
        return tree;
    case 3:
        makeDirectory("sys");
        makeDirectory("sys/bus");
        makeDirectory("sys/bus/pci");
        makeDirectory("sys/pcidevices");
        makeLink("../../pcidevices", devices);
        // Entries are created in the real directory, while the library gets to them through the
        // link and must see no difference.
        devices = "sys/pcidevices";
        break;
    case 4:
        makeDirectory("sys");
        makeDirectory("sys/bus");
        makeDirectory("sys/bus/pci");
        // The link leads to sys/gone, which is not created. A devices path that leads nowhere has
        // to count like an absent one, so the session opens and is empty.
        makeLink("../../gone", devices);
        return tree;
    case 15:
        makeDirectory("sys");
        makeDirectory("sys/bus");
        makeDirectory("sys/bus/pci");
        // Relative to its own directory this link names itself, so resolving it fails with a loop
        // error rather than "no such file", and the open must report that.
        makeLink("devices", devices);
        tree.openResult = kZuPciBrdErrTreeUnreadable;
        return tree;
    default:
        makeDirectory("sys");
        makeDirectory("sys/bus");
        makeDirectory("sys/bus/pci");
        makeDirectory(devices);
        break;
    }
    makeDirectory("sys/devices");
    makeDirectory("sys/devices/pci0000:00");

    std::vector<sEntry> entries;
    const unsigned count = in.byte() % (kMaxEntries + 1);
    for (unsigned i = 0; i < count; ++i) {
        sEntry entry{entryName(in), false, {}};
        const std::uint8_t kind = in.byte() % 8;
        // A name already used is skipped, as writing into the same directory again would leave the
        // model of the first entry wrong. The name and kind bytes are spent either way.
        const bool taken = std::any_of(entries.begin(), entries.end(),
                                       [&](const sEntry& e) { return e.name == entry.name; });
        if (!usableName(entry.name) || taken) continue;
        const std::string path = devices + "/" + entry.name;
        if (kind <= 3) {
            makeDirectory(path);
            entry.function = writeFunction(in, path);
            entry.opens = true;
        } else if (kind == 4) {
            // As the kernel lays it out: a link into the device hierarchy.
            const std::string target = "sys/devices/pci0000:00/f" + std::to_string(i);
            makeDirectory(target);
            entry.function = writeFunction(in, target);
            entry.opens = true;
            // The absolute target works wherever `devices` lies, here or at sys/pcidevices. The
            // name "f" plus the index is no address, so only the name of the link can supply one.
            makeLink(std::string(root()) + "/" + target, path);
        } else if (kind == 5 && !entries.empty()) {
            // Gives one function directory a second name. If both names are addresses, the library
            // sees two bridges with the same identifiers and the same secondary bus, of which only
            // one can be the parent of that bus. A link to an entry that does not open does not
            // open either.
            const sEntry& other = entries[in.byte() % entries.size()];
            makeLink(other.name, path);
            entry.opens = other.opens;
            entry.function = other.function;
        } else if (kind == 6 || kind == 5) {
            // Also taken by kind 5 while there is no earlier entry to link to.
            makeLink(in.byte() & 1 ? entry.name : "gone", path);
        } else {
            writeFile(path, "0x0604\n");
        }
        entries.push_back(entry);
    }

    // Names are judged only after all entries exist, apart from how the entries were made. A
    // lower-case address has just one spelling and names are unique, so no two entries share a key
    // and no bridge is overwritten.
    for (const sEntry& entry : entries) {
        std::uint32_t key = 0;
        if (!entry.opens || !addressOfName(entry.name, key)) continue;
        // Inserted before the bridge test, so the bus of a plain device, or of a bridge that may
        // go unreported, is still known.
        tree.functionBuses.insert(static_cast<std::uint8_t>(key >> 16));
        if (entry.function.bridge) tree.bridges[key] = entry.function;
    }
    return tree;
}

// ---------------------------------------------------------------------------------------------
// Asking the library.

// The `count` bytes at `at` all hold `byte`.
bool allBytes(const void* at, std::size_t count, unsigned char byte) {
    const unsigned char* bytes = static_cast<const unsigned char*>(at);
    // Comparing the range with itself moved by one byte shows that neighbours are equal, so
    // together with the first byte the whole range is. The count of 0 is handled first, as there
    // is no first byte to read.
    return count == 0 || (bytes[0] == byte && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

// `size` items between guard areas, all starting as a fill pattern.
template <class tItem>
class cGuarded {
public:
    // `size` may be 0: data() then still gives a non-null pointer, directly in front of the rear
    // guard, which is how fetchList offers a buffer without room. The items are filled as raw
    // bytes, so tItem has to be a plain type such as an integer.
    explicit cGuarded(std::size_t size) : mSize(size), mItems(size + 2 * kGuard) {
        std::memset(mItems.data(), kGuardByte, mItems.size() * sizeof(tItem));
        std::memset(data(), kFillByte, size * sizeof(tItem));
    }
    tItem* data() { return mItems.data() + kGuard; }
    const tItem* begin() const { return mItems.data() + kGuard; }
    // The guards and the items from `first` on are as they were made.
    bool untouchedFrom(std::size_t first) const {
        // `first` is the number of items the call was allowed to write: 0 demands that nothing was
        // written, and the full size leaves only the guards to test. Guards and items have
        // different patterns, so a guard copied into an item, or the reverse, shows as well.
        return first <= mSize && allBytes(mItems.data(), kGuard * sizeof(tItem), kGuardByte) &&
               allBytes(begin() + mSize, kGuard * sizeof(tItem), kGuardByte) &&
               allBytes(begin() + first, (mSize - first) * sizeof(tItem), kFillByte);
    }

private:
    static constexpr std::size_t kGuard = 8;
    static constexpr unsigned char kGuardByte = 0xA5;
    static constexpr unsigned char kFillByte = 0x5A;
    std::size_t mSize;
    std::vector<tItem> mItems;
};

// Asks a list query through the size protocol in every way a caller may, checks each answer and
// returns the items.
template <class tItem, class tQuery>
std::vector<tItem> fetchList(tQuery query) {
    // The form with two parameters is declared only below. It is found when the template is
    // instantiated, because the lambdas passed as `query` belong to this namespace; a plain
    // function pointer would not bring that lookup about.
    return fetchList<tItem>(query, true);
}

// The same, or when not `thorough` only asking for the count and fetching into an exact buffer.
template <class tItem, class tQuery>
std::vector<tItem> fetchList(tQuery query, bool thorough) {
    if (!thorough) {
        std::uint32_t count = 0;
        const std::int32_t first = query(nullptr, &count);
        if (first == 0 && count == 0) return {};
        // The upper limit stops a wild count from becoming a huge allocation; lists of at most
        // kMaxEntries bridges, 256 buses or one slot path stay well below it.
        check(first == kZuPciBrdErrBufferTooSmall && count > 0 && count <= 1024,
              "a null buffer gets kZuPciBrdErrBufferTooSmall and the count");
        cGuarded<tItem> exact(count);
        const std::uint32_t required = count;
        check(query(exact.data(), &count) == 0 && count == required && exact.untouchedFrom(count),
              "an exact buffer gets the items");
        return std::vector<tItem>(exact.begin(), exact.begin() + count);
    }
    cGuarded<tItem> some(2);
    check(query(some.data(), nullptr) == kZuPciBrdErrNullArgument && some.untouchedFrom(0),
          "a null count is refused and nothing written");
    std::uint32_t count = 0;
    const std::int32_t first = query(nullptr, &count);
    if (first == 0) {
        check(count == 0, "a null buffer succeeds only for an empty list");
        // An empty list must also succeed with a real buffer, set the count from 2 back to 0 and
        // leave both items alone.
        count = 2;
        check(query(some.data(), &count) == 0 && count == 0 && some.untouchedFrom(0),
              "an empty list writes nothing");
        return {};
    }
    check(first == kZuPciBrdErrBufferTooSmall && count > 0 && count <= 1024,
          "a null buffer gets kZuPciBrdErrBufferTooSmall and the count");
    const std::uint32_t required = count;
    // The count claims more room than needed although there is no buffer. The library must not
    // trust the number and write through the null pointer.
    count = required + 5;
    check(query(nullptr, &count) == kZuPciBrdErrBufferTooSmall && count == required,
          "a missing buffer gets kZuPciBrdErrBufferTooSmall whatever its size");
    // For a list of one item this is a buffer of no items with a pointer that is not null, a
    // different case from the null buffer above.
    cGuarded<tItem> small(required - 1);
    count = required - 1;
    check(query(small.data(), &count) == kZuPciBrdErrBufferTooSmall && count == required &&
              small.untouchedFrom(0),
          "too small a buffer gets the count and nothing else");
    cGuarded<tItem> exact(required);
    count = required;
    check(query(exact.data(), &count) == 0 && count == required && exact.untouchedFrom(required),
          "an exact buffer gets the items");
    // The count has to come down from required + 3 to the real number, and the three spare items
    // must keep their fill.
    cGuarded<tItem> large(required + 3);
    count = required + 3;
    check(query(large.data(), &count) == 0 && count == required && large.untouchedFrom(required),
          "a larger buffer gets the items and nothing behind them");
    check(std::equal(exact.begin(), exact.begin() + required, large.begin()),
          "the same items in any buffer that holds them");
    return std::vector<tItem>(exact.begin(), exact.begin() + required);
}

// A query for one handle: 0 with the handle, or kZuPciBrdErrNotFound with kNone; nothing else.
template <class tQuery>
std::uint32_t fetchHandle(tQuery query, const char* what) {
    // The item starts as a fill pattern different from kNone, so the test below shows that the
    // library stored "no bridge" itself.
    cGuarded<std::uint32_t> out(1);
    const std::int32_t result = query(out.data());
    check(out.untouchedFrom(1), what);
    if (result == kZuPciBrdErrNotFound) {
        check(*out.data() == kNone, "not found stores no bridge");
        return kNone;
    }
    check(result == 0, what);
    return *out.data();
}

struct sBridgeView {
    std::uint8_t bus, device, function;
    // In the order vendor, device, subsystem vendor, subsystem device, which is also the argument
    // order of the library calls and the order withIds compares.
    std::uint16_t ids[4];
    std::uint32_t attributes[3];
    std::uint32_t parent;
    std::string slotPath;
    std::vector<std::uint32_t> children;
    // The same layout as the keys of sTree::bridges, so the two can be compared directly; 02:1f.3
    // is 0x021F03.
    std::uint32_t key() const { return bus << 16 | device << 8 | function; }
    bool operator==(const sBridgeView& o) const {
        return key() == o.key() && std::equal(ids, ids + 4, o.ids) &&
               std::equal(attributes, attributes + 3, o.attributes) && parent == o.parent &&
               slotPath == o.slotPath && children == o.children;
    }
};

// Everything a session tells, each answer read in every way the calls allow.
struct sView {
    // The index is the handle: observe asks for 0, 1, 2 and so on and appends the answers.
    std::vector<sBridgeView> bridges;
    std::array<std::uint32_t, 256> parentOfBus;
    std::array<std::vector<std::uint32_t>, 256> busChildren;
    std::vector<std::uint8_t> rootBuses;
    bool operator==(const sView& o) const {
        return bridges == o.bridges && parentOfBus == o.parentOfBus &&
               busChildren == o.busChildren && rootBuses == o.rootBuses;
    }
};

// Makes the calls for one valid handle and returns their answers. The three address bytes lie side
// by side between guards, so a store wider than a byte spoils a neighbour or a guard.
sBridgeView observeBridge(std::uint32_t session, std::uint32_t handle) {
    sBridgeView view{};
    cGuarded<std::uint8_t> address(3);
    std::uint8_t* at = address.data();
    check(ZuPciBrd_GetBridgeAddress(session, handle, at, at + 1, at + 2) == 0 &&
              address.untouchedFrom(3),
          "a bridge's address goes to its three bytes");
    view.bus = at[0];
    view.device = at[1];
    view.function = at[2];
    // The bits choose which pointers are given: mask 5 asks for bus and function and leaves out
    // the device. Mask 7 is left out because the call above already gave all three.
    for (unsigned mask = 0; mask < 7; ++mask) {
        std::uint8_t fields[3] = {};
        check(ZuPciBrd_GetBridgeAddress(session, handle, mask & 1 ? &fields[0] : nullptr,
                                        mask & 2 ? &fields[1] : nullptr,
                                        mask & 4 ? &fields[2] : nullptr) == 0,
              "any address pointer may be null");
        for (unsigned i = 0; i < 3; ++i)
            check(!(mask & 1u << i) || fields[i] == at[i], "each address pointer gets its field");
    }

    cGuarded<std::uint16_t> ids(4);
    std::uint16_t* id = ids.data();
    check(ZuPciBrd_GetBridgeIds(session, handle, id, id + 1, id + 2, id + 3) == 0 &&
              ids.untouchedFrom(4),
          "a bridge's identifiers go to their four places");
    std::copy(id, id + 4, view.ids);
    // Fifteen of the sixteen combinations; all four pointers together were used above.
    for (unsigned mask = 0; mask < 15; ++mask) {
        std::uint16_t fields[4] = {};
        check(ZuPciBrd_GetBridgeIds(
                  session, handle, mask & 1 ? &fields[0] : nullptr, mask & 2 ? &fields[1] : nullptr,
                  mask & 4 ? &fields[2] : nullptr, mask & 8 ? &fields[3] : nullptr) == 0,
              "any identifier pointer may be null");
        for (unsigned i = 0; i < 4; ++i)
            check(!(mask & 1u << i) || fields[i] == id[i],
                  "each identifier pointer gets its field");
    }

    for (int i = 0; i < 3; ++i) {
        cGuarded<std::uint32_t> value(1);
        check(ZuPciBrd_GetAttributeU32(session, handle, kAttributes[i], value.data()) == 0 &&
                  value.untouchedFrom(1),
              "a bridge has the three attributes");
        view.attributes[i] = *value.data();
    }

    view.parent = fetchHandle(
        [&](std::uint32_t* out) { return ZuPciBrd_GetBridgeParent(session, handle, out); },
        "a parent or none");
    const std::vector<char> text = fetchList<char>([&](char* buffer, std::uint32_t* size) {
        return ZuPciBrd_GetBridgeSlotPath(session, handle, buffer, size);
    });
    // The first NUL has to be the last character counted. That also makes it valid to read the
    // buffer as a C string in the next statement.
    check(!text.empty() && text.back() == '\0' &&
              std::find(text.begin(), text.end(), '\0') == text.end() - 1,
          "the slot path size counts its text and one NUL");
    view.slotPath = text.data();
    view.children = fetchList<std::uint32_t>([&](std::uint32_t* buffer, std::uint32_t* count) {
        return ZuPciBrd_GetBridgeChildren(session, handle, buffer, count);
    });
    return view;
}

// Everything the session tells; when `thorough`, each list through the whole size protocol.
sView observe(std::uint32_t session, bool thorough) {
    sView view;
    // Handles are 0, 1, 2, ...: the first refused one ends them.
    for (std::uint32_t handle = 0;; ++handle) {
        // Ends the loop even if the library accepted handles without limit. With twenty bridges
        // the handles 0 to 19 are valid and 20 is the one refused.
        check(handle <= kMaxEntries, "no more bridges than directory entries");
        std::uint8_t bus = 0xEE;
        const std::int32_t result =
            ZuPciBrd_GetBridgeAddress(session, handle, &bus, nullptr, nullptr);
        if (result == kZuPciBrdErrInvalidHandle) {
            check(bus == 0xEE, "a refused handle gets nothing");
            break;
        }
        // Reads the lists of a bridge through the whole size protocol in any case; `thorough`
        // affects only the lists of buses below.
        view.bridges.push_back(observeBridge(session, handle));
    }
    for (unsigned bus = 0; bus < 256; ++bus) {
        const std::uint8_t b = static_cast<std::uint8_t>(bus);
        view.parentOfBus[bus] = fetchHandle(
            [&](std::uint32_t* out) { return ZuPciBrd_FindParentBridgeForBus(session, b, out); },
            "a bus has a parent bridge or none");
        view.busChildren[bus] = fetchList<std::uint32_t>(
            [&](std::uint32_t* buffer, std::uint32_t* count) {
                return ZuPciBrd_GetBusChildren(session, b, buffer, count);
            },
            thorough);
    }
    view.rootBuses = fetchList<std::uint8_t>(
        [&](std::uint8_t* buffer, std::uint32_t* count) {
            return ZuPciBrd_GetRootBuses(session, buffer, count);
        },
        thorough);
    return view;
}

// The topology the library reports must hang together by its own rules.
void checkTopology(const sView& view) {
    const std::vector<sBridgeView>& bridges = view.bridges;
    const std::uint32_t count = static_cast<std::uint32_t>(bridges.size());
    // Strict order also rules out the same address under two handles, which the lookup by key in
    // checkAgainstFiles depends on.
    for (std::uint32_t h = 1; h < count; ++h)
        check(bridges[h - 1].key() < bridges[h].key(),
              "handles in strictly ascending (bus, device, function) order");

    // The bridge that leads to a bus: the first in handle order whose secondary bus it is and
    // lies above its own bus.
    std::array<std::uint32_t, 256> leading;
    leading.fill(kNone);
    // Goes from the last handle down, so the lowest one writes last and stays: if handles 2 and 5
    // both have secondary bus 4, leading[4] ends as 2.
    for (std::uint32_t h = count; h-- > 0;) {
        const std::uint32_t secondary = bridges[h].attributes[0];
        check(secondary < 256, "a secondary bus is a bus number");
        // A bridge on bus 3 with secondary bus 1 or 3 leads nowhere. This rule makes the bus
        // number fall with each step up to a parent, so chains of parents cannot loop even when
        // the files describe a loop.
        if (secondary > bridges[h].bus) leading[secondary] = h;
    }
    check(view.parentOfBus == leading, "the parent of a bus is the first bridge leading to it");

    for (std::uint32_t h = 0; h < count; ++h) {
        const sBridgeView& bridge = bridges[h];
        check(bridge.parent == view.parentOfBus[bridge.bus],
              "a bridge's parent is the parent of its bus");
        std::vector<std::uint32_t> children;
        for (std::uint32_t c = 0; c < count; ++c)
            if (bridges[c].parent == h) children.push_back(c);
        check(bridge.children == children, "the children of a bridge are those it is parent of");

        // Up the parents to a root bus, within the bridge count; the slot path is that walk.
        std::string steps;
        std::uint32_t top = h;
        std::uint32_t walked = 0;
        for (std::uint32_t at = h; at != kNone; at = bridges[at].parent) {
            // The handle is tested before it is used as an index, and the counter ends a walk that
            // goes round in a circle.
            check(at < count && ++walked <= count, "every walk up the parents ends");
            // A step is device and function in one byte, the bridge's own first and the one on the
            // root bus last. For 02:01.0 behind 00:1c.0 the steps are 08 and E0, and the whole
            // path reads "MR00:08,E0".
            steps += formatted(
                steps.empty() ? "%02lX" : ",%02lX",
                static_cast<unsigned long>(bridges[at].device << 3 | bridges[at].function));
            top = at;
        }
        // The binary search needs ascending root buses, which the loop at the end of this function
        // checks.
        check(std::binary_search(view.rootBuses.begin(), view.rootBuses.end(), bridges[top].bus),
              "a walk up ends on a root bus");
        check(bridge.slotPath == formatted("MR%02lX:", bridges[top].bus) + steps,
              "the slot path is the bridge's step and its parents' up to the root bus");
    }
    for (unsigned bus = 0; bus < 256; ++bus) {
        std::vector<std::uint32_t> onBus;
        for (std::uint32_t h = 0; h < count; ++h)
            if (bridges[h].bus == bus) onBus.push_back(h);
        check(view.busChildren[bus] == onBus, "the children of a bus are the bridges on it");
    }
    for (std::size_t i = 0; i < view.rootBuses.size(); ++i) {
        check(i == 0 || view.rootBuses[i - 1] < view.rootBuses[i], "root buses ascending");
        check(view.parentOfBus[view.rootBuses[i]] == kNone, "no bridge leads to a root bus");
    }
}

// The bridges and root buses must be what the files say.
void checkAgainstFiles(const sView& view, const sTree& tree) {
    std::set<std::uint32_t> reported;
    for (const sBridgeView& bridge : view.bridges) {
        // A bridge that the model rejected has no entry here, so reporting it fails just as an
        // invented one does.
        const auto found = tree.bridges.find(bridge.key());
        check(found != tree.bridges.end(), "every bridge reported is a bridge in the tree");
        const sFunction& f = found->second;
        check(allows(f.vendorId, bridge.ids[0]) && allows(f.deviceId, bridge.ids[1]) &&
                  allows(f.subsystemVendorId, bridge.ids[2]) &&
                  allows(f.subsystemId, bridge.ids[3]),
              "identifiers as the files give them");
        check(allows(f.secondaryBus, bridge.attributes[0]), "the secondary bus as the files say");
        check(allows(f.linkWidth, bridge.attributes[1]), "the link width as the file says");
        check(allows(f.linkGeneration, bridge.attributes[2]), "the generation as the file says");
        reported.insert(bridge.key());
    }
    // The opposite direction: a bridge may stay unreported only when its secondary bus comes
    // solely from a line too long to be read for certain.
    for (const auto& bridge : tree.bridges)
        check(bridge.second.mayBeMissing || reported.count(bridge.first) != 0,
              "every bridge in the tree is reported");
    // Uses the parents the library reported rather than the model's, because the model may allow
    // two secondary buses for a bridge; which one was taken has been checked above.
    std::vector<std::uint8_t> roots;
    for (std::uint8_t bus : tree.functionBuses)
        if (view.parentOfBus[bus] == kNone) roots.push_back(bus);
    check(view.rootBuses == roots, "the root buses are the function buses no bridge leads to");
}

// All four identifiers have to match. Handles come out ascending, so comparing with the library's
// list tests its order as well.
std::vector<std::uint32_t> withIds(const sView& view, const std::uint16_t* ids) {
    std::vector<std::uint32_t> handles;
    for (std::uint32_t h = 0; h < view.bridges.size(); ++h)
        if (std::equal(ids, ids + 4, view.bridges[h].ids)) handles.push_back(h);
    return handles;
}

std::vector<std::uint32_t> findByIds(std::uint32_t session, const std::uint16_t* ids) {
    return fetchList<std::uint32_t>([&](std::uint32_t* buffer, std::uint32_t* count) {
        return ZuPciBrd_FindBridgesByPciIds(session, &ids[0], &ids[1], &ids[2], &ids[3], buffer,
                                            count);
    });
}

// A slot path text in a buffer of exactly its size: what it finds must be the bridge whose path
// it is.
void checkSlotPathText(std::uint32_t session, const sView& view, const std::string& text) {
    // The text is cut at its first NUL, where a C string ends, and copied so that nothing lies
    // behind the terminator; a memory checker then notices a read past it.
    std::vector<char> exact(text.c_str(), text.c_str() + std::strlen(text.c_str()) + 1);
    const std::uint32_t found = fetchHandle(
        [&](std::uint32_t* out) {
            return ZuPciBrd_FindBridgeBySlotPath(session, exact.data(), out);
        },
        "a slot path finds a bridge or none");
    // Finding nothing is accepted for any text here. That valid paths are found is tested in
    // checkQueries with the paths the library itself gave.
    if (found == kNone) return;
    check(found < view.bridges.size(), "a slot path finds a valid handle");
    // Reported paths are in upper case, so text in another case is converted before it is compared
    // with them.
    std::string upper = exact.data();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    check(view.bridges[found].slotPath == upper, "a slot path finds only the bridge it names");
}

// The lookups, the calls that change nothing, and texts and numbers from the input.
void checkQueries(std::uint32_t session, const sView& view, cBytes& in) {
    const std::uint32_t count = static_cast<std::uint32_t>(view.bridges.size());
    for (std::uint32_t h = 0; h < count; ++h) {
        const sBridgeView& bridge = view.bridges[h];
        check(fetchHandle(
                  [&](std::uint32_t* out) {
                      return ZuPciBrd_FindBridgeByAddress(session, bridge.bus, bridge.device,
                                                          bridge.function, out);
                  },
                  "a bridge is found by its address") == h,
              "the address finds the bridge");
        check(fetchHandle(
                  [&](std::uint32_t* out) {
                      return ZuPciBrd_FindBridgeBySlotPath(session, bridge.slotPath.c_str(), out);
                  },
                  "a bridge is found by its slot path") == h,
              "the slot path finds the bridge again");
        std::string lower = bridge.slotPath;
        for (char& c : lower)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        checkSlotPathText(session, view, lower);
        check(findByIds(session, bridge.ids) == withIds(view, bridge.ids),
              "the identifiers find exactly the bridges that have them");

        // Nothing writes to hardware, and opening claims nothing.
        std::uint32_t attribute = in.quad();
        // The number from the input must be an unknown attribute, so one that happens to equal a
        // known attribute gets its lowest bit flipped.
        if (std::find(std::begin(kAttributes), std::end(kAttributes), attribute) !=
            std::end(kAttributes))
            attribute ^= 1;
        for (std::uint32_t id : {attribute, kAttributes[0] + 1, 0u}) {
            cGuarded<std::uint32_t> value(1);
            check(ZuPciBrd_GetAttributeU32(session, h, id, value.data()) ==
                          kZuPciBrdErrUnknownAttribute &&
                      value.untouchedFrom(0),
                  "an unknown attribute is refused and nothing written");
            // With two things wrong at once, the code returned shows which is tested first: the
            // null pointer comes before the unknown attribute.
            check(ZuPciBrd_GetAttributeU32(session, h, id, nullptr) == kZuPciBrdErrNullArgument,
                  "a null value is refused before the attribute");
            check(
                ZuPciBrd_SetAttributeU32(session, h, id, in.quad()) == kZuPciBrdErrUnknownAttribute,
                "no attribute can be written");
        }
        // Even attributes that can be read refuse a write, with the same code as unknown ones.
        for (std::uint32_t id : kAttributes) {
            check(
                ZuPciBrd_SetAttributeU32(session, h, id, in.quad()) == kZuPciBrdErrUnknownAttribute,
                "no attribute can be written");
            check(ZuPciBrd_GetAttributeU32(session, h, id, nullptr) == kZuPciBrdErrNullArgument,
                  "a null value is refused");
        }
        // Read into variables first, because the arguments of a call may be evaluated in any order
        // and one input could then mean different calls with different compilers.
        const std::string data = in.text(8);
        const std::uint16_t vendorId = in.word();
        const std::uint16_t deviceId = in.word();
        const std::uint32_t offset = in.quad();
        const std::uint32_t flags = in.quad();
        check(ZuPciBrd_EepromUpdate(session, h, vendorId, deviceId, offset,
                                    static_cast<std::uint32_t>(data.size()), flags,
                                    data.data()) == kZuPciBrdErrUnknownAttribute &&
                  ZuPciBrd_EepromUpdate(session, h, 0, 0, 0, 0, 0, nullptr) ==
                      kZuPciBrdErrUnknownAttribute,
              "the configuration memory cannot be written");
        check(ZuPciBrd_OpenBridge(session, h) == 0, "a bridge opens");
        ZuPciBrd_CloseBridge(session, h);
        // Closing a bridge that is already closed has to be harmless; the next line observes the
        // bridge again to show that nothing changed.
        ZuPciBrd_CloseBridge(session, h);
        check(observeBridge(session, h) == bridge, "refused writes and opening change nothing");
        check(ZuPciBrd_GetBridgeParent(session, h, nullptr) == kZuPciBrdErrNullArgument,
              "a null parent is refused");
    }

    // Addresses, identifiers and slot path texts from the input.
    for (int i = in.byte() % 4; i > 0; --i) {
        // Device and function use the full byte, beyond the 31 and 7 of real addresses. In the key
        // each field has its own eight bits, so such a number cannot match a bridge by accident.
        // The declarators are evaluated in order, which fixes the order of the reads.
        const std::uint8_t bus = biasedBus(in.byte()), device = in.byte(), function = in.byte();
        std::uint32_t expected = kNone;
        for (std::uint32_t h = 0; h < count; ++h)
            if (view.bridges[h].key() ==
                static_cast<std::uint32_t>(bus << 16 | device << 8 | function))
                expected = h;
        check(fetchHandle(
                  [&](std::uint32_t* out) {
                      return ZuPciBrd_FindBridgeByAddress(session, bus, device, function, out);
                  },
                  "an address finds a bridge or none") == expected,
              "an address finds the bridge there");
        // A braced list is evaluated from left to right, so these reads have a fixed order, unlike
        // the arguments of a call.
        const std::uint16_t ids[4] = {biasedId(in), biasedId(in), biasedId(in), biasedId(in)};
        check(findByIds(session, ids) == withIds(view, ids),
              "identifiers find exactly the bridges that have them");
    }
    for (int i = in.byte() % 4; i > 0; --i) {
        std::string text;
        if (count > 0 && in.byte() % 2) {
            // A path the library gave, changed in one place.
            text = view.bridges[in.byte() % count].slotPath;
            // May equal the length: cutting then changes nothing, inserting appends, and replacing
            // is skipped by its own test. An inserted NUL ends the text early, as
            // checkSlotPathText reads it as a C string.
            const std::size_t at = in.byte() % (text.size() + 1);
            switch (in.byte() % 4) {
            case 0: text.resize(at); break;
            case 1: text.insert(at, 1, static_cast<char>(in.byte())); break;
            case 2:
                if (at < text.size()) text[at] = static_cast<char>(in.byte());
                break;
            default: text += "," + formatted("%02lX", in.byte()); break;
            }
        } else {
            text = in.text(20);
        }
        checkSlotPathText(session, view, text);
    }

    std::uint32_t out = 0;
    const std::uint16_t id = 0;
    std::uint32_t size = 0;
    check(ZuPciBrd_FindBridgeBySlotPath(session, nullptr, &out) == kZuPciBrdErrNullArgument &&
              ZuPciBrd_FindBridgeBySlotPath(session, "MR00:00", nullptr) ==
                  kZuPciBrdErrNullArgument &&
              ZuPciBrd_FindBridgeByAddress(session, 0, 0, 0, nullptr) == kZuPciBrdErrNullArgument &&
              ZuPciBrd_FindParentBridgeForBus(session, 0, nullptr) == kZuPciBrdErrNullArgument,
          "null outputs are refused");
    for (int missing = 0; missing < 4; ++missing) {
        const std::uint16_t* ids[4] = {&id, &id, &id, &id};
        // One identifier at a time is null, and the buffer is null with a size of 0. The null
        // identifier must be reported rather than a buffer that is too small.
        ids[missing] = nullptr;
        check(ZuPciBrd_FindBridgesByPciIds(session, ids[0], ids[1], ids[2], ids[3], nullptr,
                                           &size) == kZuPciBrdErrNullArgument,
              "a null identifier is refused");
    }
}

// Calls that must refuse a handle or a session: kZuPciBrdErrInvalidHandle before anything else,
// nothing written.
void checkRefused(std::uint32_t session, std::uint32_t handle, bool sessionValid) {
    // Pairs valid arguments with null ones for the same call, so the expected code proves that
    // handle and session are tested before the pointers. The buffers start as fill patterns, which
    // makes any write visible.
    cGuarded<std::uint8_t> bytes(4);
    cGuarded<std::uint16_t> ids(4);
    cGuarded<std::uint32_t> words(4);
    std::uint32_t count = 4;  // the capacity of each buffer
    const std::int32_t results[] = {
        ZuPciBrd_GetBridgeAddress(session, handle, bytes.data(), bytes.data() + 1,
                                  bytes.data() + 2),
        ZuPciBrd_GetBridgeIds(session, handle, ids.data(), ids.data() + 1, ids.data() + 2,
                              ids.data() + 3),
        ZuPciBrd_GetBridgeParent(session, handle, words.data()),
        ZuPciBrd_GetBridgeParent(session, handle, nullptr),
        ZuPciBrd_GetBridgeChildren(session, handle, words.data(), &count),
        ZuPciBrd_GetBridgeChildren(session, handle, nullptr, nullptr),
        ZuPciBrd_GetBridgeSlotPath(session, handle, reinterpret_cast<char*>(words.data()), &count),
        ZuPciBrd_GetBridgeSlotPath(session, handle, nullptr, nullptr),
        ZuPciBrd_GetAttributeU32(session, handle, kZuPciBrdAttrSecondaryBus, words.data()),
        ZuPciBrd_GetAttributeU32(session, handle, 0, nullptr),
        ZuPciBrd_SetAttributeU32(session, handle, kZuPciBrdAttrLinkWidth, 1),
        ZuPciBrd_OpenBridge(session, handle),
        ZuPciBrd_EepromUpdate(session, handle, 0, 0, 0, 4, 0, words.data()),
        ZuPciBrd_EepromUpdate(session, handle, 0, 0, 0, 0, 0, nullptr),
    };
    // Returns nothing to compare; its effects, if any, would show in the buffers below or when the
    // session is observed again.
    ZuPciBrd_CloseBridge(session, handle);
    for (std::int32_t result : results)
        check(result == kZuPciBrdErrInvalidHandle,
              "an invalid handle or session is refused with kZuPciBrdErrInvalidHandle");
    check(bytes.untouchedFrom(0) && ids.untouchedFrom(0) && words.untouchedFrom(0) && count == 4,
          "a refused call writes nothing");
    // The calls below take no bridge handle, so on a valid session they would rightly answer and
    // change the buffers.
    if (sessionValid) return;

    const std::uint16_t id = 0;
    const std::int32_t sessionResults[] = {
        ZuPciBrd_FindBridgesByPciIds(session, &id, &id, &id, &id, words.data(), &count),
        ZuPciBrd_FindBridgesByPciIds(session, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ZuPciBrd_FindBridgeByAddress(session, 0, 0, 0, words.data()),
        ZuPciBrd_FindBridgeByAddress(session, 0, 0, 0, nullptr),
        ZuPciBrd_FindBridgeBySlotPath(session, "MR00:00", words.data()),
        ZuPciBrd_FindBridgeBySlotPath(session, nullptr, nullptr),
        ZuPciBrd_FindParentBridgeForBus(session, 1, words.data()),
        ZuPciBrd_FindParentBridgeForBus(session, 1, nullptr),
        ZuPciBrd_GetBusChildren(session, 0, words.data(), &count),
        ZuPciBrd_GetBusChildren(session, 0, nullptr, nullptr),
        ZuPciBrd_GetRootBuses(session, bytes.data(), &count),
        ZuPciBrd_GetRootBuses(session, nullptr, nullptr),
    };
    for (std::int32_t result : sessionResults)
        check(result == kZuPciBrdErrInvalidHandle,
              "an invalid session is refused with kZuPciBrdErrInvalidHandle");
    check(bytes.untouchedFrom(0) && words.untouchedFrom(0) && count == 4,
          "a call on an invalid session writes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cBytes in(data, size);
    {
        // Any text as a link speed, in a buffer of exactly its length.
        const std::string speed = in.text(40);
        // Cut at the first NUL and copied without spare room, so that the model and the library
        // see the same text and a read behind it can be noticed.
        std::vector<char> exact(speed.c_str(), speed.c_str() + std::strlen(speed.c_str()) + 1);
        check(zupcibrd::linkGenerationOf(exact.data()) == generationModel(exact.data()),
              "a speed text gives its generation");
    }

    // Has to come before the tree is written. Its destructor runs on both returns below, so the
    // tree is removed and the working directory restored after a failed open too.
    const cInsideRoot inside;
    const sTree tree = writeTree(in);
    std::uint32_t session = kNone;
    check(ZuPciBrd_OpenSession(0, nullptr) == kZuPciBrdErrNullArgument,
          "a null session is refused");
    // The first argument is any number from the input, and the expected result depends on the tree
    // alone.
    const std::int32_t opened = ZuPciBrd_OpenSession(in.quad(), &session);
    check(opened == tree.openResult, "a session opens unless the tree cannot be read");
    if (opened != 0) {
        check(session == kNone, "a failed open stores no session");
        return 0;
    }
    check(session != kNone, "an open session has a number");

    // The reference for the rest of the run: later observations are compared with this view, so it
    // is first checked by itself and against the files.
    const sView view = observe(session, true);
    checkTopology(view);
    checkAgainstFiles(view, tree);
    checkQueries(session, view, in);
    const std::uint32_t count = static_cast<std::uint32_t>(view.bridges.size());
    // The first number behind the valid handles, the one after it, and the largest possible one.
    for (std::uint32_t handle : {count, count + 1, kNone}) checkRefused(session, handle, true);

    // Calls on other sessions leave this one alone; the snapshot outlives its files.
    for (std::uint32_t other : {kNone, session + 1000}) {
        // Closing a session that does not exist must have no effect; the comparison further down
        // shows that the open one still answers as before.
        ZuPciBrd_CloseSession(other);
        checkRefused(other, 0, false);
    }
    // With the files gone, an answer still taken from disk would differ from the first view. It
    // also turns the root into a machine without PCI for the second session, whose empty view is
    // easy to tell from the first one.
    zuqorTest::cTemporaryDirectory::removeTree("sys");
    check(observe(session, false) == view, "a session answers the same all its life");
    std::uint32_t second = kNone;
    check(ZuPciBrd_OpenSession(0, &second) == 0 && second != session, "a second session opens");
    const sView empty = observe(second, true);
    check(empty.bridges.empty() && empty.rootBuses.empty(), "a machine without PCI bus");
    ZuPciBrd_CloseSession(session);
    checkRefused(session, 0, false);
    // Done while the first session is closed and the second still open, so that state shared
    // between sessions would show.
    check(observe(second, false) == empty, "closing one session leaves the other");
    // Both sessions are closed before returning, because the process goes on to further inputs and
    // open sessions would pile up.
    ZuPciBrd_CloseSession(second);
    checkRefused(second, 0, false);
    return 0;
}
