// What the tests of the engine's large sections and of its file handling share: documents that
// free themselves, their dump, temporary directories and files, and a child process to run code
// that could hang or be killed.
#ifndef ZUQOR_TESTS_INIFILE_ENGINETESTSUPPORT_H
#define ZUQOR_TESTS_INIFILE_ENGINETESTSUPPORT_H

#include "../support/temporaryDirectory.h"
#include "inifile/iniEngine.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace engineTest {

namespace engine = ZUQOR_NAMESPACE;

struct DocDeleter {
    void operator()(engine::tIniDoc* doc) const { engine::ini_destroy(doc); }
};
using Doc = std::unique_ptr<engine::tIniDoc, DocDeleter>;

// A new document; throws when there is no memory for one.
inline Doc newDoc(bool caseSensitive = false) {
    Doc doc(engine::ini_create());
    if (doc == nullptr) throw std::runtime_error("ini_create failed");
    engine::ini_setCaseSensitive(doc.get(), caseSensitive);
    return doc;
}

// "[name]" for each section, then "name=value" for each bare key and "name="value"" for each
// quoted one, every line ended by LF.
inline std::string dump(const engine::tIniDoc* doc) {
    std::string text;
    for (std::size_t s = 0; s < doc->sectionCount; ++s) {
        const engine::tIniSection* section = doc->sections[s];
        text += "[" + std::string(section->name) + "]\n";
        for (std::size_t k = 0; k < section->keyCount; ++k) {
            const engine::tIniKey* key = section->keys[k];
            text += std::string(key->name) + "=";
            text += key->quoted ? "\"" + std::string(key->value) + "\"" : std::string(key->value);
            text += "\n";
        }
    }
    return text;
}

inline std::string readFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << bytes;
    if (!stream.good()) throw std::runtime_error("cannot write " + path);
}

// The shared temporary directory, with what the engine's file tests ask of its entries.
class TempDir : public zuqorTest::cTemporaryDirectory {
public:
    // The names in a directory, "." and ".." left out, sorted.
    static std::vector<std::string> entriesIn(const std::string& directory) {
        std::vector<std::string> names;
        if (DIR* stream = ::opendir(directory.c_str())) {
            while (const dirent* entry = ::readdir(stream)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(stream);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The names in the directory that look like the safe save's temporary files.
    std::vector<std::string> temporaries() const { return temporariesIn(path()); }
    static std::vector<std::string> temporariesIn(const std::string& directory) {
        std::vector<std::string> found;
        if (DIR* stream = ::opendir(directory.c_str())) {
            while (const dirent* entry = ::readdir(stream)) {
                if (std::strncmp(entry->d_name, "ini$$.", 6) == 0) found.push_back(entry->d_name);
            }
            ::closedir(stream);
        }
        return found;
    }
};

// The exit code of body run in a child process, or -1 when the child did not exit by itself (it
// crashed, was killed by a signal, or hung until its alarm of 30 seconds ended it).
inline int exitCodeInChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace engineTest

#endif
