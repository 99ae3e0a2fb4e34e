// The fault plan: what the fault-injecting flavor of the bridge library does besides its work.
//
// The plan is the file "zupcibrd.faults" in the working directory of the process, read once, at
// the first call of any of the 18 functions; without the file the library works as the sandbox
// flavor does. Calls are numbered from 1 in the order in which they enter the library, counting
// every call of every one of the 18 functions in the process, whoever makes it; the library is
// linked to stay loaded (CMakeLists.txt), so the numbering survives the manager's unloading and
// loading it again. One instruction per line; empty lines and lines starting with "#" are skipped:
//
//     call N fails with code C
//         the N-th call answers the status C and does nothing else: no output is written, no
//         session opened or closed. A void function (CloseSession, CloseBridge) just returns.
//     log FILE
//         appends one line per call to FILE (relative to the working directory):
//             N FUNCTION CALLER SESSION BRIDGE
//         CALLER is the file name of the shared object (or program) that made the call, SESSION
//         and BRIDGE the call's arguments ("-" for one it does not take); an attribute call gets
//         " attribute 0xAAAAAAAA" appended, and a call that the plan fails " fails C".
//
// A line that is none of these ends the process with a message on standard error, so that a
// mistyped plan cannot pass for a run without faults.
#include "faultPlan.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace zupcibrd {
namespace {

const char kPlanFile[] = "zupcibrd.faults";

struct sFaultPlan {
    std::map<std::uint64_t, std::int32_t> failures;  // call number to the code it answers
    std::string log;                                 // "" when no log is asked for
};

[[noreturn]] void refuse(int lineNumber, const std::string& line) {
    std::fprintf(stderr, "zupcibrd: %s:%d: not understood: %s\n", kPlanFile, lineNumber,
                 line.c_str());
    std::abort();
}

// True when `line` is "call N fails with code C" with N from 1 up.
bool parseFailure(const std::string& line, std::uint64_t& call, std::int32_t& code) {
    unsigned long long number = 0;
    int value = 0;
    int end = -1;
    if (std::sscanf(line.c_str(), "call %llu fails with code %d %n", &number, &value, &end) != 2)
        return false;
    if (end != static_cast<int>(line.size()) || number == 0) return false;
    call = number;
    code = value;
    return true;
}

sFaultPlan readPlan() {
    sFaultPlan plan;
    std::ifstream file(kPlanFile);
    std::string line;
    for (int lineNumber = 1; std::getline(file, line); ++lineNumber) {
        if (line.empty() || line[0] == '#') continue;
        std::uint64_t call = 0;
        std::int32_t code = 0;
        if (parseFailure(line, call, code)) {
            plan.failures[call] = code;
        } else if (line.rfind("log ", 0) == 0 && line.size() > 4) {
            plan.log = line.substr(4);
        } else {
            refuse(lineNumber, line);
        }
    }
    return plan;
}

const sFaultPlan& plan() {
    static const sFaultPlan instance = readPlan();
    return instance;
}

std::string callerName(const void* caller) {
    Dl_info info{};
    if (dladdr(caller, &info) == 0 || info.dli_fname == nullptr) return "?";
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string argumentText(std::int64_t argument) {
    return argument == kNoArgument ? "-" : std::to_string(argument);
}

std::string hexText(std::int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

// One write per line on a descriptor opened for appending, so that lines of several threads or
// processes never mix, and a process that dies leaves every line it wrote.
void appendLine(const std::string& path, const std::string& line) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) return;
    const ssize_t written = write(descriptor, line.data(), line.size());
    (void)written;
    close(descriptor);
}

}  // namespace

bool plannedFault(const char* function, const void* caller, std::int64_t session,
                  std::int64_t bridge, std::int64_t attribute, std::int32_t& code) {
    static std::atomic<std::uint64_t> calls{0};
    const std::uint64_t call = ++calls;
    // No exception may leave the library's C functions; a plan that cannot be followed ends the
    // run rather than letting it pass for one without faults.
    try {
        const sFaultPlan& faults = plan();
        const auto planned = faults.failures.find(call);
        const bool fails = planned != faults.failures.end();
        if (fails) code = planned->second;
        if (!faults.log.empty()) {
            std::string line = std::to_string(call) + " " + function + " " + callerName(caller) +
                               " " + argumentText(session) + " " + argumentText(bridge);
            if (attribute != kNoArgument) line += " attribute " + hexText(attribute);
            if (fails) line += " fails " + std::to_string(code);
            appendLine(faults.log, line + "\n");
        }
        return fails;
    } catch (...) {
        std::fprintf(stderr, "zupcibrd: the fault plan cannot be followed at call %llu\n",
                     static_cast<unsigned long long>(call));
        std::abort();
    }
}

}  // namespace zupcibrd
