// Sandboxes for tests: a fresh temporary directory holding a machine root that qorsim built from
// a topology description. The test program is compiled with ZUQOR_QORSIM, the path of qorsim.
#ifndef ZUQOR_TESTS_SUPPORT_QORSIMSANDBOX_H
#define ZUQOR_TESTS_SUPPORT_QORSIMSANDBOX_H

#include "temporaryDirectory.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace zuqorTest {

struct sProgramResult {
    int exitStatus = -1;  // the exit code, or 128 + the signal that ended the program
    std::string out;
    std::string err;
};

// Starts `argv` without a shell (argv[0] is looked up in PATH when it holds no "/"), with standard
// input read from the file `input` and its output and error written to the files `outPath` and
// `errPath`. Returns 0 and the child in `child` once it started, or the error number.
int spawnProgram(const std::vector<std::string>& argv, const std::string& input,
                 const std::string& outPath, const std::string& errPath, pid_t* child);

// Runs `argv` without a shell (argv[0] is looked up in PATH when it holds no "/"), with standard
// input read from the file `input`; its output and error go through files in `scratch`. A program
// that cannot be started gives 127 and the reason in `err`.
sProgramResult runProgram(const std::vector<std::string>& argv, const std::string& scratch,
                          const std::string& input = "/dev/null");

// The whole file, "" when it cannot be read.
std::string readFile(const std::string& path);

// Writes `content` to `path`, making the directories above it; throws std::runtime_error when
// that fails.
void writeFile(const std::string& path, const std::string& content);

// Copies the file `from` to `to` as an executable (0755); throws std::runtime_error when that
// fails.
void copyExecutable(const std::string& from, const std::string& to);

// `text` as a JSON string, the way a qorsim description holds a file.
inline std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return quoted + "\"";
}

// qorsim with `arguments`.
sProgramResult runQorsim(const std::vector<std::string>& arguments, const std::string& scratch,
                         const std::string& input = "/dev/null");

// Writes `topology` (JSON text) to topology.json in a fresh temporary directory and builds the
// sandbox into its subdirectory "root"; `options` are added to the build command. Throws
// std::runtime_error with qorsim's message when the build fails. Everything goes with the object.
class cQorsimSandbox {
public:
    explicit cQorsimSandbox(const std::string& topology,
                            const std::vector<std::string>& options = {});

    const std::string& root() const { return mRoot; }
    const std::string& directory() const { return mDirectory.path(); }

private:
    cTemporaryDirectory mDirectory;
    std::string mRoot;
};

}  // namespace zuqorTest

#endif
