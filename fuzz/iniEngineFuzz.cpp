// The INI engine over arbitrary file content: load the bytes, save the document (the first byte
// chooses lineWidth 80 or -1, safe or direct save, and the case rule), load the saved file into a
// second document, and abort when the two differ in what the format promises to keep.
//
// What the format does not promise to keep, and is therefore not compared:
// - Documents are skipped (nothing compared) when they hold names or values that the written
//   form cannot carry back:
//   * a key name containing " Line": it may be a line key, which the reader joins into a run
//     differently once the keys around it have changed (a split key followed by a lone
//     "X Line0002" joins them), and a name with " Line" inside is no line key once " LineNNNN" is
//     appended to it, so its split pieces would not join;
//   * two sections, or two keys of one section, that match each other: joining line keys can
//     make a key of the name of an earlier one, and the reader merges such keys into one;
//   * a section name that is empty, contains "]" or has outer white space, a key name that is
//     empty, contains "=", starts with "[" or ";" or has outer white space (none of them can come
//     out of the reader; checked so that the comparison below rests on nothing unproven);
//   * a bare value that is empty or has outer white space (the reader would drop or trim it), or
//     that begins and ends with a double quote (the reader would take the quotes off and set the
//     quote flag). Joining line keys can produce such a value, e.g. `"a` + `b"`.
// - With lineWidth 80 a bare value that is too long is split into pieces that the reader trims
//   one by one (white space at a cut is lost, an all-blank piece is dropped, a piece in quotes
//   loses them); for such a key only its name and position are compared. Quoted pieces are
//   written between quotes each and come back exactly.
// - A save may refuse with -2 when a name leaves no room within lineWidth 80; nothing to compare.
#include "inifile/iniEngine.h"
#include "scratchDirectory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

namespace engine = ZUQOR_NAMESPACE;
using engine::tIniDoc;
using engine::tIniKey;
using engine::tIniSection;

void check(bool condition) {
    if (!condition) std::abort();
}

struct sFiles {
    std::string input;
    std::string output;
};

// The input and output files, made empty once per process in the scratch directory.
const sFiles& files() {
    static const sFiles made = [] {
        const std::string& directory = scratchDirectory("iniEngineFuzz.");
        sFiles paths{directory + "/input.ini", directory + "/output.ini"};
        for (const std::string* path : {&paths.input, &paths.output}) {
            const int descriptor =
                ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            check(descriptor >= 0);
            ::close(descriptor);
        }
        return paths;
    }();
    return made;
}

bool blank(char byte) { return std::isspace(static_cast<unsigned char>(byte)) != 0; }

bool hasOuterBlank(const char* text) {
    const std::size_t length = std::strlen(text);
    return length != 0 && (blank(text[0]) || blank(text[length - 1]));
}

// Whether two names match by the document's rule, asked of the engine itself: a scratch
// document with the one name, looked up by the other.
bool namesMatch(bool caseSensitive, const char* a, const char* b) {
    tIniDoc* scratch = engine::ini_create();
    check(scratch != nullptr);
    engine::ini_setCaseSensitive(scratch, caseSensitive);
    check(engine::ini_setValue(scratch, a, "k", "v", false) == 1);
    const bool match = engine::ini_sectionExists(scratch, b) == 1;
    engine::ini_destroy(scratch);
    return match;
}

bool keyLineIsSplit(const tIniDoc* doc, const tIniKey* key) {
    if (doc->lineWidth == -1) return false;
    const std::size_t length =
        std::strlen(key->name) + 3 + std::strlen(key->value) + (key->quoted ? 2 : 0);
    return length > static_cast<std::size_t>(doc->lineWidth);
}

