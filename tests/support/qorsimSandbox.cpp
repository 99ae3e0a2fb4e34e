/*
 * Runs programs for tests and builds sandboxes with qorsim. The sandbox constructor writes the
 * topology and calls runQorsim, which puts qorsim's path before the arguments and hands them to
 * runProgram; that starts the child through spawnProgram, waits for it and reads its output back
 * from files. A program's failure comes back as a status, which only the constructor turns into an
 * exception. The file helpers throw when a write fails, while a failed read gives an empty string.
 */
#include "qorsimSandbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sstream>
#include <stdexcept>

#ifndef ZUQOR_QORSIM
#error "a program that uses qorsimSandbox needs ZUQOR_QORSIM, the path of the qorsim executable"
#endif

extern char** environ;

namespace zuqorTest {
namespace {

void writeAll(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    file << content;
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

void copyExecutable(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    // The flush comes before out is judged, so buffered data that cannot be written counts as a
    // failure. An empty source throws too, because inserting a buffer that yields no characters
    // sets the fail bit of out.
    if (!in || !out.flush() || chmod(to.c_str(), 0755) != 0)
        throw std::runtime_error("cannot copy " + from + " to " + to);
}

int spawnProgram(const std::vector<std::string>& argv, const std::string& input,
                 const std::string& outPath, const std::string& errPath, pid_t* child) {
    std::vector<char*> arguments;
    // The pointers borrow argv's strings, which must stay alive and unchanged until the spawn call
    // returns.
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const int spawned =
        posix_spawnp(child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

sProgramResult runProgram(const std::vector<std::string>& argv, const std::string& scratch,
                          const std::string& input) {
    // The names are fixed, so two runs at the same time need different scratch directories.
    const std::string outPath = scratch + "/program.out";
    const std::string errPath = scratch + "/program.err";
    pid_t child = 0;
    const int spawned = spawnProgram(argv, input, outPath, errPath, &child);

    sProgramResult result;
    if (spawned != 0) {
        result.exitStatus = 127;
        result.err = "cannot run " + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    int status = 0;
    // A signal handled in this process can interrupt the wait; without the retry, status would be
    // decoded before the child had ended.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit code 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

sProgramResult runQorsim(const std::vector<std::string>& arguments, const std::string& scratch,
                         const std::string& input) {
    std::vector<std::string> argv{ZUQOR_QORSIM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, scratch, input);
}

// mDirectory is declared before mRoot, so its path exists when mRoot is made from it. When the
// build fails, the throw still destroys the finished mDirectory, which removes the description and
// whatever was built.
cQorsimSandbox::cQorsimSandbox(const std::string& topology, const std::vector<std::string>& options)
    : mRoot(mDirectory.path() + "/root") {
    const std::string description = mDirectory.path() + "/topology.json";
    writeAll(description, topology);
    std::vector<std::string> arguments{"build", description, mRoot};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const sProgramResult result = runQorsim(arguments, mDirectory.path());
    if (result.exitStatus != 0)
        throw std::runtime_error("qorsim build failed with " + std::to_string(result.exitStatus) +
                                 ": " + result.err);
}

}  // namespace zuqorTest
