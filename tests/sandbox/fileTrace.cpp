#include "fileTrace.h"

#include <cctype>

namespace sandboxTest {
namespace {

// Opening a file or directory, making, changing and removing one, and starting a program.
const char kTracedCalls[] =
    "open,openat,openat2,creat,truncate,mkdir,mkdirat,rmdir,unlink,unlinkat,rename,renameat,"
    "renameat2,link,linkat,symlink,symlinkat,chmod,fchmodat,chown,lchown,fchownat,mknod,mknodat,"
    "execve,execveat";

// The C string strace wrote from `start` (just after its opening quote), with its escapes
// undone; `end` is left after the closing quote.
std::string quoted(const std::string& line, std::size_t start, std::size_t& end) {
    std::string text;
    std::size_t at = start;
    while (at < line.size() && line[at] != '"') {
        if (line[at] != '\\' || at + 1 >= line.size()) {
            text += line[at++];
            continue;
        }
        const char escaped = line[at + 1];
        if (escaped == 'x' && at + 3 < line.size()) {
            text += static_cast<char>(std::stoi(line.substr(at + 2, 2), nullptr, 16));
            at += 4;
        } else if (std::isdigit(static_cast<unsigned char>(escaped))) {
            std::size_t digits = 1;
            while (digits < 3 && at + 1 + digits < line.size() &&
                   std::isdigit(static_cast<unsigned char>(line[at + 1 + digits])))
                ++digits;
            text += static_cast<char>(std::stoi(line.substr(at + 1, digits), nullptr, 8));
            at += 1 + digits;
        } else {
            const char* const controls = "n\nt\tr\rv\vf\f";
            char plain = escaped;
            for (const char* c = controls; *c != '\0'; c += 2)
                if (*c == escaped) plain = c[1];
            text += plain;
            at += 2;
        }
    }
    end = at + 1;
    return text;
}

}  // namespace

std::vector<std::string> tracedCommand(const std::string& strace, const std::string& traceFile,
                                       const std::vector<std::string>& argv) {
    std::vector<std::string> command = {strace, "-f", "-qq", "-s", "65536", "-o", traceFile,
                                        "-e", std::string("trace=") + kTracedCalls, "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

std::vector<sTracedFile> tracedFiles(const std::string& trace) {
    std::vector<sTracedFile> files;
    std::size_t lineStart = 0;
    while (lineStart < trace.size()) {
        std::size_t lineEnd = trace.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = trace.size();
        const std::string line = trace.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        // "PID call(arguments) = result"; a call resumed later carries no path of its own.
        std::size_t at = line.find_first_not_of("0123456789 ");
        if (at == std::string::npos || !std::islower(static_cast<unsigned char>(line[at])))
            continue;
        const std::size_t open = line.find('(', at);
        if (open == std::string::npos) continue;
        const std::string call = line.substr(at, open - at);
        if (call.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
            continue;
        // A path is a quoted argument; the argument before it says what a relative one is
        // relative to (AT_FDCWD, or a directory already opened and traced).
        for (std::size_t quote = line.find('"', open); quote != std::string::npos;
             quote = line.find('"', at)) {
            const std::string path = quoted(line, quote + 1, at);
            files.push_back({call, path, path.empty() || path[0] != '/'});
            if (call == "execve" || call == "execveat") break;  // then come its arguments
        }
    }
    return files;
}

}  // namespace sandboxTest