// Whether the document holds only what the written form carries back (see the top).
bool roundTrips(const tIniDoc* doc) {
    for (std::size_t s = 0; s < doc->sectionCount; ++s) {
        const tIniSection* section = doc->sections[s];
        if (section->name[0] == '\0' || std::strchr(section->name, ']') != nullptr ||
            hasOuterBlank(section->name)) {
            return false;
        }
        for (std::size_t t = 0; t < s; ++t) {
            if (namesMatch(doc->caseSensitive, doc->sections[t]->name, section->name)) return false;
        }
        for (std::size_t k = 0; k < section->keyCount; ++k) {
            const tIniKey* key = section->keys[k];
            const char* name = key->name;
            if (name[0] == '\0' || name[0] == '[' || name[0] == ';' ||
                std::strchr(name, '=') != nullptr || hasOuterBlank(name) ||
                std::strstr(name, " Line") != nullptr) {
                return false;
            }
            const std::size_t length = std::strlen(key->value);
            if (!key->quoted &&
                (length == 0 || hasOuterBlank(key->value) ||
                 (length >= 2 && key->value[0] == '"' && key->value[length - 1] == '"'))) {
                return false;
            }
            for (std::size_t j = 0; j < k; ++j) {
                if (namesMatch(doc->caseSensitive, section->keys[j]->name, name)) return false;
            }
        }
    }
    return true;
}

void compare(const tIniDoc* saved, const tIniDoc* loaded) {
    check(saved->sectionCount == loaded->sectionCount);
    for (std::size_t s = 0; s < saved->sectionCount; ++s) {
        const tIniSection* a = saved->sections[s];
        const tIniSection* b = loaded->sections[s];
        check(std::strcmp(a->name, b->name) == 0);
        check(a->keyCount == b->keyCount);
        for (std::size_t k = 0; k < a->keyCount; ++k) {
            const tIniKey* x = a->keys[k];
            const tIniKey* y = b->keys[k];
            check(std::strcmp(x->name, y->name) == 0);
            if (!x->quoted && keyLineIsSplit(saved, x)) continue;  // pieces trimmed one by one
            check(x->quoted == y->quoted);
            check(std::strcmp(x->value, y->value) == 0);
        }
    }
}

// Lookups on every key of a document without duplicates find that key; the number getters
// answer within their results.
void exerciseLookups(tIniDoc* doc) {
    for (std::size_t s = 0; s < doc->sectionCount; ++s) {
        const tIniSection* section = doc->sections[s];
        for (std::size_t k = 0; k < section->keyCount; ++k) {
            const tIniKey* key = section->keys[k];
            const char* value = nullptr;
            check(engine::ini_getValue(doc, section->name, key->name, &value) == 1);
            check(value == key->value);
            std::uint32_t u = 0;
            std::int32_t i = 0;
            const int ru = engine::ini_getU32(doc, section->name, key->name, &u);
            const int ri = engine::ini_getI32(doc, section->name, key->name, &i);
            check(ru == 1 || ru == 0 || ru == engine::kIniErrNotU32);
            check(ri == 1 || ri == 0 || ri == engine::kIniErrNotI32);
            check(ru != 0 || ri == 0);  // both see a blank value alike
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* const inputPath = files().input.c_str();
    const char* const outputPath = files().output.c_str();
    std::FILE* input = std::fopen(inputPath, "wb");
    check(input != nullptr);
    check(std::fwrite(data, 1, size, input) == size);
    check(std::fclose(input) == 0);

    const std::uint8_t options = size != 0 ? data[0] : 0;
    const int lineWidth = (options & 1) != 0 ? 80 : -1;
    const bool safeSave = (options & 2) != 0;
    const bool caseSensitive = (options & 4) != 0;

    tIniDoc* first = engine::ini_create();
    tIniDoc* second = engine::ini_create();
    check(first != nullptr && second != nullptr);
    engine::ini_setCaseSensitive(first, caseSensitive);
    engine::ini_setCaseSensitive(second, caseSensitive);
    engine::ini_setLayout(first, lineWidth, safeSave);

    const int loaded = engine::ini_load(first, inputPath);
    check(loaded == 0 || loaded == engine::kIniErrWideEncoding);
    if (loaded == 0) {
        const int saved = engine::ini_save(first, outputPath);
        check(saved == 0 || (saved == engine::kIniErrCannotSplit && lineWidth != -1));
        if (saved == 0) {
            check(engine::ini_isModified(first) == 0);
            check(engine::ini_load(second, outputPath) == 0);
            if (roundTrips(first)) {
                compare(first, second);
                exerciseLookups(first);
            }
        }
    }
    engine::ini_destroy(first);
    engine::ini_destroy(second);
    return 0;
}
